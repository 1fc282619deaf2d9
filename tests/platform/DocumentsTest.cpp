/*
 * Tests Documents, which reads and writes files inside the folder given to its constructor. The
 * tests cover text round trips, lenient decoding of bytes that are not UTF-8, keeping copies of
 * unreadable content, and write failures. The write calls return an optional error that is empty
 * on success, so the tests assert them false.
 */
#include "platform/Documents.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(Documents, ReadsBackWhatItWroteAndBadTextLeniently) {
    QTemporaryDir dir;
    const Documents documents(dir.filePath(QStringLiteral("Documents")));
    // A missing file gives no value at all, not an empty text.
    EXPECT_FALSE(documents.readText(QStringLiteral("missing.csv")).has_value());
    ASSERT_FALSE(documents.writeText(QStringLiteral("a.csv"), QStringLiteral("Brot;\nÄpfel")));
    // The optional out-flag reports whether the bytes decoded as UTF-8 without replacement.
    bool valid = false;
    EXPECT_EQ(documents.readText(QStringLiteral("a.csv"), &valid).value(),
              QStringLiteral("Brot;\nÄpfel"));
    EXPECT_TRUE(valid);

    // Not UTF-8: what can be read is read, the rest becomes U+FFFD.
    ASSERT_FALSE(documents.writeBytes(QStringLiteral("bad.csv"), QByteArray("ok\xff;\xc3(", 6)));
    const auto text = documents.readText(QStringLiteral("bad.csv"), &valid);
    ASSERT_TRUE(text.has_value());
    EXPECT_FALSE(valid);
    EXPECT_EQ(*text, QStringLiteral("ok\ufffd;\ufffd("));
}

TEST(Documents, KeepsOneCopyOfEachUnreadableContent) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Documents"));
    const Documents documents(folder);
    const QByteArray first("a\xff", 2);
    const QByteArray second("b\xff", 2);
    // The third argument becomes the copy's suffix. Repeating the same bytes at 200 adds no file,
    // and different bytes at 300 get their own copy, so two files remain.
    EXPECT_FALSE(documents.keepUnreadableCopy(QStringLiteral("x.csv"), first, 100));
    EXPECT_FALSE(documents.keepUnreadableCopy(QStringLiteral("x.csv"), first, 200));
    EXPECT_FALSE(documents.keepUnreadableCopy(QStringLiteral("x.csv"), second, 300));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("x.csv.unreadable-100"),
                           QStringLiteral("x.csv.unreadable-300")}));
    EXPECT_EQ(documents.readBytes(QStringLiteral("x.csv.unreadable-100")), first);
    EXPECT_EQ(documents.readBytes(QStringLiteral("x.csv.unreadable-300")), second);
}

TEST(Documents, FailedWriteIsReportedAndLeavesNoTemporaryFile) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Documents"));
    const Documents documents(folder);
    // A folder where the file should be: the write cannot succeed, even for root.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/a.csv")));
    const auto error = documents.writeText(QStringLiteral("a.csv"), QStringLiteral("new"));
    EXPECT_TRUE(error.has_value());
    // No file at all may remain in the folder, neither the target nor a temporary file from the
    // failed write.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}
