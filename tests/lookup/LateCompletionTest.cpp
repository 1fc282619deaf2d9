// Lookups whose owner goes away while a request is in flight, against a loopback service that
// closes each connection after its answer: the completion is still delivered, and nothing runs
// on the owner that went. Many rounds, because one round may not hit the bad timing; the
// sanitizer build runs them too.

#include "app/AppController.h"
#include "app/AppServices.h"
#include "home/IngredientsAtHomeModel.h"
#include "lookup/ScanFlow.h"
#include "platform/QtHttpClient.h"
#include "store/MealPlan.h"
#include "tests/lookup/LookupTestSupport.h"
#include "tests/lookup/ServiceDouble.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Each round scans its own code, so the double gets a separate reply for every round's target and
// no round can be answered by a reply meant for another.
constexpr int rounds = 100;
const QByteArray milk = R"({"product":{"product_name":"Milk","quantity":"1 l"}})";

// The app's one client, counting the answers it delivered.
class CountingHttpClient final : public HttpClient {
public:
    // Wraps a real QtHttpClient on the test's scheduler, so requests go over loopback to the
    // double.
    explicit CountingHttpClient(Scheduler& clock) : inner_(clock) {}
    void get(const HttpRequest& request, Completion completion) override {
        // The count goes up before the caller's completion runs, so it counts every delivered
        // answer even when the owner that would react is gone. The lambda captures this, so the
        // client has to outlive its requests; AppServices owns it here.
        inner_.get(request, [this, completion = std::move(completion)](const HttpResponse& r) {
            ++delivered;
            completion(r);
        });
    }
    int delivered = 0;

private:
    QtHttpClient inner_;
};

// Runs once for each way the double closes its connection after answering.
class LateCompletionTest : public ::testing::TestWithParam<ServiceDouble::Shape> {
protected:
    void SetUp() override {
        ensureCoreApplication();
        peer = std::make_unique<ServiceDouble>();
        for (int i = 0; i < rounds; ++i) {
            // The fields are, in order, status, body, delay in milliseconds and hang-up, plus the
            // closing shape from the test parameter. Every reply is immediate and complete.
            peer->reply(target(i), {200, milk, 0, false, GetParam()});
        }
        AppServices::Parts parts;
        auto clock = std::make_unique<VirtualScheduler>();
        // The raw pointers are taken before ownership moves into parts; they stay valid for as
        // long as services lives.
        scheduler = clock.get();
        parts.scheduler = std::move(clock);
        parts.database = std::make_unique<InMemoryDatabase>(*scheduler);
        auto client = std::make_unique<CountingHttpClient>(*scheduler);
        http = client.get();
        parts.http = std::move(client);
        Config config;
        config.set(QStringLiteral("productDatabaseUrl"), peer->baseUrl());
        // The two other services get empty addresses, which makes the chain skip them. A miss
        // therefore sends no further requests.
        config.set(QStringLiteral("barcodeServiceUrl"), QString());
        config.set(QStringLiteral("upcServiceUrl"), QString());
        services = std::make_unique<AppServices>(Profile(folder.path()), config, std::move(parts));
    }

    static QString code(int round) {
        // Pads the round to five digits after the fixed prefix. For example, round 7 gives
        // "2000000000007", a 13-character code.
        return QStringLiteral("20000000%1").arg(round, 5, 10, QChar(u'0'));
    }
    static QByteArray target(int round) {
        return "/api/v2/product/" + code(round).toLatin1() + ".json";
    }

    // Members are destroyed in reverse order, so services goes before the double and the folder
    // its Profile points at.
    QTemporaryDir folder;
    std::unique_ptr<ServiceDouble> peer;
    VirtualScheduler* scheduler = nullptr;
    CountingHttpClient* http = nullptr;
    std::unique_ptr<AppServices> services;
};

TEST_P(LateCompletionTest, ALookupDroppedInFlightStillCompletes) {
    int completed = 0;
    QStringList names;
    for (int i = 0; i < rounds; ++i) {
        {
            // The lookup is a local. Leaving the block destroys it while its request is still in
            // flight, yet the completion must still arrive.
            const BarcodeLookup lookup = services->barcodeLookup();
            lookup.lookUpBarcode(code(i), [&](const auto& name, const auto&) {
                ++completed;
                names << name.value_or(QString());
            });
        }
        // Waiting for exactly i + 1 before starting the next round keeps the rounds from
        // overlapping.
        ASSERT_TRUE(runUntil(*scheduler, [&] { return completed == i + 1; })) << "round " << i;
    }
    // Lets any late or duplicate deliveries arrive before the exact counts are checked.
    settle(*scheduler);
    EXPECT_EQ(completed, rounds);
    EXPECT_EQ(names.count(QStringLiteral("Milk")), rounds);
}

TEST_P(LateCompletionTest, AScanFlowDroppedInFlightAddsNothing) {
    AppController root;
    root.setServices(services.get());
    root.runStartupSequence();
    // Startup work is run to idle first, so it cannot be confused with the scans' own effects.
    scheduler->runUntilIdle();
    IngredientsAtHomeModel home(services->listContext());
    for (int i = 0; i < rounds; ++i) {
        auto flow = std::make_unique<ScanFlow>(*home.entry(), *home.scan(),
                                               services->barcodeLookup(), *scheduler);
        flow->handleScan(code(i));
        // The flow is destroyed right after the scan, before its answer can arrive.
        flow.reset();
        // With the flow gone, the only sign that a round finished is the client's own counter.
        ASSERT_TRUE(runUntil(*scheduler, [&] { return http->delivered == i + 1; }))
            << "round " << i;
        // Runs any work that the answer scheduled. Such work must not reach the destroyed flow or
        // add an item.
        scheduler->runDue();
    }
    settle(*scheduler);
    EXPECT_TRUE(services->store().fridgeList().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(ClosingPeers, LateCompletionTest,
                         ::testing::Values(ServiceDouble::Shape::Whole,
                                           ServiceDouble::Shape::Http10),
                         [](const ::testing::TestParamInfo<ServiceDouble::Shape>& param) {
                             // The Whole shape is named Http11 in the test names.
                             return param.param == ServiceDouble::Shape::Http10 ? "Http10"
                                                                                : "Http11";
                         });
} // namespace
