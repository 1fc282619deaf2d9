/*
 * Keeps a persistent queue of photo uploads. The constructor reads the queue from a JSON document,
 * and `add()` appends an entry and writes the queue again. `uploadNext()` sends the first entry of
 * the signed-in user, one at a time. `finish()` removes the entry on success, or tells the pacer,
 * whose callback calls `uploadNext()` again after a pause. `life_` only lives as long as this
 * object, so upload callbacks that arrive after destruction are dropped through their weak
 * pointer.
 */
#include "shopping/PhotoUploads.h"

#include "platform/Delays.h"
#include "platform/Documents.h"
#include "platform/FileStore.h"
#include "platform/Scheduler.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(photoUploadsLog, "kestrova.photos")

namespace {

using namespace std::chrono_literals;

// The pause before the next attempt after `failures` failed ones: doubling, at most 5 min.
std::chrono::milliseconds pauseAfter(int failures) {
    // The base delay doubles with each failure. With `failures` = 3, the base is multiplied by 4.
    // The exponent is capped at 10, so the shift stays bounded however many failures pile up, and
    // the result is then clamped to 5 min.
    return std::min<std::chrono::milliseconds>(
        Delays::photoUploadRetry * (1LL << std::min(failures - 1, 10)), 5min);
}

} // namespace

PhotoUploads::PhotoUploads(Documents& documents, Scheduler& scheduler, FileStore& files,
                           Scheduler* retryClock)
    : documents_(documents)
    , scheduler_(scheduler)
    , files_(files)
    , pacer_(retryClock ? *retryClock : scheduler, pauseAfter, [this] { uploadNext(); }) {
    const auto text = documents_.readText(fileName);
    const QJsonArray entries =
        text ? QJsonDocument::fromJson(text->toUtf8()).array() : QJsonArray();
    // An unreadable or malformed file gives an empty array. An entry missing any of its three
    // fields is dropped.
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        Entry read{entry.value(QStringLiteral("uid")).toString(),
                   entry.value(QStringLiteral("object")).toString(),
                   entry.value(QStringLiteral("file")).toString()};
        if (!read.uid.isEmpty() && !read.objectPath.isEmpty() && !read.localName.isEmpty()) {
            entries_ << read;
        }
    }
}

PhotoUploads::~PhotoUploads() = default;

void PhotoUploads::setUser(const QString& uid) {
    // Setting the same user again changes nothing. A new user starts with the pacer reset, so a
    // pause earned under the previous user does not hold back this user's uploads.
    if (uid == uid_) {
        return;
    }
    uid_ = uid;
    pacer_.reset();
    uploadNext();
}

void PhotoUploads::add(const Entry& entry) {
    // An entry is identified by uid and object path. A duplicate is not stored twice, but
    // `uploadNext()` still runs.
    const bool known = std::any_of(entries_.cbegin(), entries_.cend(), [&](const Entry& e) {
        return e.uid == entry.uid && e.objectPath == entry.objectPath;
    });
    if (!known) {
        entries_ << entry;
        persist();
    }
    uploadNext();
}

qsizetype PhotoUploads::pendingFor(const QString& uid) const {
    return std::count_if(entries_.cbegin(), entries_.cend(),
                         [&](const Entry& entry) { return entry.uid == uid; });
}

void PhotoUploads::uploadNext() {
    // Only one upload is in flight at a time. Nothing is sent during a retry pause or while nobody
    // is signed in.
    if (uploading_ || pacer_.waiting() || uid_.isEmpty()) {
        return;
    }
    const auto next = std::find_if(entries_.cbegin(), entries_.cend(),
                                   [&](const Entry& entry) { return entry.uid == uid_; });
    if (next == entries_.cend()) {
        return;
    }
    const Entry entry = *next;
    const QString localPath = documents_.pathOf(entry.localName);
    if (!QFileInfo(localPath).isFile()) {
        // The photo is gone from this phone (the profile was cleared): nothing is left to send.
        qCInfo(photoUploadsLog) << "the photo to upload is gone:" << entry.localName;
        entries_.erase(next);
        persist();
        uploadNext();
        return;
    }
    uploading_ = true;
    files_.upload(
        localPath, entry.objectPath,
        [this, entry, alive = std::weak_ptr<int>(life_)](const std::optional<Failure>& error) {
            if (!alive.expired()) {
                finish(entry, error);
            }
        });
}

void PhotoUploads::finish(const Entry& entry, const std::optional<Failure>& error) {
    uploading_ = false;
    if (!error) {
        pacer_.succeeded();
        // The entry is removed by identity rather than by iterator, because `entries_` may have
        // changed while the upload was in flight.
        entries_.removeIf(
            [&](const Entry& e) { return e.uid == entry.uid && e.objectPath == entry.objectPath; });
        persist();
        if (onUploaded) {
            onUploaded(entry);
        }
        uploadNext();
        return;
    }
    qCInfo(photoUploadsLog) << "a photo upload failed:" << *error << "- trying again later";
    // `uploading_` is already false, but `pacer_.waiting()` keeps `uploadNext()` from sending
    // until the pacer's pause ends and it calls `uploadNext()` itself.
    pacer_.failed();
}

void PhotoUploads::persist() {
    QJsonArray entries;
    for (const Entry& entry : std::as_const(entries_)) {
        entries.append(QJsonObject{{QStringLiteral("uid"), entry.uid},
                                   {QStringLiteral("object"), entry.objectPath},
                                   {QStringLiteral("file"), entry.localName}});
    }
    // The JSON array is captured by value as a snapshot. The write happens off the calling thread
    // with the entries as they were at this call.
    scheduler_.inBackground([documents = &documents_, entries] {
        const QString text =
            QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact));
        if (const auto error = documents->writeText(fileName, text)) {
            qCWarning(photoUploadsLog) << "keeping the photo uploads failed:" << *error;
        }
    });
}
