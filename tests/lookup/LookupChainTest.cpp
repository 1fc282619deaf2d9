// The lookup chain against a real HTTP server on loopback that plays the three product services,
// with the shared cache in the in-memory tree.

#include "lookup/BarcodeLookup.h"
#include "platform/QtHttpClient.h"
#include "store/TextHelpers.h"
#include "tests/lookup/LookupTestSupport.h"
#include "tests/lookup/ServiceDouble.h"

#include <gtest/gtest.h>

namespace {
// Passed in the settings, and expected verbatim in every target for the second service.
const QString serviceKey = QStringLiteral("0123456789ABCDEF");

// These three helpers build the request targets the double expects from the product database, the
// second service and the third service. The chain asks them in that order.
QByteArray off(const QByteArray& code) {
    return "/api/v2/product/" + code + ".json";
}
QByteArray feed(const QByteArray& code) {
    return "/feed/?v=3&keycode=" + serviceKey.toLatin1() + "&mode=json&find=" + code;
}
QByteArray upc(const QByteArray& code) {
    return "/prod/trial/lookup?upc=" + code;
}

// Reply fields are status, body, delay in milliseconds and hang-up. The two helpers answer at once
// and never hang up.
ServiceDouble::Reply ok(const QByteArray& body) {
    return {200, body, 0, false};
}
ServiceDouble::Reply status(int code, const QByteArray& body = {}) {
    return {code, body, 0, false};
}
// Puts the name under product.attributes.product, which is where the second service's answer is
// read from.
QByteArray feedName(const QByteArray& name) {
    return R"({"valid":"true","product":{"attributes":{"product":")" + name + R"("}}})";
}
// Puts the title on the first item of the third service's answer.
QByteArray upcTitle(const QByteArray& title) {
    return R"({"code":"OK","items":[{"title":")" + title + R"(","brand":"x"}]})";
}
// An OK answer with no items. For a 12- or 8-character code it leads to a restart with a longer
// form.
const QByteArray noItems = R"({"code":"OK","total":0,"items":[]})";

// One scenario. It holds the replies per target, the nodes seeded in the tree, the expected
// completion arguments, and the expected request targets in order.
struct ChainCase {
    std::string title;
    QString code;
    QList<QPair<QByteArray, ServiceDouble::Reply>> served;
    QList<QPair<QString, QVariant>> tree;
    std::optional<QString> name;
    std::optional<QString> quantity;
    QList<QByteArray> requests;
    // Every node the lookup wrote, with its value.
    QList<QPair<QString, QString>> writes;
    // Every node the lookup read.
    QStringList reads;
    QString language = QStringLiteral("fr");
    // When set, every tree read fails as unreachable.
    bool failReads = false;
};

// Qt Network sends a GET once more when the connection closed before any answer (its HTTP/1.1
// transport does so for idempotent requests); the lookup itself never repeats a request.
QList<QByteArray> withoutTransportResends(const QList<ServiceDouble::Request>& requests) {
    // Drops only consecutive repeats. For example, [A, A, B] becomes [A, B]. This is enough
    // because the lookup itself never asks the same target twice in a row.
    QList<QByteArray> targets;
    for (const ServiceDouble::Request& request : requests) {
        if (targets.isEmpty() || targets.last() != request.target) {
            targets << request.target;
        }
    }
    return targets;
}

// Makes googletest print a case by its title rather than by its bytes.
void PrintTo(const ChainCase& c, std::ostream* os) {
    *os << c.title;
}

QList<ChainCase> chainCases() {
    QList<ChainCase> cases;
    const QString cached = QStringLiteral("Cached name");
    // The built-in table knows this code, so the chain ends before any request or tree read.
    // Quantity is empty text, not absent.
    cases << ChainCase{"table hit, no request",
                       QStringLiteral("24050418"),
                       {},
                       {},
                       QStringLiteral("Esparragos cortos blancos"),
                       QString(),
                       {},
                       {},
                       {}};
    cases << ChainCase{"product database: name in the locale's language, quantity",
                       QStringLiteral("3033610048398"),
                       {{off("3033610048398"), ok(fixture(QStringLiteral("3033610048398.json")))}},
                       {},
                       QStringLiteral("Pure Tradition foie gras de canard entier du sud-ouest"),
                       QStringLiteral("270 g"),
                       {off("3033610048398")},
                       {},
                       {}};
    {
        ChainCase c{"product database: no member for the language, falls back to English",
                    QStringLiteral("5010251168577"),
                    {{off("5010251168577"), ok(fixture(QStringLiteral("5010251168577.json")))}},
                    {},
                    QStringLiteral("British Whole Milk"),
                    QStringLiteral("1 pint, 568 ml"),
                    {off("5010251168577")},
                    {},
                    {}};
        c.language = QStringLiteral("de");
        cases << c;
    }
    // The French member is a number and is skipped. The English member then wins over the plain
    // product_name "Lait".
    cases << ChainCase{
        "product database: a member that is not a string is skipped",
        QStringLiteral("1000000000001"),
        {{off("1000000000001"),
          ok(R"({"product":{"product_name_fr":7,"product_name_en":"Milk","product_name":"Lait","quantity":"1 l"}})")}},
        {},
        QStringLiteral("Milk"),
        QStringLiteral("1 l"),
        {off("1000000000001")},
        {},
        {}};
    // An empty French name does not fall back to "Lait". The database step counts as a miss, and
    // the shared cache supplies the name.
    cases << ChainCase{
        "product database: empty name for the language ends the step",
        QStringLiteral("1000000000002"),
        {{off("1000000000002"), ok(R"({"product":{"product_name_fr":"","product_name":"Lait"}})")}},
        {{QStringLiteral("barcodelookup/1000000000002"), cached}},
        cached,
        QString(),
        {off("1000000000002")},
        {},
        {QStringLiteral("barcodelookup/1000000000002")}};
    // A blank string, a number and null all give empty quantity text rather than no quantity.
    const QList<QPair<std::string, QByteArray>> quantities{
        {"only blanks", R"("   ")"}, {"a number", "500"}, {"absent", "null"}};
    for (const auto& [what, json] : quantities) {
        cases << ChainCase{"product database: quantity " + what + " reads as empty",
                           QStringLiteral("1000000000003"),
                           {{off("1000000000003"),
                             ok(R"({"product":{"product_name":"Salt","quantity":)" + json + "}}")}},
                           {},
                           QStringLiteral("Salt"),
                           QString(),
                           {off("1000000000003")},
                           {},
                           {}};
    }
    cases << ChainCase{
        "product database: quantity with trailing blanks is kept as received",
        QStringLiteral("1000000000004"),
        {{off("1000000000004"), ok(R"({"product":{"product_name":"Rice","quantity":"500 g  "}})")}},
        {},
        QStringLiteral("Rice"),
        QStringLiteral("500 g  "),
        {off("1000000000004")},
        {},
        {}};
    // Each of these counts as a database miss. The cached name is then read, and nothing is
    // written back because the name came from the cache.
    const QList<QPair<std::string, ServiceDouble::Reply>> databaseMisses{
        {"status 404", status(404, fixture(QStringLiteral("22007377.json")))},
        {"no JSON", ok("<html>busy</html>")},
        {"a JSON array", ok("[1,2]")},
        {"an empty body", ok({})},
        {"no product object", ok(R"({"status":0,"product":"none"})")},
        {"no name at all", ok(fixture(QStringLiteral("7640101710236.json")))},
        {"no answer", ServiceDouble::Reply{200, {}, 0, true}},
    };
    for (const auto& [what, reply] : databaseMisses) {
        cases << ChainCase{"product database: " + what + " goes on to the shared cache",
                           QStringLiteral("7640101710236"),
                           {{off("7640101710236"), reply}},
                           {{QStringLiteral("barcodelookup/7640101710236"), cached}},
                           cached,
                           QString(),
                           {off("7640101710236")},
                           {},
                           {QStringLiteral("barcodelookup/7640101710236")}};
    }
    // A number stored in the cache stops the chain with no name and no further request. Quantity
    // is still empty text.
    cases << ChainCase{"shared cache: a value that is not text ends the chain without a name",
                       QStringLiteral("2000000000001"),
                       {},
                       {{QStringLiteral("barcodelookup/2000000000001"), 42}},
                       std::nullopt,
                       QString(),
                       {off("2000000000001")},
                       {},
                       {QStringLiteral("barcodelookup/2000000000001")}};
    {
        // A failed read counts as a miss. The second service's name is then written back under the
        // code's node.
        ChainCase c{"shared cache: a failed read goes on to the second service",
                    QStringLiteral("2000000000002"),
                    {{feed("2000000000002"), ok(feedName("Oat drink"))}},
                    {{QStringLiteral("barcodelookup/2000000000002"), cached}},
                    QStringLiteral("Oat drink"),
                    QString(),
                    {off("2000000000002"), feed("2000000000002")},
                    {{QStringLiteral("barcodelookup/2000000000002"), QStringLiteral("Oat drink")}},
                    {QStringLiteral("barcodelookup/2000000000002")}};
        c.failReads = true;
        cases << c;
    }
    cases << ChainCase{
        "second service: a name is used and shared",
        QStringLiteral("3000000000001"),
        {{feed("3000000000001"), ok(feedName("Crispbread"))}},
        {},
        QStringLiteral("Crispbread"),
        QString(),
        {off("3000000000001"), feed("3000000000001")},
        {{QStringLiteral("barcodelookup/3000000000001"), QStringLiteral("Crispbread")}},
        {QStringLiteral("barcodelookup/3000000000001")}};
    // Both spellings of "unknown", an empty or non-text name, a missing attributes object and a
    // 500 status all send the chain on to the third service. The 500 body's name is ignored.
    const QList<QPair<std::string, ServiceDouble::Reply>> feedMisses{
        {"\"UNKNOWN\"", ok(feedName("UNKNOWN"))},
        {"\"Unknown\"", ok(feedName("Unknown"))},
        {"an empty name", ok(feedName(""))},
        {"no attributes", ok(R"({"product":{"name":"x"}})")},
        {"a name that is not text", ok(R"({"product":{"attributes":{"product":12}}})")},
        {"status 500", status(500, feedName("Wrong"))},
    };
    for (const auto& [what, reply] : feedMisses) {
        cases << ChainCase{
            "second service: " + what + " goes on to the third service",
            QStringLiteral("3000000000002"),
            {{feed("3000000000002"), reply}, {upc("3000000000002"), ok(upcTitle("Tomato soup"))}},
            {},
            QStringLiteral("Tomato soup"),
            QString(),
            {off("3000000000002"), feed("3000000000002"), upc("3000000000002")},
            {{QStringLiteral("barcodelookup/3000000000002"), QStringLiteral("Tomato soup")}},
            {QStringLiteral("barcodelookup/3000000000002")}};
    }
    // A rate-limit or server error from the third service ends the chain with neither name nor
    // quantity. This holds even for a 12-digit code, which would otherwise restart.
    for (const int failing : {429, 500}) {
        cases << ChainCase{"third service: status " + std::to_string(failing) +
                               " ends the chain without the longer forms",
                           QStringLiteral("400000000001"),
                           {{upc("400000000001"), status(failing, upcTitle("Wrong"))}},
                           {},
                           std::nullopt,
                           std::nullopt,
                           {off("400000000001"), feed("400000000001"), upc("400000000001")},
                           {},
                           {QStringLiteral("barcodelookup/400000000001")}};
    }
    // The restart asks the database for the 13-digit form and finds the name there. That is why
    // only the original code's cache node was read and nothing is written.
    cases << ChainCase{
        "third service: no items for a 12-digit code restarts with \"0\" + code",
        QStringLiteral("400000000002"),
        {{upc("400000000002"), ok(noItems)},
         {off("0400000000002"), ok(R"({"product":{"product_name":"Tea","quantity":"20 bags"}})")}},
        {},
        QStringLiteral("Tea"),
        QStringLiteral("20 bags"),
        {off("400000000002"), feed("400000000002"), upc("400000000002"), off("0400000000002")},
        {},
        {QStringLiteral("barcodelookup/400000000002")}};
    // With a 13-digit code there is no longer form to try, so each of these misses ends with
    // neither name nor quantity.
    const QList<QPair<std::string, QByteArray>> upcMisses{
        {"\"unknown\"", upcTitle("unknown")},
        {"an empty title", upcTitle("")},
        {"an item that is not an object", R"({"items":["Tea"]})"},
        {"no JSON", "oops"},
    };
    for (const auto& [what, body] : upcMisses) {
        cases << ChainCase{"third service: " + what + " with no longer form reports not found",
                           QStringLiteral("5000000000001"),
                           {{upc("5000000000001"), ok(body)}},
                           {},
                           std::nullopt,
                           std::nullopt,
                           {off("5000000000001"), feed("5000000000001"), upc("5000000000001")},
                           {},
                           {QStringLiteral("barcodelookup/5000000000001")}};
    }
    // Each form goes through all three services with one cache read. The forms are the original
    // code, its 12-character expansion here, and "0" plus that expansion.
    cases << ChainCase{"an 8-character code is tried in three forms",
                       QStringLiteral("04252614"),
                       {{upc("04252614"), ok(noItems)},
                        {upc("042100005264"), ok(noItems)},
                        {upc("0042100005264"), ok(noItems)}},
                       {},
                       std::nullopt,
                       std::nullopt,
                       {off("04252614"), feed("04252614"), upc("04252614"), off("042100005264"),
                        feed("042100005264"), upc("042100005264"), off("0042100005264"),
                        feed("0042100005264"), upc("0042100005264")},
                       {},
                       {QStringLiteral("barcodelookup/04252614"),
                        QStringLiteral("barcodelookup/042100005264"),
                        QStringLiteral("barcodelookup/0042100005264")}};
    // The expanded form of this code is in the built-in table, so the restart ends with a name
    // before sending any request.
    cases << ChainCase{"the restart looks the expanded form up in the built-in table",
                       QStringLiteral("86602266"),
                       {{upc("86602266"), ok(noItems)}},
                       {},
                       QStringLiteral("The Art Of Caramel, Artisanal Carameled Popcorn"),
                       QString(),
                       {off("86602266"), feed("86602266"), upc("86602266")},
                       {},
                       {QStringLiteral("barcodelookup/86602266")}};
    // The letter makes expansion impossible, so the chain stops after the first form.
    cases << ChainCase{"an 8-character code that cannot be expanded reports not found",
                       QStringLiteral("042526X4"),
                       {{upc("042526X4"), ok(noItems)}},
                       {},
                       std::nullopt,
                       std::nullopt,
                       {off("042526X4"), feed("042526X4"), upc("042526X4")},
                       {},
                       {QStringLiteral("barcodelookup/042526X4")}};
    // A code with address and tree delimiters: percent-encoded in every address, and the
    // database is never asked, so the node planted under its path segments stays unread.
    const QByteArray encoded = "a%2Fb%3Fc%3Dd%26e%23f%20g%25";
    // The third service's name is used, but the tree is neither read nor written.
    cases << ChainCase{"a code with delimiters is encoded and never reaches the database",
                       QStringLiteral("a/b?c=d&e#f g%"),
                       {{upc(encoded), ok(upcTitle("Pasta"))}, {feed(encoded), status(404)}},
                       {{QStringLiteral("barcodelookup/a/b?c=d&e#f g%"), QStringLiteral("Wrong")}},
                       QStringLiteral("Pasta"),
                       QString(),
                       {off(encoded), feed(encoded), upc(encoded)},
                       {},
                       {}};
    return cases;
}

class LookupChainTest : public ::testing::TestWithParam<ChainCase> {
protected:
    // Qt Network needs a core application before the real client is used.
    void SetUp() override { ensureCoreApplication(); }
};

TEST_P(LookupChainTest, FollowsTheSteps) {
    const ChainCase& c = GetParam();
    VirtualScheduler scheduler;
    RecordingDatabase database(scheduler);
    for (const auto& [path, value] : c.tree) {
        database.tree.setValue(path, value);
    }
    // Passing nullopt leaves reads working for cases that do not ask for failures.
    database.tree.failReadsWith(c.failReads ? std::optional(Failure::unreachable()) : std::nullopt);
    ServiceDouble services;
    for (const auto& [target, reply] : c.served) {
        services.reply(target, reply);
    }
    ProductLookupSettings settings;
    settings.productDatabaseUrl = services.baseUrl();
    // One address has a trailing slash and one does not. Both still produce targets with a single
    // slash.
    settings.barcodeServiceUrl = services.baseUrl() + u'/';
    settings.barcodeServiceKey = serviceKey;
    settings.upcServiceUrl = services.baseUrl();
    settings.languageCode = c.language;
    QtHttpClient http(scheduler);
    BarcodeLookup lookup(http, &database, settings);

    int calls = 0;
    std::optional<QString> name;
    std::optional<QString> quantity;
    lookup.lookUpBarcode(c.code, [&](const auto& n, const auto& q) {
        ++calls;
        name = n;
        quantity = q;
    });
    // Waits for the first completion, then settles, so the exact-once check below would catch a
    // second delivery.
    ASSERT_TRUE(runUntil(scheduler, [&] { return calls > 0; }));
    settle(scheduler);

    EXPECT_EQ(calls, 1);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(quantity, c.quantity);
    // Only cases with a hang-up can see transport resends. All other cases compare the raw targets
    // exactly.
    const bool hangsUp = std::any_of(c.served.cbegin(), c.served.cend(),
                                     [](const auto& served) { return served.second.hangUp; });
    EXPECT_EQ(hangsUp ? withoutTransportResends(services.requests()) : services.requestTargets(),
              c.requests);
    for (const ServiceDouble::Request& request : services.requests()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.headers.value("user-agent"), productLookupUserAgent().toUtf8());
    }
    // Reads and written paths are compared in order, each write's stored value is checked, and no
    // case ever removes a node.
    EXPECT_EQ(database.reads, c.reads);
    QStringList writtenPaths;
    for (const auto& [path, value] : c.writes) {
        writtenPaths << path;
        EXPECT_EQ(database.tree.valueAt(path).value.toString(), value) << path.toStdString();
    }
    EXPECT_EQ(database.writes, writtenPaths);
    EXPECT_TRUE(database.removals.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Chain, LookupChainTest, ::testing::ValuesIn(chainCases()),
                         [](const ::testing::TestParamInfo<ChainCase>& param) {
                             // Cases are named by index, because titles contain characters that
                             // googletest does not allow in names.
                             return "case" + std::to_string(param.index);
                         });

TEST(LookupChain, EveryRequestWaitsAMinuteAndNamesTheApp) {
    // The completion is counted without running any scheduler, so this client fails each request
    // before lookUpBarcode returns.
    auto http = std::make_shared<OfflineHttpClient>();
    ProductLookupSettings settings{QStringLiteral("https://products.example"),
                                   QStringLiteral("https://feed.example"), serviceKey,
                                   QStringLiteral("https://upc.example/"), QStringLiteral("en")};
    // With no database, the cache step is a miss. The 5-character code has no longer form, so the
    // chain ends after three requests.
    BarcodeLookup lookup(*http, nullptr, settings);
    int calls = 0;
    std::optional<QString> name = QStringLiteral("unset");
    lookup.lookUpBarcode(QStringLiteral("12345"), [&](const auto& n, const auto&) {
        ++calls;
        name = n;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(name, std::nullopt);
    // The third service failing ends the chain.
    ASSERT_EQ(http->requests.size(), 3);
    EXPECT_EQ(http->requests[0].url.toString(),
              QStringLiteral("https://products.example/api/v2/product/12345.json"));
    EXPECT_EQ(http->requests[1].url.toString(),
              QStringLiteral(
                  "https://feed.example/feed/?v=3&keycode=0123456789ABCDEF&mode=json&find=12345"));
    EXPECT_EQ(http->requests[2].url.toString(),
              QStringLiteral("https://upc.example/prod/trial/lookup?upc=12345"));
    for (const HttpRequest& request : http->requests) {
        // Each request carries a one-minute timeout, a body cap of 2,097,152 bytes and exactly one
        // header.
        EXPECT_EQ(request.timeout, std::chrono::milliseconds(60000));
        EXPECT_EQ(request.maxBodyBytes, 2 * 1024 * 1024);
        EXPECT_EQ(request.headers,
                  (QList<QPair<QByteArray, QByteArray>>{
                      {"User-Agent", "Quorvane - iOS - version " KESTROVA_VERSION}}));
    }
}

// There is no core application and no server at the address, yet the name is set before
// lookUpBarcode returns.
TEST(LookupChain, TableHitCompletesAtOnceOnTheCallersThread) {
    VirtualScheduler scheduler;
    InMemoryDatabase database(scheduler);
    // No server at all: a table hit needs none.
    QtHttpClient http(scheduler);
    BarcodeLookup lookup(
        http, &database,
        ProductLookupSettings{
            QStringLiteral("http://127.0.0.1:9"), {}, {}, {}, QStringLiteral("en")});
    std::optional<QString> name;
    lookup.lookUpBarcode(QStringLiteral("8003490037909"),
                         [&](const auto& n, const auto&) { name = n; });
    EXPECT_EQ(name, QStringLiteral("integrale"));
}

TEST(LookupChain, EmptyAddressesSkipTheirServices) {
    ensureCoreApplication();
    VirtualScheduler scheduler;
    RecordingDatabase database(scheduler);
    database.tree.setValue(QStringLiteral("barcodelookup/123456789012"), QStringLiteral("Jam"));
    QtHttpClient http(scheduler);
    // Default settings leave every service address empty, so only the cache step runs.
    BarcodeLookup lookup(http, &database, ProductLookupSettings{});

    int calls = 0;
    std::optional<QString> name;
    lookup.lookUpBarcode(QStringLiteral("123456789012"), [&](const auto& n, const auto&) {
        ++calls;
        name = n;
    });
    ASSERT_TRUE(runUntil(scheduler, [&] { return calls > 0; }));
    EXPECT_EQ(name, QStringLiteral("Jam"));

    // Without a cache entry the chain goes through the longer form to the end.
    calls = 0;
    std::optional<QString> quantity = QStringLiteral("unset");
    lookup.lookUpBarcode(QStringLiteral("999999999999"), [&](const auto& n, const auto& q) {
        ++calls;
        name = n;
        quantity = q;
    });
    ASSERT_TRUE(runUntil(scheduler, [&] { return calls > 0; }));
    settle(scheduler);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(name, std::nullopt);
    EXPECT_EQ(quantity, std::nullopt);
    // mid(1) drops the first lookup's read. The second lookup reads the 12-digit node, misses,
    // then reads the "0"-prefixed form and misses again.
    EXPECT_EQ(database.reads.mid(1), (QStringList{QStringLiteral("barcodelookup/999999999999"),
                                                  QStringLiteral("barcodelookup/0999999999999")}));
}

TEST(LookupChain, WithoutDatabaseTheCacheStepIsAMiss) {
    ensureCoreApplication();
    VirtualScheduler scheduler;
    ServiceDouble services;
    services.reply(feed("6000000000001"), ok(feedName("Honey")));
    // Fields are, in order, database address, second service address, key, third service address
    // and language. The third service is skipped here.
    ProductLookupSettings settings{
        services.baseUrl(), services.baseUrl(), serviceKey, {}, QStringLiteral("en")};
    QtHttpClient http(scheduler);
    BarcodeLookup lookup(http, nullptr, settings);
    std::optional<QString> name;
    lookup.lookUpBarcode(QStringLiteral("6000000000001"),
                         [&](const auto& n, const auto&) { name = n; });
    ASSERT_TRUE(runUntil(scheduler, [&] { return name.has_value(); }));
    EXPECT_EQ(*name, QStringLiteral("Honey"));
}

TEST(LookupChain, ASlowServiceTimesOutAndTheChainGoesOn) {
    ensureCoreApplication();
    VirtualScheduler scheduler;
    InMemoryDatabase database(scheduler);
    database.setValue(QStringLiteral("barcodelookup/7000000000001"), QStringLiteral("Cached"));
    ServiceDouble services;
    services.reply(
        off("7000000000001"),
        ServiceDouble::Reply{200, R"({"product":{"product_name":"Late"}})", 5000, false});
    ProductLookupSettings settings{services.baseUrl(), {}, {}, {}, QStringLiteral("en")};
    QtHttpClient http(scheduler);
    BarcodeLookup lookup(http, &database, settings);
    std::optional<QString> name;
    lookup.lookUpBarcode(QStringLiteral("7000000000001"),
                         [&](const auto& n, const auto&) { name = n; });
    ASSERT_TRUE(runUntil(scheduler, [&] { return !services.requests().isEmpty(); }));
    // The minute passes on the app's clock; the answer would only come seconds later.
    scheduler.advance(Delays::productLookupTimeout);
    ASSERT_TRUE(runUntil(scheduler, [&] { return name.has_value(); }));
    EXPECT_EQ(*name, QStringLiteral("Cached"));
    EXPECT_EQ(services.requestTargets(), QList<QByteArray>{off("7000000000001")});
}

// A name of 10,000 characters, each an "e" with a combining accent (two code units).
const QString longName = QStringLiteral("e\u0301").repeated(10000);
// The cut keeps 500 whole "e"-plus-accent pairs, so no accent is left without its letter.
const QString longNameCut = QStringLiteral("e\u0301").repeated(500);

TEST(LookupChain, LongNamesAreCutBetweenCharacters) {
    ensureCoreApplication();
    const QByteArray json = longName.toUtf8();
    struct Source {
        const char* title;
        QList<QPair<QByteArray, ServiceDouble::Reply>> served;
        QList<QPair<QString, QVariant>> tree;
        bool remembered;
    };
    // Each source gives the same long name. Only the names from the second and third services are
    // written to the cache, and they are written cut.
    const Source sources[] = {
        {"product database",
         {{off("8000000000001"),
           ok(R"({"product":{"product_name":")" + json + R"(","quantity":")" + json + R"("}})")}},
         {},
         false},
        {"shared cache", {}, {{QStringLiteral("barcodelookup/8000000000001"), longName}}, false},
        {"second service", {{feed("8000000000001"), ok(feedName(json))}}, {}, true},
        {"third service", {{upc("8000000000001"), ok(upcTitle(json))}}, {}, true},
    };
    for (const Source& source : sources) {
        SCOPED_TRACE(source.title);
        VirtualScheduler scheduler;
        RecordingDatabase database(scheduler);
        for (const auto& [path, value] : source.tree) {
            database.tree.setValue(path, value);
        }
        ServiceDouble services;
        for (const auto& [target, reply] : source.served) {
            services.reply(target, reply);
        }
        ProductLookupSettings settings{services.baseUrl(), services.baseUrl(), serviceKey,
                                       services.baseUrl(), QStringLiteral("en")};
        QtHttpClient http(scheduler);
        BarcodeLookup lookup(http, &database, settings);
        std::optional<QString> name;
        std::optional<QString> quantity;
        lookup.lookUpBarcode(QStringLiteral("8000000000001"), [&](const auto& n, const auto& q) {
            name = n;
            quantity = q;
        });
        ASSERT_TRUE(runUntil(scheduler, [&] { return name.has_value(); }));
        EXPECT_EQ(*name, longNameCut);
        EXPECT_EQ(characterCount(*name), productTextMaxCharacters);
        // Only the product database gives a quantity, and it is cut the same way as the name.
        if (std::string(source.title) == "product database") {
            EXPECT_EQ(quantity, longNameCut);
        }
        if (source.remembered) {
            EXPECT_EQ(database.tree.valueAt(QStringLiteral("barcodelookup/8000000000001")).value,
                      longNameCut);
        }
    }
}

TEST(LookupChain, LongGuessesAreCutBetweenCharacters) {
    VirtualScheduler scheduler;
    InMemoryDatabase database(scheduler);
    // Guesses are read from a separate barcodeguess node and are limited just like names.
    database.setValue(QStringLiteral("barcodeguess/8000000000002"), longName);
    OfflineHttpClient http;
    BarcodeLookup lookup(http, &database, ProductLookupSettings{});
    std::optional<QString> guess;
    lookup.lookUpBarcodeGuess(QStringLiteral("8000000000002"),
                              [&](const auto& g, const auto&) { guess = g; });
    // The tree read completes through the scheduler, so the guess arrives only once it has run.
    scheduler.runUntilIdle();
    EXPECT_EQ(guess, longNameCut);
}
} // namespace
