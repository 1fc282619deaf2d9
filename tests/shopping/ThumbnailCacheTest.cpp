// Thumbnails kept as files: decoded once, read from the folder afterwards, a new entry for a
// changed photo, nothing kept for large sizes or without a folder.

#include "shopping/ThumbnailCache.h"
#include "tests/app/AppFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
QImage filled(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

int entries(const QString& folder) {
    return int(QDir(folder).entryList(QDir::Files).size());
}

TEST(ThumbnailCache, DecodesOnceAndReadsTheKeptThumbnailAfterwards) {
    testApplication();
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("1700000000.5.jpg"));
    const QString folder = dir.filePath(QStringLiteral("thumbnails"));
    ASSERT_TRUE(filled({1200, 900}, Qt::darkGreen).save(photo, "jpeg"));
    const ThumbnailCache cache(folder);

    const QImage first = cache.thumbnail(photo, {60, 60});
    EXPECT_EQ(first.size(), QSize(80, 60));
    ASSERT_EQ(entries(folder), 1);

    // The next time comes from the kept file: a red one in its place shows.
    const QString entry = QDir(folder).filePath(QDir(folder).entryList(QDir::Files).at(0));
    ASSERT_TRUE(filled({80, 60}, Qt::red).save(entry, "jpeg"));
    const QColor shown = cache.thumbnail(photo, {60, 60}).pixelColor(40, 30);
    EXPECT_GT(shown.red(), 200);
    EXPECT_LT(shown.green(), 60);
    EXPECT_EQ(entries(folder), 1);

    // A changed photo (here turned upright, written later) gets an entry of its own.
    ASSERT_TRUE(filled({900, 1200}, Qt::blue).save(photo, "jpeg"));
    QFile changed(photo);
    ASSERT_TRUE(changed.open(QIODevice::ReadWrite));
    ASSERT_TRUE(changed.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                    QFileDevice::FileModificationTime));
    changed.close();
    const QImage upright = cache.thumbnail(photo, {60, 60});
    EXPECT_EQ(upright.size(), QSize(60, 80));
    EXPECT_GT(upright.pixelColor(30, 40).blue(), 200);
    EXPECT_EQ(entries(folder), 2);
}

TEST(ThumbnailCache, KeepsNothingForLargeSizesOrWithoutAFolder) {
    testApplication();
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    const QString folder = dir.filePath(QStringLiteral("thumbnails"));
    ASSERT_TRUE(filled({1200, 900}, Qt::darkGreen).save(photo, "jpeg"));

    // The full-screen view's size: decoded each time.
    EXPECT_EQ(ThumbnailCache(folder).thumbnail(photo, {390, 844}).size(), QSize(1125, 844));
    EXPECT_EQ(entries(folder), 0);
    EXPECT_EQ(ThumbnailCache(QString()).thumbnail(photo, {60, 60}).size(), QSize(80, 60));
    // A photo that is not there gives nothing, and nothing is kept for it.
    EXPECT_TRUE(ThumbnailCache(folder)
                    .thumbnail(dir.filePath(QStringLiteral("gone.jpg")), {60, 60})
                    .isNull());
    EXPECT_EQ(entries(folder), 0);
}
} // namespace
