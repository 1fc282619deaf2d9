// The profile's settings: writes of one turn of the main queue reach the file together; `sync()`
// writes at once; nothing pending is lost when the settings go away.

#include "platform/Settings.h"
#include "platform/VirtualScheduler.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
QByteArray fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

TEST(Settings, WritesOfOneTurnReachTheFileTogether) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    VirtualScheduler clock;
    Settings settings(path);
    settings.writeBehind(clock);

    settings.setValue(QStringLiteral("a"), 1);
    settings.setValue(QStringLiteral("b"), 2);
    settings.remove(QStringLiteral("a"));
    EXPECT_EQ(settings.value(QStringLiteral("b")).toInt(), 2) << "read back before the write";
    EXPECT_FALSE(settings.contains(QStringLiteral("a")));
    EXPECT_EQ(settings.fileWrites(), 0);
    EXPECT_FALSE(fileText(path).contains("b=2"));

    clock.runUntilIdle();
    EXPECT_EQ(settings.fileWrites(), 1);
    EXPECT_TRUE(fileText(path).contains("b=2"));
    EXPECT_FALSE(fileText(path).contains("a=1"));

    // A mark that must be on disk before the program goes on.
    settings.setValue(QStringLiteral("owed"), QStringLiteral("u1"));
    settings.sync();
    EXPECT_EQ(settings.fileWrites(), 2);
    EXPECT_TRUE(fileText(path).contains("owed=u1"));
    clock.runUntilIdle();
    EXPECT_EQ(settings.fileWrites(), 2) << "the queued flush finds nothing left to write";
}

TEST(Settings, WithoutAQueueEveryWriteReachesTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    Settings settings(path);
    settings.setValue(QStringLiteral("a"), 1);
    EXPECT_TRUE(fileText(path).contains("a=1"));
    settings.setValue(QStringLiteral("b"), 2);
    EXPECT_EQ(settings.fileWrites(), 2);
}

TEST(Settings, PendingWritesAreWrittenWhenTheSettingsGoAway) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    VirtualScheduler clock;
    {
        Settings settings(path);
        settings.writeBehind(clock);
        settings.setValue(QStringLiteral("window"), QStringLiteral("maximized"));
    }
    EXPECT_TRUE(fileText(path).contains("window=maximized"));
    clock.runUntilIdle(); // the flush queued by the gone settings does nothing
    EXPECT_EQ(Settings(path).value(QStringLiteral("window")).toString(),
              QStringLiteral("maximized"));
}
