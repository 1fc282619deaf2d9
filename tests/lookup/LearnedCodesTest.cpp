// The phone's memory of names typed for scanned codes: forms, replacement, the cap, the file,
// the merge through the backup.

#include "lookup/LearnedCodes.h"
#include "platform/Documents.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Each test gets a fresh temporary folder, and its Documents is rooted there.
class LearnedCodesTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    Documents documents{folder.path()};
};
} // namespace

TEST_F(LearnedCodesTest, FindsACodeUnderEachOfItsForms) {
    struct Case {
        QString learned;
        QString scanned;
        bool found;
    };
    // A learned code matches the same number in another barcode form, not a different code. The
    // last two rows show that a different check digit does not match and that letters are compared
    // case-sensitively.
    const QList<Case> cases{
        {"4000000000006", "4000000000006", true},
        {"012345678905", "0012345678905", true}, // UPC-A learned, EAN-13 scanned
        {"0012345678905", "012345678905", true}, // and the other way round
        {"01234565", "0012345000065", true},     // UPC-E and its EAN-13 form
        {"4000000000006", "4000000000013", false},
        {"ABC-1", "abc-1", false},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder, so a code remembered in one case cannot be found by a
        // later case through the file.
        QTemporaryDir own;
        Documents ownDocuments(own.path());
        LearnedCodes codes(ownDocuments);
        codes.remember(c.learned, QStringLiteral("Oat milk"));
        EXPECT_EQ(codes.nameFor(c.scanned).has_value(), c.found)
            << c.learned.toStdString() << " / " << c.scanned.toStdString();
    }
}

TEST_F(LearnedCodesTest, KeepsTheLatestNameInTheFileAndForgetsTheOldestBeyondTheCap) {
    {
        LearnedCodes codes(documents);
        // The second name for 111 replaces the first. A code with an empty name and an empty code
        // are both ignored, which leaves one entry.
        codes.remember(QStringLiteral("111"), QStringLiteral("  Tea "));
        codes.remember(QStringLiteral("111"), QStringLiteral("Green tea"));
        codes.remember(QStringLiteral("222"), QString());
        codes.remember(QString(), QStringLiteral("Nothing"));
        EXPECT_EQ(codes.size(), 1);
    }
    // A new instance on the same documents reads back what the first one wrote to the file.
    LearnedCodes reloaded(documents);
    EXPECT_EQ(reloaded.nameFor(QStringLiteral("111")), QStringLiteral("Green tea"));
    EXPECT_FALSE(reloaded.nameFor(QStringLiteral("222")));

    // Adding capacity new codes after 111 pushes it out as the oldest, so the size stays at the
    // cap.
    for (int i = 0; i < LearnedCodes::capacity; ++i) {
        reloaded.remember(QString::number(1000 + i), QStringLiteral("Item %1").arg(i));
    }
    EXPECT_EQ(reloaded.size(), LearnedCodes::capacity);
    EXPECT_FALSE(reloaded.nameFor(QStringLiteral("111"))) << "the oldest went first";
    // A fresh instance reading the file still finds the first of the new codes.
    EXPECT_EQ(LearnedCodes(documents).nameFor(QStringLiteral("1000")), QStringLiteral("Item 0"));
}

TEST_F(LearnedCodesTest, AnUnreadableFileIsAnEmptyMemory) {
    // The three texts are: not JSON, an object instead of an array, and an array whose entries
    // have the wrong types.
    for (const QString& text : {QStringLiteral("not json"), QStringLiteral("{\"code\": 1}"),
                                QStringLiteral("[{\"code\": 5, \"name\": [\"x\"]}, 7]")}) {
        ASSERT_FALSE(documents.writeText(LearnedCodes::fileName, text));
        LearnedCodes codes(documents);
        EXPECT_EQ(codes.size(), 0) << text.toStdString();
        // Remembering on top of an unreadable file writes a new file that a later instance can
        // read.
        codes.remember(QStringLiteral("111"), QStringLiteral("Tea"));
        EXPECT_EQ(LearnedCodes(documents).nameFor(QStringLiteral("111")), QStringLiteral("Tea"));
    }
}

TEST_F(LearnedCodesTest, PhonesOfOneUserMergeThroughTheBackupKeepingTheNameLearnedLast) {
    QTemporaryDir tabletFolder;
    Documents tabletDocuments(tabletFolder.path());
    // Both instances share an injected clock. The tablet's entries are learned 60,000 later than
    // the phone's, so its "Green tea" is the newer name for 111.
    qint64 now = 1'700'000'000'000;
    LearnedCodes phone(documents, [&now] { return now; });
    LearnedCodes tablet(tabletDocuments, [&now] { return now; });
    phone.remember(QStringLiteral("111"), QStringLiteral("Tea"));
    phone.remember(QStringLiteral("333"), QStringLiteral("Soap"));
    now += 60'000;
    tablet.remember(QStringLiteral("111"), QStringLiteral("Green tea"));
    tablet.remember(QStringLiteral("222"), QStringLiteral("Jam"));

    // Each of the first two merges brings in something new and reports true. The third merge
    // brings nothing and reports false. After that, both sides write identical backup text.
    EXPECT_TRUE(phone.mergeBackupText(tablet.backupText()));
    EXPECT_TRUE(tablet.mergeBackupText(phone.backupText()));
    EXPECT_FALSE(phone.mergeBackupText(tablet.backupText())) << "nothing new the second time";
    EXPECT_EQ(phone.backupText(), tablet.backupText());
    for (const LearnedCodes* codes : {&phone, &tablet}) {
        EXPECT_EQ(codes->nameFor(QStringLiteral("111")), QStringLiteral("Green tea"));
        EXPECT_EQ(codes->nameFor(QStringLiteral("222")), QStringLiteral("Jam"));
        EXPECT_EQ(codes->nameFor(QStringLiteral("333")), QStringLiteral("Soap"));
    }
    // Codes from before the learning time was kept (all at 0) are written in the same order
    // on both phones, so neither finds the backup behind its own.
    const QString legacy = QStringLiteral(
        R"([{"code":"555","name":"Rice"},{"code":"444","name":"Salt"},{"code":"666","name":"Oil"}])");
    // These entries carry no learning time and arrive in opposite orders. The resulting backup
    // texts must still match.
    phone.mergeBackupText(legacy);
    tablet.mergeBackupText(QStringLiteral(
        R"([{"code":"666","name":"Oil"},{"code":"444","name":"Salt"},{"code":"555","name":"Rice"}])"));
    EXPECT_EQ(phone.backupText(), tablet.backupText());
    // What a merge brought is kept in the file; an older name does not come back.
    EXPECT_EQ(LearnedCodes(documents).nameFor(QStringLiteral("222")), QStringLiteral("Jam"));
    LearnedCodes old(documents);
    // The entry for 111 has an older learning time than the stored one, and the entry with an
    // empty code is dropped. Nothing changes, so the merge returns false.
    EXPECT_FALSE(old.mergeBackupText(QStringLiteral(
        R"([{"code":"111","name":"Tea","learnedAt":1000}, {"code":"", "name":"x"}])")));
    EXPECT_EQ(old.nameFor(QStringLiteral("111")), QStringLiteral("Green tea"));
}
