#include "platform/Documents.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(Documents, ReadsBackWhatItWroteAndRejectsBadText) {
    QTemporaryDir dir;
    const Documents documents(dir.filePath(QStringLiteral("Documents")));
    EXPECT_FALSE(documents.readText(QStringLiteral("missing.csv")).has_value());
    ASSERT_FALSE(documents.writeText(QStringLiteral("a.csv"), QStringLiteral("Brot;\nÄpfel")));
    EXPECT_EQ(documents.readText(QStringLiteral("a.csv")).value(), QStringLiteral("Brot;\nÄpfel"));

    // Not UTF-8: the file counts as unreadable.
    ASSERT_FALSE(documents.writeBytes(QStringLiteral("bad.csv"), QByteArray("ok\xff\xfe", 4)));
    EXPECT_FALSE(documents.readText(QStringLiteral("bad.csv")).has_value());
}

TEST(Documents, FailedWriteIsReportedAndLeavesNoTemporaryFile) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Documents"));
    const Documents documents(folder);
    // A folder where the file should be: the write cannot succeed, even for root.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/a.csv")));
    const auto error = documents.writeText(QStringLiteral("a.csv"), QStringLiteral("new"));
    EXPECT_TRUE(error.has_value());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}
