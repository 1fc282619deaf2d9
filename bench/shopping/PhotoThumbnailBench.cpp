// The thumbnails of 200 shopping rows whose photos are 12-megapixel JPEGs in local files, shown
// through the path the app uses (`ShoppingThumbnailProvider`: decoding on its worker threads,
// straight at the 60 × 60 pixels a row shows), against the baseline of decoding the same files at
// full size through the same provider. The thumbnails are shown three ways:
// - Uncached: the provider without its thumbnail folder, every photo decoded for its row;
// - FirstShow: the first time the photos are shown, decoded and written to an empty folder;
// - Cached: every later time, read from that folder.
//
// Each run measures, from the moment the rows ask for their photos:
// - first_screen_ms: until the first 10 rows (one screenful) have theirs;
// - all_ms: until all 200 have;
// - peak_mb: the process's resident high-water mark during the run (reset before it, so the runs
//   do not mix), and rss_before_mb, the resident size before it;
// - main_cpu_ms: CPU time of the main (UI) thread during the run, beside process_cpu_ms; and
//   longest_gap_ms, the longest time the main thread's event loop went without turning (a timer
//   ticks on it every frame, 16 ms, throughout) — decoding never runs on it.
// The baseline keeps the pictures of one screenful only, as a scrolling list does; keeping all 200
// at full size would need 9.6 GB.
//
// The photos are drawn at start: sky and ground gradients, soft blobs of colour and sensor-like
// noise, encoded by the app's own encoder (JPEG quality 90, about 2.7 MB each): 10 distinct
// pictures, each in 20 files. The files are written into a temporary folder and removed at the end.
//
// Run: bench_photos --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
// (all variants in one process, one after the other; about a minute on two idle cores).

#include "shopping/PhotoCodec.h"
#include "shopping/ThumbnailCache.h"
#include "shopping/qml/ShoppingThumbnailProvider.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <deque>
#include <functional>
#include <memory>
#include <random>

namespace {
constexpr int rowCount = 200;
constexpr int screenful = 10;
constexpr int distinctPictures = 10;
const QSize photoSize(4000, 3000);
const QSize thumbnailSize(60, 60);

QStringList photoFiles;
// The thumbnail folder of the Cached runs, filled before them.
QString filledCache;

QImage drawPhoto(unsigned seed) {
    std::mt19937 random(seed);
    QImage picture(photoSize, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient land(0, 0, 0, photoSize.height());
    const double horizon = 0.4 + double(random() % 30) / 100;
    land.setColorAt(0, QColor(70 + int(random() % 60), 120 + int(random() % 60), 200));
    land.setColorAt(horizon, QColor(205, 212, 220));
    land.setColorAt(horizon + 0.01, QColor(80 + int(random() % 40), 100 + int(random() % 40), 50));
    land.setColorAt(1, QColor(35, 55, 28));
    painter.fillRect(picture.rect(), land);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 60; ++i) {
        const QPointF centre(random() % photoSize.width(), random() % photoSize.height());
        const double radius = 80 + random() % 600;
        QRadialGradient blob(centre, radius);
        QColor colour(int(random() % 256), int(random() % 256), int(random() % 256));
        blob.setColorAt(0, colour);
        colour.setAlpha(0);
        blob.setColorAt(1, colour);
        painter.setBrush(blob);
        painter.drawEllipse(centre, radius, radius);
    }
    painter.end();
    // Sensor noise: what makes a photo's JPEG as large, and as slow to decode, as a camera's.
    uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int noise = int(state & 15) - 8;
            const QRgb pixel = line[x];
            line[x] =
                qRgb(qBound(0, qRed(pixel) + noise, 255), qBound(0, qGreen(pixel) + noise, 255),
                     qBound(0, qBlue(pixel) + noise, 255));
        }
    }
    return picture;
}

QStringList writePhotos(const QString& folder) {
    QStringList files;
    for (int picture = 0; picture < distinctPictures; ++picture) {
        const std::optional<QByteArray> jpeg = PhotoCodec::encodeJpeg(drawPhoto(unsigned(picture)));
        if (!jpeg) {
            qFatal("The photo cannot be encoded");
        }
        for (int copy = picture; copy < rowCount; copy += distinctPictures) {
            const QString path = folder + QStringLiteral("/%1.jpg").arg(copy);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(*jpeg) != jpeg->size()) {
                qFatal("The photo cannot be written");
            }
        }
    }
    for (int row = 0; row < rowCount; ++row) {
        files.append(folder + QStringLiteral("/%1.jpg").arg(row));
    }
    return files;
}

long statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

// Sets the resident high-water mark back to the current resident size (Linux 4.0 and later).
void resetPeakMemory() {
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

double cpuMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Asks for the photos of all rows at once, as a list that appears does, and keeps the pictures of
// the last `kept` rows that received theirs.
void showRows(benchmark::State& state, QSize requested, int kept,
              const std::function<QString()>& cacheFolder) {
    double firstScreen = 0, all = 0, peak = 0, before = 0, mainCpu = 0, processCpu = 0, gap = 0;
    for (auto _ : state) {
        resetPeakMemory();
        before += double(statusKb("VmRSS:")) / 1024;
        const double mainStart = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        const double processStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID);

        // A new provider per run: nothing decoded before is at hand, except in the folder.
        auto provider = std::make_unique<ShoppingThumbnailProvider>(cacheFolder());
        std::deque<std::unique_ptr<QQuickTextureFactory>> shown;
        QEventLoop loop;
        QElapsedTimer clock;
        QElapsedTimer sinceTick;
        double longestGap = 0;
        QTimer ticker;
        ticker.setInterval(16);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        int received = 0;
        clock.start();
        sinceTick.start();
        ticker.start();
        for (const QString& path : photoFiles) {
            QQuickImageResponse* response = provider->requestImageResponse(
                QString::fromUtf8(QUrl::toPercentEncoding(path)), requested);
            QObject::connect(response, &QQuickImageResponse::finished, &loop, [&, response] {
                if (!response->errorString().isEmpty()) {
                    state.SkipWithError("A photo could not be decoded");
                }
                shown.emplace_back(response->textureFactory());
                if (int(shown.size()) > kept) {
                    shown.pop_front();
                }
                response->deleteLater();
                ++received;
                if (received == screenful) {
                    firstScreen += double(clock.nsecsElapsed()) / 1e6;
                }
                if (received == rowCount) {
                    all += double(clock.nsecsElapsed()) / 1e6;
                    loop.quit();
                }
            });
        }
        loop.exec();
        ticker.stop();
        peak += double(statusKb("VmHWM:")) / 1024;
        mainCpu += cpuMs(CLOCK_THREAD_CPUTIME_ID) - mainStart;
        processCpu += cpuMs(CLOCK_PROCESS_CPUTIME_ID) - processStart;
        gap = std::max(gap, longestGap);
        shown.clear();
        provider.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const auto average = [&](double total) {
        return benchmark::Counter(total, benchmark::Counter::kAvgIterations);
    };
    state.counters["first_screen_ms"] = average(firstScreen);
    state.counters["all_ms"] = average(all);
    state.counters["peak_mb"] = average(peak);
    state.counters["rss_before_mb"] = average(before);
    state.counters["main_cpu_ms"] = average(mainCpu);
    state.counters["process_cpu_ms"] = average(processCpu);
    state.counters["longest_gap_ms"] = gap;
}

void BM_ThumbnailsUncached(benchmark::State& state) {
    showRows(state, thumbnailSize, rowCount, [] { return QString(); });
}
void BM_ThumbnailsFirstShow(benchmark::State& state) {
    std::unique_ptr<QTemporaryDir> empty;
    showRows(state, thumbnailSize, rowCount, [&] {
        empty = std::make_unique<QTemporaryDir>();
        return empty->path();
    });
}
void BM_ThumbnailsCached(benchmark::State& state) {
    showRows(state, thumbnailSize, rowCount, [] { return filledCache; });
}
void BM_FullDecode(benchmark::State& state) {
    showRows(state, QSize(), screenful, [] { return QString(); });
}
BENCHMARK(BM_ThumbnailsUncached)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThumbnailsFirstShow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThumbnailsCached)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullDecode)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid()) {
        qFatal("No temporary folder");
    }
    photoFiles = writePhotos(folder.path());
    QTemporaryDir cache;
    filledCache = cache.path();
    const ThumbnailCache filler(filledCache);
    for (const QString& path : photoFiles) {
        filler.thumbnail(path, thumbnailSize);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
