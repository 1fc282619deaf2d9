// A change of one item reaching a tab's grouped list of 10,000 shopping rows in 9 groups, two
// ways: item by item (the store's `ItemChanges` between the two tables, applied to the rows it
// names) beside the baseline of grouping the whole table again and handing the grouping to the
// same model (what every change cost before the list followed the store item by item; then it
// also went to the background queue and back).
// Run: bench_grouped_list --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "lists/GroupedListModel.h"
#include "shopping/ShoppingRows.h"
#include "store/ItemChanges.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <random>

namespace {
struct ShoppingTable {
    Table rows;
    QStringList ids;
};

ShoppingTable makeTable(int count) {
    // No section, and sections written as the add writes them ("null;" and the name).
    QStringList sections{QString()};
    for (int section = 1; section < 9; ++section) {
        sections.append(QStringLiteral("null;Section %1").arg(section));
    }
    std::mt19937 random(42);
    ShoppingTable table;
    for (int i = 0; i < count; ++i) {
        table.rows.append({QStringLiteral("Item %1").arg(i), QString(),
                           i % 3 == 0 ? QStringLiteral("2") : QString(),
                           sections.at(int(random() % sections.size()))});
        table.ids.append(QStringLiteral("id%1").arg(i));
    }
    return table;
}

std::optional<GroupedItem> shownItem(const Row& row, const QString& id) {
    return GroupedItem{id,
                       ShoppingRows::section(row),
                       {ShoppingRows::displayName(row), ShoppingRows::store(row),
                        ShoppingRows::imageUrl(row).value_or(QString()),
                        ShoppingRows::cell(row, 0)}};
}

// The whole table grouped, as the tab groups it.
QList<GroupedItem> groupWhole(const ShoppingTable& table) {
    QHash<QString, int> rowOf;
    for (int row = 0; row < table.ids.size(); ++row) {
        rowOf.insert(table.ids.at(row), row);
    }
    QList<GroupedItem> items;
    for (const MyGroup& group : ShoppingGrouping::group(table.rows, false, QString(), table.ids)) {
        for (const ShoppingItem& item : group.items) {
            const int row = rowOf.value(item.id);
            items.append(*shownItem(table.rows.at(row), item.id));
            items.last().row = row;
        }
    }
    return items;
}

// The two tables a benchmark alternates between.
enum class Change { OneAddedOrRemoved, OneEdited };
std::pair<ShoppingTable, ShoppingTable> tables(int count, Change change) {
    const ShoppingTable full = makeTable(count);
    ShoppingTable other = full;
    if (change == Change::OneAddedOrRemoved) {
        other.rows.removeAt(count / 2);
        other.ids.removeAt(count / 2);
    } else {
        other.rows[count / 2][2] = QStringLiteral("3 l");
    }
    return {full, other};
}

void BM_WholeGrouping(benchmark::State& state) {
    const auto [a, b] = tables(int(state.range(0)), Change(state.range(1)));
    GroupedListModel model({"display", "store", "imageUrl", "product"});
    model.replace(groupWhole(a));
    bool atA = true;
    for (auto _ : state) {
        atA = !atA;
        model.replace(groupWhole(atA ? a : b));
    }
}

void BM_ItemByItem(benchmark::State& state) {
    const auto [a, b] = tables(int(state.range(0)), Change(state.range(1)));
    GroupedListModel model({"display", "store", "imageUrl", "product"});
    model.replace(groupWhole(a));
    bool atA = true;
    for (auto _ : state) {
        const ShoppingTable& from = atA ? a : b;
        atA = !atA;
        const ShoppingTable& to = atA ? a : b;
        const ItemChanges changes = ItemChanges::between(from.rows, from.ids, to.rows, to.ids);
        auto itemAt = [&to](int row) {
            std::optional<GroupedItem> item = shownItem(to.rows.at(row), to.ids.at(row));
            item->row = row;
            return item;
        };
        if (!model.apply(changes, itemAt)) {
            state.SkipWithError("the change was not applied item by item");
            return;
        }
    }
}

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "bench_grouped_list";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}
} // namespace

// Arguments: rows, and the change (0: one item added or removed, 1: one item edited).
BENCHMARK(BM_WholeGrouping)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ItemByItem)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    application();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
