#pragma once

#include "platform/HttpClient.h"
#include "platform/InMemoryDatabase.h"
#include "platform/VirtualScheduler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStringList>

#include <functional>

// The Qt event loop the HTTP client and the service double need.
inline void ensureCoreApplication() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "tst_lookup";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

// Runs what is due on the virtual clock and the Qt event loop until `done` holds. Virtual time
// stands still meanwhile, so a request's deadline passes only when a test moves the clock. The
// real-time guard only keeps a broken test from hanging; no assertion depends on how long
// anything took.
inline bool runUntil(VirtualScheduler& scheduler, const std::function<bool()>& done) {
    const QDeadlineTimer guard(20000);
    while (!done()) {
        if (guard.hasExpired()) {
            return false;
        }
        scheduler.runDue();
        if (!done()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
    }
    return true;
}

// Lets every pending task and event run, to catch a second completion.
inline void settle(VirtualScheduler& scheduler) {
    for (int i = 0; i < 20; ++i) {
        scheduler.runDue();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

inline QByteArray fixture(const QString& name) {
    QFile file(QStringLiteral(LOOKUP_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("missing fixture %s", qPrintable(name));
    }
    return file.readAll();
}

// Records the requests it is given and answers each with a transport error at once.
class OfflineHttpClient final : public HttpClient {
public:
    void get(const HttpRequest& request, Completion completion) override {
        requests << request;
        HttpResponse response;
        response.transportError = QStringLiteral("offline");
        completion(response);
    }
    QList<HttpRequest> requests;
};

// The in-memory tree, with a log of every path read, written and removed.
class RecordingDatabase final : public RealtimeDatabase {
public:
    explicit RecordingDatabase(Scheduler& scheduler) : tree(scheduler) {}

    QString newKey() override { return tree.newKey(); }
    void setValue(const QString& path, const QVariant& value) override {
        writes << path;
        tree.setValue(path, value);
    }
    void removeValue(const QString& path) override {
        removals << path;
        tree.removeValue(path);
    }
    void readOnce(const QString& path, ReadCompletion completion) override {
        reads << path;
        tree.readOnce(path, std::move(completion));
    }
    void watch(const QString& path, WatchCallback callback) override {
        tree.watch(path, std::move(callback));
    }
    void removeAllWatchers(const QString& path) override { tree.removeAllWatchers(path); }

    InMemoryDatabase tree;
    QStringList reads;
    QStringList writes;
    QStringList removals;
};
