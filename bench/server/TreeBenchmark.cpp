// Micro-benchmarks of the server's hot paths: fan-out of one write, rules on a record, values.
#include "rules/RulesTable.h"
#include "tree/EventHub.h"
#include "tree/JsonTree.h"
#include "tree/PendingTreeView.h"

#include <benchmark/benchmark.h>

namespace kestrova::server {
namespace {

// Counts the events it is sent and drops them, so a publish costs only the hub's own work and one
// increment per delivery.
class CountingSink : public EventSink {
public:
    void sendEvent(EventChunk) override { ++events; }
    void endStream(bool) override {}
    void close() override {}
    std::size_t events = 0;
};

// All N sinks watch the one node lists/fan, and the timed loop publishes a single Put to it. Items
// processed is iterations × N, so the report gives a rate per watcher reached as N goes from 1 to
// 10,000.
void publishToWatchers(benchmark::State& state) {
    EventHub hub;
    std::vector<std::shared_ptr<CountingSink>> sinks;
    for (int i = 0; i < state.range(0); ++i) {
        sinks.push_back(std::make_shared<CountingSink>());
        hub.add({"lists", "fan"}, "uid", sinks.back());
    }
    const TreeWrite write{
        WriteKind::Put, {"lists", "fan"}, {{{"lists", "fan"}, Json{{"t", 1}}}}, {}};
    for (auto _ : state) {
        hub.publish(write);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(publishToWatchers)->Arg(1)->Arg(1000)->Arg(10000);

// Here 10,000 sinks each watch a node of their own, backups/uI/timestamp, and the write touches
// only u5000. The timing is per publish and shows the cost of finding one node's watchers among
// many.
void publishAmongManyNodes(benchmark::State& state) {
    EventHub hub;
    std::vector<std::shared_ptr<CountingSink>> sinks;
    for (int i = 0; i < 10000; ++i) {
        sinks.push_back(std::make_shared<CountingSink>());
        hub.add({"backups", "u" + std::to_string(i), "timestamp"}, "u", sinks.back());
    }
    const TreeWrite write{WriteKind::Put,
                          {"backups", "u5000", "timestamp"},
                          {{{"backups", "u5000", "timestamp"}, 1702474839}},
                          {}};
    for (auto _ : state) {
        hub.publish(write);
    }
}
BENCHMARK(publishAmongManyNodes);

class NoAccounts : public AccountDirectory {
public:
    bool hasEmail(const std::string&, std::string_view) const override { return true; }
    bool exists(const std::string&) const override { return true; }
};

// The tree holds approved connection records A→B, C→A and B→A before the loop. Each iteration
// judges one write by user A that sets connections/C/B, with a user_to_mail field, against that
// tree.
void judgeConnectionRecord(benchmark::State& state) {
    NoAccounts accounts;
    RulesTable rules(accounts);
    JsonTree tree;
    tree.set({"connections", "A", "B"}, Json{{"status", "approved"}, {"user_to", "B"}});
    tree.set({"connections", "C", "A"}, Json{{"status", "approved"}, {"user_to", "A"}});
    tree.set({"connections", "B", "A"}, Json{{"status", "approved"}, {"user_to", "A"}});
    const std::vector<PathSet> sets = {
        {{"connections", "C", "B"},
         Json{{"status", "approved"}, {"user_to", "B"}, {"user_to_mail", "b@x"}}}};
    for (auto _ : state) {
        // DoNotOptimize keeps the verdict from being discarded, so the call cannot be optimised
        // away.
        benchmark::DoNotOptimize(rules.canWrite({"A"}, sets, tree));
    }
}
BENCHMARK(judgeConnectionRecord);

// One PATCH of N keys, each a node of its own rule (a product name per code), judged as the
// commit queue judges it: the time per key stays flat as N grows.
void judgePatchOfManyKeys(benchmark::State& state) {
    NoAccounts accounts;
    RulesTable rules(accounts);
    JsonTree tree;
    std::vector<PathSet> sets;
    for (int i = 0; i < state.range(0); ++i) {
        // Keys are consecutive codes from 4006381333931. With N = 100 they run up to
        // 4006381334030, each with the value "Pencil".
        sets.push_back({{"barcodelookup", std::to_string(4006381333931 + i)}, Json("Pencil")});
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(rules.canWrite({"A"}, sets, tree));
    }
    // Items are counted per key, so the reported rate shows the time per key rather than per
    // PATCH.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(judgePatchOfManyKeys)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same PATCH of 1,000 keys into connection records, in a batch whose earlier writes are
// still pending: every record is judged on the tree as those writes leave it.
void judgePatchInABusyBatch(benchmark::State& state) {
    NoAccounts accounts;
    RulesTable rules(accounts);
    JsonTree tree;
    // Writes added to the view are layered over an empty JsonTree. Arg(0) gives the baseline, and
    // Arg(10000) makes canWrite judge while 10,000 backups/uI/stores writes are pending.
    PendingTreeView pending(tree);
    for (int i = 0; i < state.range(0); ++i) {
        pending.add({"backups", "u" + std::to_string(i), "stores"}, Json("Market"));
    }
    std::vector<PathSet> sets;
    // 1,000 records connections/A/u0 to u999, each with status "requested" and user_to naming the
    // other user.
    for (int i = 0; i < 1000; ++i) {
        const std::string other = "u" + std::to_string(i);
        sets.push_back(
            {{"connections", "A", other}, Json{{"status", "requested"}, {"user_to", other}}});
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(rules.canWrite({"A"}, sets, pending));
    }
}
BENCHMARK(judgePatchInABusyBatch)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);

void normalizeMessage(benchmark::State& state) {
    const std::string body =
        R"({"message":"ShoppingItems+Milk;Market;1;null;Dairy\nBread;Bakery;2;;","timestamp":1702474839123,"type":"SHOPPINGLISTMODIF","user_from":"kmvLC2i3Nt9aqhPRIw2hy7foAlTA"})";
    for (auto _ : state) {
        // Parsing is inside the loop, so each iteration times parseJsonBody and normalizeValue
        // together, at path messages/u/k.
        benchmark::DoNotOptimize(normalizeValue(parseJsonBody(body), {"messages", "u", "k"}));
    }
}
BENCHMARK(normalizeMessage);

} // namespace
} // namespace kestrova::server

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
