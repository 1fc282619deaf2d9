#include "cli/CliContext.h"

#include "app/AppServices.h"
#include "backend/RestDatabase.h"
#include "platform/VirtualScheduler.h"
#include "store/TextHelpers.h"
#include "sync/CloudSync.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

void CliContext::waitIdle(const std::function<bool()>& done) const {
    // Writes to the backend are fire-and-forget for the app, but the command ends only once they
    // have reached the server.
    const auto* backend =
        qobject_cast<const RestDatabase*>(dynamic_cast<const QObject*>(services.database()));
    // A server that stays out of reach ends the command instead of holding it forever. The
    // outbox keeps what it could not send for the next run, so once it waits for a server that
    // does not answer, a few seconds are enough.
    const QDeadlineTimer serverDeadline(60000);
    auto* cloud = dynamic_cast<CloudSync*>(&services.sync());
    QDeadlineTimer outboxDeadline(QDeadlineTimer::Forever);
    while (true) {
        scheduler.runUntilIdle();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (scheduler.hasPendingTasks()) {
            continue;
        }
        const bool sending = backend && backend->hasPendingRequests();
        if (!sending && (!done || done())) {
            return;
        }
        const bool outboxWaits = cloud && cloud->outbox().waitingForServer();
        if (outboxWaits && outboxDeadline.isForever()) {
            outboxDeadline.setRemainingTime(5000);
        } else if (!outboxWaits) {
            outboxDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
        }
        if (sending && (serverDeadline.hasExpired() || outboxDeadline.hasExpired())) {
            const qsizetype kept = cloud && store.uid() ? cloud->unsentWrites(*store.uid()) : 0;
            throw CommandError{
                kept > 0 ? QStringLiteral("the server cannot be reached; %1 writes are kept and "
                                          "go out on the next run")
                               .arg(kept)
                         : QStringLiteral("the server cannot be reached; writes were not sent")};
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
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
