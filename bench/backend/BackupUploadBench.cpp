// The backup of a 10,000-row shopping list through the real clients and a real kestrova-server
// (a versioned read, the merge, and a conditional write of the record with the replica), against
// the floor of the same nine bodies sent as plain PUTs, one after another, with the same HTTP
// library on the same keep-alive connections.
//
// Run: build/bin/bench_backend --benchmark_min_time=2

#include "ServerProcess.h"
#include "backend/JsonValues.h"
#include "backend/RestAuth.h"
#include "backend/RestDatabase.h"
#include "platform/Documents.h"
#include "platform/Localizer.h"
#include "platform/Settings.h"
#include "platform/VirtualScheduler.h"
#include "store/LocalFiles.h"
#include "store/MealPlan.h"
#include "sync/CloudSync.h"
#include "tests/support/EventLoop.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

MealPlanSnapshot tenThousandRows() {
    MealPlanSnapshot s;
    for (int i = 0; i < 10000; ++i) {
        s.shoppingList.append({QStringLiteral("Item %1").arg(i),
                               i % 3 ? QStringLiteral("Market") : QString(),
                               QStringLiteral("%1 pcs").arg(i % 7),
                               i % 2 ? QStringLiteral("null;Dairy") : QString()});
    }
    s.stores = {QStringLiteral("Market"), QStringLiteral("Bakery")};
    s.shoppingSections = {QStringLiteral("[none]"), QStringLiteral("Dairy")};
    s.fridgeSections = {QStringLiteral("[none]"), QStringLiteral("Top")};
    return s;
}

// One server, one signed-in user, the clients, and the nine bodies of the backup.
struct Rig {
    Rig()
        : server(serverData.path())
        , url(QStringLiteral("http://127.0.0.1:%1").arg(server.port()))
        , documents(folder.filePath(QStringLiteral("Documents")))
        , settings(folder.filePath(QStringLiteral("settings.ini")))
        , localizer(QStringLiteral(":/i18n"), {QStringLiteral("en")})
        , files(documents, settings, localizer, LocaleInfo::fromIdentifier(QStringLiteral("en")))
        , auth(clock, url, folder.filePath(QStringLiteral("account.json")))
        , database(clock, url, auth)
        , sync(clock, database, files, settings)
        , store(StoreContext{clock, files, settings, sync}) {
        bool done = false;
        auth.signUp(QStringLiteral("bench@example.com"), QStringLiteral("benchmark password"),
                    [&](const std::optional<Failure>&) { done = true; });
        runUntilWithDelays(clock, [&] { return done; });
        state = tenThousandRows();
        state.uid = auth.currentUser()->uid;
        state.internalTimestamp = 1'700'000'000;
        auth.withToken([this](const QString& token) { idToken = token; });
        store.changeUser(state.uid, QStringLiteral("bench@example.com"));
        store.setShoppingList(state.shoppingList);
        store.setStores(state.stores);
        store.setShoppingSections(state.shoppingSections);
        store.setFridgeSections(state.fridgeSections);
    }

    kestrova::test::TempDir serverData;
    kestrova::test::ServerProcess server;
    QUrl url;
    QTemporaryDir folder;
    VirtualScheduler clock;
    Documents documents;
    Settings settings;
    Localizer localizer;
    LocalFiles files;
    RestAuth auth;
    RestDatabase database;
    CloudSync sync;
    MealPlan store;
    MealPlanSnapshot state;
    QString idToken;
};

Rig& rig() {
    ensureCoreApplication();
    static Rig instance;
    return instance;
}

void BM_UploadBackup(benchmark::State& s) {
    Rig& r = rig();
    int round = 0;
    for (auto _ : s) {
        // One row changed, so that the backup has something new to hold.
        Table rows = r.store.shoppingList();
        rows[0][2] = QString::number(++round);
        r.store.setShoppingList(rows);
        r.store.saveLocally();
        bool written = false;
        r.store.uploadBackup([&] { written = true; });
        runUntilWithDelays(r.clock, [&] { return written && !r.database.hasPendingRequests(); });
    }
}
BENCHMARK(BM_UploadBackup)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same nine bodies as nine sequential PUTs over QNetworkAccessManager.
void BM_NinePlainPuts(benchmark::State& s) {
    Rig& r = rig();
    QList<QPair<QUrl, QByteArray>> puts;
    const QString node = QStringLiteral("/db/backups/%1/").arg(*r.state.uid);
    for (const QString& child : BackupSync::childOrder()) {
        QUrl url = r.url;
        url.setPath(node + child + QStringLiteral(".json"));
        QByteArray body;
        if (child.endsWith(QLatin1String("imestamp"))) {
            body = JsonValues::serialize(r.state.internalTimestamp);
        } else {
            // The seven list children come in the order of the local files.
            const int index = int(BackupSync::childOrder().indexOf(child));
            body = JsonValues::serialize(r.files.encode(r.state, LocalFiles::File(index)));
        }
        puts.append({url, body});
    }
    QNetworkAccessManager network;
    for (auto _ : s) {
        for (const auto& [url, body] : puts) {
            QNetworkRequest request(url);
            request.setRawHeader("Authorization", "Bearer " + r.idToken.toUtf8());
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            QNetworkReply* reply = network.put(request, body);
            runUntilWithDelays(r.clock, [&] { return reply->isFinished(); });
            reply->deleteLater();
        }
    }
}
BENCHMARK(BM_NinePlainPuts)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
