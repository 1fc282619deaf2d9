// Handing a new grouping of 10,000 rows to the list model, which runs on the main thread, beside
// the baseline of what the tabs did before: building the whole display copy as a list of variant
// maps, one per row, which the view then rebuilt every delegate from.
// Run: bench_lists --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "lists/KeyedListModel.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {
const QStringList fields{QStringLiteral("section"), QStringLiteral("display"),
                         QStringLiteral("store"),   QStringLiteral("imageUrl"),
                         QStringLiteral("product"), QStringLiteral("itemId")};

// `count` rows in 10 sections, in section order.
QList<KeyedListModel::Row> makeRows(int count) {
    QList<KeyedListModel::Row> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("Item %1").arg(i);
        rows.append({QStringLiteral("Section %1").arg(i * 10 / count), name,
                     i % 2 ? QStringLiteral("Aldi") : QString(), QString(), name,
                     QStringLiteral("id%1").arg(i)});
    }
    return rows;
}

// Baseline: the display copy as variant maps, built anew for every change.
void BM_BuildVariantCopy(benchmark::State& state) {
    const auto rows = makeRows(int(state.range(0)));
    for (auto _ : state) {
        QVariantList copy;
        copy.reserve(rows.size());
        for (const KeyedListModel::Row& row : rows) {
            QVariantMap entry;
            for (int f = 0; f < fields.size(); ++f) {
                entry.insert(fields.at(f), row.at(f));
            }
            copy.append(entry);
        }
        benchmark::DoNotOptimize(copy);
    }
}

// The same grouping again: nothing changes.
void BM_ReplaceUnchanged(benchmark::State& state) {
    const auto rows = makeRows(int(state.range(0)));
    KeyedListModel model(fields);
    model.replace(rows);
    for (auto _ : state) {
        model.replace(rows);
    }
}

// One row added and one removed, alternately: what an add or a check-off does.
void BM_ReplaceOneRowChanged(benchmark::State& state) {
    const auto rows = makeRows(int(state.range(0)));
    auto fewer = rows;
    fewer.removeAt(fewer.size() / 2);
    KeyedListModel model(fields);
    model.replace(rows);
    bool full = true;
    for (auto _ : state) {
        full = !full;
        model.replace(full ? rows : fewer);
    }
}

// One item edited and back (its quantity): the same item, its row changed in place.
void BM_ReplaceOneItemEdited(benchmark::State& state) {
    const auto rows = makeRows(int(state.range(0)));
    auto edited = rows;
    edited[edited.size() / 2][1] += QStringLiteral(" (2 l)");
    KeyedListModel model(fields);
    model.replace(rows);
    bool first = true;
    for (auto _ : state) {
        first = !first;
        model.replace(first ? rows : edited);
    }
}

// One section of a tenth of the rows moved from the end to the front (a section renamed so that
// it sorts first): the rows move, none is rebuilt.
void BM_ReplaceSectionMoved(benchmark::State& state) {
    const auto rows = makeRows(int(state.range(0)));
    auto moved = rows;
    std::rotate(moved.begin(), moved.end() - moved.size() / 10, moved.end());
    KeyedListModel model(fields);
    model.replace(rows);
    bool first = true;
    for (auto _ : state) {
        first = !first;
        model.replace(first ? rows : moved);
    }
}

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "bench_lists";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}
} // namespace

BENCHMARK(BM_BuildVariantCopy)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplaceUnchanged)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplaceOneRowChanged)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplaceOneItemEdited)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplaceSectionMoved)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    application();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
