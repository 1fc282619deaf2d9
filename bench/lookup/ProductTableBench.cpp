// The built-in product table: its one-time load and a lookup, each against the bare work
// underneath. Load: reading the resource and building the table, against only reading the
// resource. Lookup: builtInProductName, against one probe of a plain QHash of the same entries.
// Run: build/bin/bench_lookup --benchmark_min_time=1

#include "lookup/BuiltInProductTable.h"

#include <QFile>

#include <benchmark/benchmark.h>

namespace {
QByteArray resourceBytes() {
    QFile file(QStringLiteral(":/products/products.tsv"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

void BM_ReadResourceOnly(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(resourceBytes());
    }
}
BENCHMARK(BM_ReadResourceOnly)->Unit(benchmark::kMicrosecond);

void BM_LoadTable(benchmark::State& state) {
    for (auto _ : state) {
        const QHash<QString, QString> table = parseProductTable(resourceBytes());
        benchmark::DoNotOptimize(table.size());
    }
}
BENCHMARK(BM_LoadTable)->Unit(benchmark::kMicrosecond);

void BM_PlainHashProbe(benchmark::State& state) {
    const QHash<QString, QString> table = parseProductTable(resourceBytes());
    const QStringList codes = table.keys();
    qsizetype i = 0;
    for (auto _ : state) {
        const auto it = table.constFind(codes[i]);
        benchmark::DoNotOptimize(it);
        i = (i + 1) % codes.size();
    }
}
BENCHMARK(BM_PlainHashProbe);

void BM_BuiltInProductNameHit(benchmark::State& state) {
    const QStringList codes = parseProductTable(resourceBytes()).keys();
    builtInProductName(codes.first()); // loads the table
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(builtInProductName(codes[i]));
        i = (i + 1) % codes.size();
    }
}
BENCHMARK(BM_BuiltInProductNameHit);

void BM_BuiltInProductNameMiss(benchmark::State& state) {
    const QString code = QStringLiteral("0000000000000");
    builtInProductName(code);
    for (auto _ : state) {
        benchmark::DoNotOptimize(builtInProductName(code));
    }
}
BENCHMARK(BM_BuiltInProductNameMiss);
} // namespace

BENCHMARK_MAIN();
