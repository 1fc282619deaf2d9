#include "sync/Outbox.h"

#include "platform/Documents.h"
#include "platform/Scheduler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(outboxLog, "kestrova.outbox")

namespace {

using namespace std::chrono_literals;

// The pause before the next attempt after `failures` failed ones: a few tries 1 s apart,
// doubling; after that the writes wait until the server is heard from again (`retryNow`), or
// for the longest pause.
std::chrono::milliseconds pauseAfter(int failures) {
    constexpr int retriesBeforeWaiting = 3;
    return failures <= retriesBeforeWaiting ? 1000ms * (1LL << (failures - 1)) : 5min;
}

// The recipient of a message path "messages/<uid>/<key>", or empty.
QString recipientOf(const QString& path) {
    const QStringList parts = path.split(u'/');
    return parts.size() == 3 && parts[0] == QLatin1String("messages") ? parts[1] : QString();
}

} // namespace

Outbox::Outbox(Documents& documents, Scheduler& scheduler, RealtimeDatabase& database,
               Scheduler* retryClock)
    : documents_(documents)
    , scheduler_(scheduler)
    , database_(database)
    , pacer_(retryClock ? *retryClock : scheduler, pauseAfter, [this] { sendNext(); }) {
    const auto text = documents_.readText(fileName);
    const QJsonArray entries =
        text ? QJsonDocument::fromJson(text->toUtf8()).array() : QJsonArray();
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        Entry read{entry.value(QStringLiteral("uid")).toString(),
                   entry.value(QStringLiteral("group")).toString(),
                   entry.value(QStringLiteral("path")).toString(),
                   entry.value(QStringLiteral("value")).toVariant()};
        if (!read.uid.isEmpty() && !read.path.isEmpty()) {
            entries_ << read;
        }
    }
}

Outbox::~Outbox() = default;

void Outbox::setUser(const QString& uid) {
    if (uid == uid_) {
        return;
    }
    uid_ = uid;
    pacer_.reset();
    sendNext();
}

void Outbox::add(const QList<Entry>& entries) {
    for (const Entry& entry : entries) {
        const auto same = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
            return !entry.group.isEmpty() && e.uid == entry.uid && e.group == entry.group;
        });
        if (same != entries_.end() && same - entries_.begin() != sending_) {
            *same = entry;
        } else {
            entries_ << entry;
        }
    }
    persist();
    sendNext();
}

void Outbox::retryNow() {
    pacer_.retryNow();
}

qsizetype Outbox::pendingFor(const QString& uid) const {
    return std::count_if(entries_.cbegin(), entries_.cend(),
                         [&](const Entry& entry) { return entry.uid == uid; });
}

void Outbox::sendNext() {
    if (sending_ >= 0 || pacer_.waiting() || uid_.isEmpty()) {
        return;
    }
    const auto next = std::find_if(entries_.cbegin(), entries_.cend(),
                                   [&](const Entry& entry) { return entry.uid == uid_; });
    if (next == entries_.cend()) {
        return;
    }
    sending_ = next - entries_.cbegin();
    database_.setValue(next->path, next->value,
                       [this, alive = std::weak_ptr<int>(life_)](const WriteOutcome& outcome) {
                           if (!alive.expired()) {
                               finish(outcome);
                           }
                       });
}

void Outbox::finish(const WriteOutcome& outcome) {
    if (sending_ < 0 || sending_ >= entries_.size()) {
        sending_ = -1;
        return;
    }
    const Entry entry = entries_[sending_];
    const QString recipient = recipientOf(entry.path);
    bool done = true;
    switch (outcome.status) {
    case WriteOutcome::Stored:
        setFull(recipient, false);
        break;
    case WriteOutcome::Refused:
        // The rules refuse it (the connection ended, or a retry met its own earlier write).
        qCInfo(outboxLog) << "the server refused a write to" << entry.path << outcome.message;
        break;
    case WriteOutcome::TooLarge:
        // The recipient's queue is full until its phone takes its messages: keep it.
        setFull(recipient, !recipient.isEmpty());
        done = recipient.isEmpty();
        break;
    case WriteOutcome::Unreachable:
    case WriteOutcome::Conflict:
        done = false;
        break;
    case WriteOutcome::Rejected:
        done = pacer_.failures() >= 3;
        if (done) {
            qCWarning(outboxLog) << "dropping a write to" << entry.path
                                 << "the server rejects:" << outcome.message;
        }
        break;
    }
    const qsizetype sent = sending_;
    sending_ = -1;
    if (done) {
        entries_.removeAt(sent);
        pacer_.succeeded();
        persistSoon();
        sendNext();
        return;
    }
    pacer_.failed();
}

void Outbox::setFull(const QString& recipient, bool full) {
    if (recipient.isEmpty() || fullRecipients_.contains(recipient) == full) {
        return;
    }
    if (full) {
        fullRecipients_.insert(recipient);
    } else {
        fullRecipients_.remove(recipient);
    }
    if (onFullRecipientsChanged) {
        onFullRecipientsChanged();
    }
}

void Outbox::persistSoon() {
    // What the server took is forgotten on disk a little later, once for several answers: a
    // restart before that sends it again, which changes nothing at the receiver.
    if (persistPending_) {
        return;
    }
    persistPending_ = true;
    scheduler_.onMainAfter(std::chrono::seconds(2), [this, alive = std::weak_ptr<int>(life_)] {
        if (!alive.expired() && std::exchange(persistPending_, false)) {
            persist();
        }
    });
}

void Outbox::persist() {
    QJsonArray entries;
    for (const Entry& entry : std::as_const(entries_)) {
        entries.append(
            QJsonObject{{QStringLiteral("uid"), entry.uid},
                        {QStringLiteral("group"), entry.group},
                        {QStringLiteral("path"), entry.path},
                        {QStringLiteral("value"), QJsonValue::fromVariant(entry.value)}});
    }
    // Posted at once: the outbox is on disk before the replica and the list files of the same
    // save, which the background queue writes after it.
    scheduler_.inBackground([documents = &documents_, entries] {
        const QString text =
            QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact));
        if (const auto error = documents->writeText(fileName, text)) {
            qCWarning(outboxLog) << "keeping the outbox failed:" << *error;
        }
    });
}
