// Save and load of a large store against the bare file work underneath.
//
// Encode+write is compared with atomically writing the same bytes. Read+decode is compared with
// two floors: reading the same bytes, and reading them and splitting them into the same QString
// cells with no further rules (lines at each line feed, cells at each ";"), the least work any
// decoder of this format has to do. Run: build/bin/bench_store --benchmark_min_time=1

#include "platform/Documents.h"
#include "platform/Localizer.h"
#include "platform/Settings.h"
#include "store/LocalFiles.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
MealPlanSnapshot bigStore() {
    MealPlanSnapshot s;
    for (int i = 0; i < 10000; ++i) {
        s.shoppingList.append({QStringLiteral("Item %1").arg(i),
                               i % 3 ? QStringLiteral("Aldi") : QString(),
                               QStringLiteral("%1 pcs").arg(i % 7),
                               i % 2 ? QStringLiteral("null;Dairy") : QString()});
    }
    for (int i = 0; i < 30; ++i) {
        s.oldShoppingList.append(
            {QStringLiteral("Old %1").arg(i), QString(), QString(), QString()});
    }
    for (int i = 0; i < 2000; ++i) {
        s.fridgeList.append(
            {QStringLiteral("Home %1").arg(i), QStringLiteral("2"), QStringLiteral("Fridge")});
    }
    for (int i = 0; i < 5000; ++i) {
        s.shoppingSuggestions.append(QStringLiteral("Suggestion %1").arg(i));
    }
    s.stores = {QStringLiteral("Aldi"), QStringLiteral("Lidl")};
    s.shoppingSections = {QStringLiteral("[none]"), QStringLiteral("Dairy")};
    s.fridgeSections = {QStringLiteral("[none]"), QStringLiteral("Fridge")};
    for (int i = 0; i < 500; ++i) {
        s.sectionMapping.insert(QStringLiteral("item %1").arg(i), QStringLiteral("Dairy"));
    }
    return s;
}

struct Setup {
    QTemporaryDir dir;
    Documents documents{dir.filePath(QStringLiteral("Documents"))};
    Settings settings{dir.filePath(QStringLiteral("settings.ini"))};
    Localizer localizer{QStringLiteral(":/i18n"), {QStringLiteral("en")}};
    LocalFiles files{documents, settings, localizer,
                     LocaleInfo::fromIdentifier(QStringLiteral("en"))};
    MealPlanSnapshot store = bigStore();
    QList<QByteArray> encoded;

    Setup() {
        for (int f = 0; f < LocalFiles::FileCount; ++f) {
            encoded.append(files.encode(store, LocalFiles::File(f)).toUtf8());
        }
        files.writeAll(store, StateStamp{1, 0});
    }
};

Setup& setup() {
    static Setup instance;
    return instance;
}

void EncodeAndWriteAllFiles(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        MealPlanSnapshot copy = s.store;
        benchmark::DoNotOptimize(s.files.writeAll(copy, StateStamp{1, 0}));
    }
}

void WriteSameBytesAtomically(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        for (int f = 0; f < LocalFiles::FileCount; ++f) {
            benchmark::DoNotOptimize(
                s.documents.writeBytes(LocalFiles::fileName(LocalFiles::File(f)), s.encoded.at(f)));
        }
        s.settings.setValue(LocalFiles::timestampKey, 1);
    }
}

void ReadAndDecodeAllFiles(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.files.readAll(1));
    }
}

// Every file read, decoded from UTF-8 and cut into rows of QString cells: what the decoder does
// without its rules (trimming, escapes, fill rules, limits, filters, maps, section defaults).
void SplitSameBytesIntoCells(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        for (int f = 0; f < LocalFiles::FileCount; ++f) {
            const auto bytes = s.documents.readBytes(LocalFiles::fileName(LocalFiles::File(f)));
            const QString text = QString::fromUtf8(*bytes);
            QList<QStringList> rows;
            for (const QStringView line : QStringView(text).tokenize(u'\n')) {
                QStringList cells;
                for (const QStringView cell : line.tokenize(u';')) {
                    cells.append(cell.toString());
                }
                rows.append(std::move(cells));
            }
            benchmark::DoNotOptimize(rows);
        }
    }
}

void ReadSameBytes(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        for (int f = 0; f < LocalFiles::FileCount; ++f) {
            benchmark::DoNotOptimize(
                s.documents.readBytes(LocalFiles::fileName(LocalFiles::File(f))));
        }
    }
}
} // namespace

BENCHMARK(EncodeAndWriteAllFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteSameBytesAtomically)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAndDecodeAllFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(SplitSameBytesIntoCells)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadSameBytes)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
