// How long a change takes from one phone to another: from the save call on phone A to the
// hand-over of the received lists on phone B (B's live store changed), through the real clients
// and a real kestrova-server on loopback. Each run makes 200 changes, one after another, and
// reports p50 and p99 with the parts of the time. The baseline is the bare database round trip:
// A writes one message record and B's watcher sees it, on the same clients and server.
//
// Run: build/bin/bench_sharing

#include "ServerProcess.h"
#include "backend/RestAuth.h"
#include "backend/RestDatabase.h"
#include "platform/Documents.h"
#include "platform/Localizer.h"
#include "platform/QtScheduler.h"
#include "platform/Settings.h"
#include "platform/VirtualScheduler.h"
#include "store/LocalFiles.h"
#include "store/MealPlan.h"
#include "sync/CloudSync.h"
#include "tests/support/EventLoop.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The database of a phone, with the moments its writes were handed over and its watchers fired.
class TimedDatabase final : public RealtimeDatabase {
public:
    explicit TimedDatabase(RestDatabase& inner) : inner_(inner) {}

    QString newKey() override { return inner_.newKey(); }
    void setValue(const QString& path, const QVariant& value) override {
        lastWrite = Clock::now();
        inner_.setValue(path, value);
    }
    void removeValue(const QString& path) override { inner_.removeValue(path); }
    void readOnce(const QString& path, ReadCompletion completion) override {
        inner_.readOnce(path, std::move(completion));
    }
    void watch(const QString& path, WatchCallback callback) override {
        inner_.watch(path, [this, path, callback](const DatabaseSnapshot& snapshot) {
            if (path.startsWith(QLatin1String("messages/")) && snapshot.exists) {
                lastDelivery = Clock::now();
                if (firstDelivery == Clock::time_point{}) {
                    firstDelivery = lastDelivery;
                }
                ++deliveries;
            }
            callback(snapshot);
        });
    }
    void removeAllWatchers(const QString& path) override { inner_.removeAllWatchers(path); }
    void setValue(const QString& path, const QVariant& value, WriteCompletion done) override {
        lastWrite = Clock::now();
        inner_.setValue(path, value, std::move(done));
    }
    void updateChildren(const QString& path, const QVariantMap& children,
                        WriteCompletion done) override {
        inner_.updateChildren(path, children, std::move(done));
    }
    void readVersioned(const QString& path, VersionedReadCompletion completion) override {
        inner_.readVersioned(path, std::move(completion));
    }
    void setValueIfUnchanged(const QString& path, const QVariant& value, const QString& version,
                             WriteCompletion done) override {
        lastWrite = Clock::now();
        inner_.setValueIfUnchanged(path, value, version, std::move(done));
    }

    Clock::time_point lastWrite;
    Clock::time_point lastDelivery;
    // The first delivery since the measurement cleared it.
    Clock::time_point firstDelivery;
    int deliveries = 0;

private:
    RestDatabase& inner_;
};

// One phone: its files, settings, clients and store.
struct Phone {
    Phone(VirtualScheduler& clock, const Scheduler& wallClock, const QUrl& url,
          const QString& email)
        : documents(folder.filePath(QStringLiteral("Documents")))
        , settings(folder.filePath(QStringLiteral("settings.ini")))
        , localizer(QStringLiteral(":/i18n"), {QStringLiteral("en")})
        , files(documents, settings, localizer, LocaleInfo::fromIdentifier(QStringLiteral("en")))
        , auth(clock, url, folder.filePath(QStringLiteral("account.json")))
        , rest(clock, url, auth)
        , database(rest)
        , sync(clock, database, files, settings, &wallClock)
        , store(StoreContext{clock, files, settings, sync}) {
        bool done = false;
        auth.signUp(email, QStringLiteral("benchmark password"),
                    [&](const std::optional<Failure>&) { done = true; });
        runUntil(clock, [&] { return done; });
        store.setUid(auth.currentUser()->uid);
        store.setEmail(email);
        QObject::connect(&store, &MealPlan::listsTakenOver, [this] {
            handedOver = Clock::now();
            ++handOvers;
        });
    }

    QTemporaryDir folder;
    Documents documents;
    Settings settings;
    Localizer localizer;
    LocalFiles files;
    RestAuth auth;
    RestDatabase rest;
    TimedDatabase database;
    CloudSync sync;
    MealPlan store;
    Clock::time_point handedOver;
    int handOvers = 0;
};

QVariantMap connectionRecord(const QString& status, const Phone& other) {
    return {{QStringLiteral("status"), status},
            {QStringLiteral("user_to"), other.store.uidText()},
            {QStringLiteral("user_to_mail"), other.store.emailText()}};
}

// A server and two connected phones. The virtual clock only runs what is due: the deferred
// backups stay pending, so only the change messages cross the network.
struct Rig {
    Rig()
        : server(serverData.path())
        , url(QStringLiteral("http://127.0.0.1:%1").arg(server.port()))
        , a(clock, wallClock, url, QStringLiteral("anna@example.com"))
        , b(clock, wallClock, url, QStringLiteral("bert@example.com")) {
        const QString annaNode = QStringLiteral("connections/") + a.store.uidText() + u'/';
        const QString bertNode = QStringLiteral("connections/") + b.store.uidText() + u'/';
        a.rest.setValue(annaNode + b.store.uidText(),
                        connectionRecord(QStringLiteral("requested"), b));
        a.rest.setValue(bertNode + a.store.uidText(),
                        connectionRecord(QStringLiteral("pending"), a));
        runUntil(clock, [&] { return !a.rest.hasPendingRequests(); });
        b.rest.setValue(bertNode + a.store.uidText() + QStringLiteral("/status"),
                        QStringLiteral("approved"));
        b.rest.setValue(annaNode + b.store.uidText() + QStringLiteral("/status"),
                        QStringLiteral("approved"));
        runUntil(clock, [&] { return !b.rest.hasPendingRequests(); });
        a.store.watchConnections({});
        b.store.watchConnections({});
        runUntil(clock, [&] {
            return a.store.connections().size() == 1 && b.store.connections().size() == 1 &&
                   b.sync.messages().hasSeenMessages();
        });
    }

    kestrova::test::TempDir serverData;
    kestrova::test::ServerProcess server;
    QUrl url;
    VirtualScheduler clock;
    QtScheduler wallClock;
    Phone a;
    Phone b;
};

Rig& rig() {
    ensureCoreApplication();
    static Rig instance;
    return instance;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

void report(benchmark::State& state, const char* name, const std::vector<double>& values) {
    state.counters[std::string(name) + "_p50_ms"] = percentile(values, 0.5);
    state.counters[std::string(name) + "_p99_ms"] = percentile(values, 0.99);
}

constexpr int changes = 200;

// A adds an item and saves; the time until B's live store has it.
void BM_SaveToHandOver(benchmark::State& state) {
    Rig& r = rig();
    std::vector<double> total, saveAndBroadcast, serverAndDelivery, applyWriteReload;
    int item = 0;
    for (auto _ : state) {
        for (int i = 0; i < changes; ++i) {
            Table list = r.a.store.shoppingList();
            list << Row{QStringLiteral("Item %1").arg(++item), QString(), QString(), QString()};
            r.a.store.setShoppingList(list);
            const int handOvers = r.b.handOvers;
            r.b.database.firstDelivery = {};
            const Clock::time_point saved = Clock::now();
            r.a.store.save({});
            runUntil(r.clock, [&] { return r.b.handOvers > handOvers; });
            total.push_back(millisecondsBetween(saved, r.b.handedOver));
            saveAndBroadcast.push_back(millisecondsBetween(saved, r.a.database.lastWrite));
            serverAndDelivery.push_back(
                millisecondsBetween(r.a.database.lastWrite, r.b.database.firstDelivery));
            applyWriteReload.push_back(
                millisecondsBetween(r.b.database.firstDelivery, r.b.handedOver));
            // The deletions of the taken messages and their empty pass settle before the next.
            runUntil(r.clock, [&] {
                return !r.a.rest.hasPendingRequests() && !r.b.rest.hasPendingRequests();
            });
            settle(r.clock);
        }
    }
    report(state, "total", total);
    report(state, "a_save_broadcast", saveAndBroadcast);
    report(state, "server_commit_delivery", serverAndDelivery);
    report(state, "b_apply_write_reload", applyWriteReload);
}
BENCHMARK(BM_SaveToHandOver)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: one message record written by A, seen by B's watcher.
void BM_BareMessageRoundTrip(benchmark::State& state) {
    Rig& r = rig();
    std::vector<double> total;
    const QString node = QStringLiteral("messages/") + r.b.store.uidText();
    for (auto _ : state) {
        for (int i = 0; i < changes; ++i) {
            const int deliveries = r.b.database.deliveries;
            const Clock::time_point written = Clock::now();
            // A record of another type is taken and deleted by B without being applied.
            r.a.database.setValue(node + u'/' + r.a.database.newKey(),
                                  QVariantMap{{QStringLiteral("message"), QStringLiteral("x")},
                                              {QStringLiteral("timestamp"), qint64(i)},
                                              {QStringLiteral("type"), QStringLiteral("PING")},
                                              {QStringLiteral("user_from"), r.a.store.uidText()}});
            runUntil(r.clock, [&] { return r.b.database.deliveries > deliveries; });
            total.push_back(millisecondsBetween(written, r.b.database.lastDelivery));
            runUntil(r.clock, [&] {
                return !r.a.rest.hasPendingRequests() && !r.b.rest.hasPendingRequests();
            });
            settle(r.clock);
        }
    }
    report(state, "total", total);
}
BENCHMARK(BM_BareMessageRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
