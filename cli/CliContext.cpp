#include "cli/CliContext.h"

#include "app/AppServices.h"
#include "backend/RestAuth.h"
#include "backend/RestDatabase.h"
#include "backend/RestFileStore.h"
#include "platform/EventWait.h"
#include "platform/VirtualScheduler.h"
#include "store/TextHelpers.h"
#include "sync/CloudSync.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

QString CliContext::unsentPart() const {
    // What the outbox and the photo uploads keep is not lost: it goes out on the next run of
    // the same user.
    auto* cloud = services.cloudSync();
    const PhotoUploads* photos = services.photoUploads();
    const qsizetype kept = cloud && store.uid() ? cloud->unsentWrites(*store.uid()) : 0;
    const qsizetype keptPhotos = photos && store.uid() ? photos->pendingFor(*store.uid()) : 0;
    // Lists saved before the phone knew whom to share them with, and a backup not uploaded yet,
    // wait in the profile as well.
    const bool listsOwed =
        cloud && store.uid() &&
        (cloud->messages().hasUnsharedLists() || cloud->backup().hasOwedUpload());
    QStringList parts;
    if (kept > 0) {
        parts << (kept == 1 ? QStringLiteral("1 write") : QStringLiteral("%1 writes").arg(kept));
    }
    if (keptPhotos > 0) {
        parts << (keptPhotos == 1 ? QStringLiteral("1 photo upload")
                                  : QStringLiteral("%1 photo uploads").arg(keptPhotos));
    }
    if (kept == 0 && listsOwed) {
        parts << QStringLiteral("the changed lists");
    }
    if (!parts.isEmpty()) {
        return QStringLiteral("; kept for the next run: ") + parts.join(QStringLiteral(" and "));
    }
    const RestDatabase* database = services.restClients().database;
    const int unsent = database ? database->unsentWrites() : 0;
    return unsent > 0 ? QStringLiteral("; %1 write(s) were not sent").arg(unsent) : QString();
}

void CliContext::waitIdle(const std::function<bool()>& done) const {
    if (!waitIdleUnlessServerAway(done)) {
        const std::optional<QString> trouble = serverTrouble();
        throw CommandError{trouble ? *trouble
                                   : QStringLiteral("the server cannot be reached") + unsentPart()};
    }
}

bool CliContext::waitIdleUnlessServerAway(const std::function<bool()>& done) const {
    // Writes to the backend are fire-and-forget for the app, but the command ends only once they
    // have reached the server.
    const RestDatabase* backend = services.restClients().database;
    // A server that answers nothing for a minute ends the command instead of holding it forever;
    // every answer starts the minute again, so long local work is never taken for silence.
    constexpr int silenceLimitMs = 60000;
    QDeadlineTimer serverDeadline(silenceLimitMs);
    int answers = backend ? backend->answers() : 0;
    const PhotoUploads* photos = services.photoUploads();
    const auto photosPending = [&] {
        return photos && store.uid() && photos->pendingFor(*store.uid()) > 0;
    };
    while (true) {
        scheduler.runUntilIdle();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (scheduler.hasPendingTasks()) {
            continue;
        }
        const bool sending = (backend && backend->hasPendingRequests()) || photosPending();
        const bool finished = !done || done();
        if (finished && !sending) {
            return true;
        }
        if (backend && backend->answers() != answers) {
            answers = backend->answers();
            serverDeadline.setRemainingTime(silenceLimitMs);
        }
        if ((sending && serverDeadline.hasExpired()) || serverAwayTooLong()) {
            // What the phone did itself is done; what waits for the server stays for the next
            // run, and the end of the command says so.
            return finished;
        }
        waitForEvents(std::chrono::milliseconds(50));
    }
}

bool CliContext::serverAway() const {
    auto* cloud = services.cloudSync();
    const PhotoUploads* photos = services.photoUploads();
    return (cloud && cloud->outbox().waitingForServer()) ||
           (photos && photos->waitingForServer()) || serverTrouble(false).has_value();
}

bool CliContext::serverAwayTooLong() const {
    // The outbox keeps what it could not send for the next run, so once the server failed it,
    // a few seconds are enough.
    constexpr int awayLimitMs = 5000;
    if (!serverAway()) {
        awayDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
        return false;
    }
    if (awayDeadline.isForever()) {
        awayDeadline.setRemainingTime(awayLimitMs);
    }
    return awayDeadline.hasExpired();
}

std::optional<QString> CliContext::serverTrouble(bool countingStreams) const {
    const RestDatabase* database = services.restClients().database;
    std::optional<ServerFault> fault;
    if (const RestAuth* auth = services.restClients().auth) {
        fault = auth->lastFault();
    }
    if (!fault && database) {
        fault = database->currentFault(countingStreams);
    }
    if (!fault) {
        if (const RestFileStore* files = services.restClients().files) {
            fault = files->lastFault();
        }
    }
    if (!fault) {
        return std::nullopt;
    }
    return fault->describe() + unsentPart();
}

void CliContext::settleStreams() const {
    const RestDatabase* database = services.restClients().database;
    if (!database) {
        return;
    }
    constexpr int streamWaitMs = 10000;
    const QDeadlineTimer deadline(streamWaitMs);
    waitIdle([&] { return deadline.hasExpired() || database->watchesSettled(); });
}

std::optional<QString> CliContext::takeOption(const QString& name) {
    const QString flag = QStringLiteral("--") + name;
    const qsizetype index = arguments.indexOf(flag);
    if (index < 0) {
        return std::nullopt;
    }
    if (index + 1 >= arguments.size()) {
        throw UsageError{flag + QStringLiteral(" needs a value")};
    }
    const QString value = arguments.at(index + 1);
    arguments.remove(index, 2);
    return value;
}

std::optional<QString> CliContext::takeName(const QString& name) {
    const auto value = takeOption(name);
    return value ? std::optional(typedText(*value)) : std::nullopt;
}

QStringList CliContext::names(int count) {
    QStringList typed = positionals(count);
    for (QString& name : typed) {
        name = typedText(name);
    }
    return typed;
}

bool CliContext::takeFlag(const QString& name) {
    return arguments.removeOne(QStringLiteral("--") + name);
}

QStringList CliContext::positionals(int count) {
    for (const QString& argument : std::as_const(arguments)) {
        if (argument.startsWith(QLatin1String("--"))) {
            throw UsageError{QStringLiteral("unknown option ") + argument};
        }
    }
    if (arguments.size() != count) {
        throw UsageError{QStringLiteral("expected %1 argument(s)").arg(count)};
    }
    return arguments;
}

void CliContext::print(const QJsonValue& value) const {
    QByteArray bytes;
    if (value.isObject()) {
        bytes = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    } else if (value.isArray()) {
        bytes = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    } else {
        // A single value: wrap and strip the brackets.
        bytes = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        bytes = bytes.mid(1, bytes.size() - 2);
    }
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
