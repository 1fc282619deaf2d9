// Grouping 10,000 shopping rows and filtering 5,000 suggestions, each beside its plain baseline:
// - grouping against a plain copy of the same rows into a map of vectors by section cell;
// - filtering against a lowercase-prefix scan over a copy lowercased in advance.
// Run: bench_shopping --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "lists/SuggestionFilter.h"
#include "shopping/ShoppingRows.h"

#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <vector>

namespace {
// The names mix case and include a non-ASCII umlaut. Only "Tomatoes" and "tofu" start with "to"
// once lowercased, so they are what the filter baselines find.
const QStringList words{
    QStringLiteral("Milk"),    QStringLiteral("Bread"),  QStringLiteral("Tomatoes"),
    QStringLiteral("tofu"),    QStringLiteral("Apples"), QStringLiteral("Äpfel"),
    QStringLiteral("Cheese"),  QStringLiteral("Coffee"), QStringLiteral("Pasta"),
    QStringLiteral("Rice"),    QStringLiteral("Eggs"),   QStringLiteral("Butter"),
    QStringLiteral("Yoghurt"), QStringLiteral("Salt"),   QStringLiteral("Olive oil")};
// Index 0 is an empty cell. "null;Bakery" and "null;bakery" differ only in case, and ";Fruit" has
// an empty first part.
const QStringList sections{QString(),
                           QStringLiteral("null;Bakery"),
                           QStringLiteral("null;Dairy"),
                           QStringLiteral(";Fruit"),
                           QStringLiteral("null;Vegetables"),
                           QStringLiteral("null;Drinks"),
                           QStringLiteral("null;Frozen"),
                           QStringLiteral("null;Épicerie"),
                           QStringLiteral("null;bakery")};
// Includes an empty store and names that differ in case, so the store-filtered grouping sees
// varied store cells.
const QStringList stores{QString(), QStringLiteral("Aldi"), QStringLiteral("Lidl"),
                         QStringLiteral("ALDI Süd"), QStringLiteral("Rewe")};

// The fixed seed 42 gives identical rows on every run and for every grouping benchmark.
Table makeRows(int count) {
    std::mt19937 random(42);
    Table rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        // A braced initializer list evaluates left to right, so the three random() calls always
        // pick name, store and section in that order. The "2" quantity goes to rows 0, 3, 6 and so
        // on; appending i keeps every name unique.
        rows.append({words.at(int(random() % words.size())) + QString::number(i),
                     stores.at(int(random() % stores.size())),
                     (i % 3 == 0) ? QStringLiteral("2") : QString(),
                     sections.at(int(random() % sections.size()))});
    }
    return rows;
}

QStringList makeSuggestions(int count) {
    QStringList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Words cycle with i, so i = 17 gives "Tomatoes 17"; of 5000 entries, 334 are Tomatoes and
        // 334 are tofu, 668 lowercase "to" matches.
        out.append(words.at(i % words.size()) + u' ' + QString::number(i));
    }
    return out;
}

void BM_GroupRows(benchmark::State& state) {
    // Rows are built before the timed loop, so only group() is measured.
    const Table rows = makeRows(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ShoppingGrouping::group(rows, false, QString()));
    }
}

void BM_GroupRowsStoreFilter(benchmark::State& state) {
    const Table rows = makeRows(int(state.range(0)));
    for (auto _ : state) {
        // Same rows as BM_GroupRows, with the boolean set and the text "al", to compare against
        // the unfiltered run.
        benchmark::DoNotOptimize(ShoppingGrouping::group(rows, true, QStringLiteral("al")));
    }
}

// Baseline: copy each row into a map of vectors keyed by its raw section cell.
void BM_GroupBaselineCopyIntoMap(benchmark::State& state) {
    const Table rows = makeRows(int(state.range(0)));
    for (auto _ : state) {
        // The map is rebuilt on every iteration, so its allocations and row copies are timed.
        std::map<QString, std::vector<Row>> groups;
        for (const Row& row : rows) {
            // Keys are the raw section cells, so case variants and the empty cell form separate
            // groups.
            groups[row.value(3)].push_back(row);
        }
        benchmark::DoNotOptimize(groups);
    }
}

void BM_FilterSuggestions(benchmark::State& state) {
    const QStringList suggestions = makeSuggestions(int(state.range(0)));
    for (auto _ : state) {
        // The prefix is mixed case, unlike the baseline's "to", so any case handling the filter
        // does is part of the timing.
        benchmark::DoNotOptimize(SuggestionFilter::matching(suggestions, QStringLiteral("To")));
    }
}

// Baseline: a prefix scan over a copy lowercased in advance (outside the timing).
void BM_FilterBaselinePreLowercased(benchmark::State& state) {
    const QStringList suggestions = makeSuggestions(int(state.range(0)));
    // Lowercasing happens before the timed loop, so the baseline measures only the prefix scan.
    QStringList lowered;
    for (const QString& s : suggestions) {
        lowered.append(s.toLower());
    }
    const QString prefix = QStringLiteral("to");
    for (auto _ : state) {
        QStringList matches;
        // The same index walks both lists, so matches keep the original spelling, not the
        // lowercased copy.
        for (qsizetype i = 0; i < lowered.size(); ++i) {
            if (lowered.at(i).startsWith(prefix)) {
                matches.append(suggestions.at(i));
            }
        }
        benchmark::DoNotOptimize(matches);
    }
}
} // namespace

// Grouping runs use 10,000 rows and filtering runs use 5,000 suggestions, all reported in
// microseconds.
BENCHMARK(BM_GroupRows)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GroupRowsStoreFilter)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GroupBaselineCopyIntoMap)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilterSuggestions)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilterBaselinePreLowercased)->Arg(5000)->Unit(benchmark::kMicrosecond);
// Supplies main, which parses benchmark flags such as those in the run line.
BENCHMARK_MAIN();
