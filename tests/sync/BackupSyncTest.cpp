#include "store/TextFormat.h"
#include "sync/CloudSync.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/RecordingDatabase.h"

using namespace std::chrono_literals;

namespace {

const QString uid = QStringLiteral("anna");
const QString node = QStringLiteral("backups/anna");

// A backup record as another device of the user uploads it; without `millis` as an app that
// writes whole seconds only.
QVariantMap backupAt(qint64 timestamp, const QString& shoppingItems, const QVariant& millis = {}) {
    QVariantMap record{{"oldShoppingItems", ""},
                       {"shoppingItems", shoppingItems},
                       {"fridgeItems", "Eggs;1;[none]"},
                       {"stores", "Market"},
                       {"shoppingSections", "[none]\nDairy"},
                       {"fridgeSections", "[none]\nTop"},
                       {"shoppingItemSuggestions", "Milk"},
                       {"shoppingTimestamp", timestamp},
                       {"timestamp", timestamp}};
    if (millis.isValid()) {
        record.insert("timestampMillis", millis);
    }
    return record;
}

} // namespace

class BackupSyncTest : public StoreParts {
protected:
    BackupSyncTest()
        : database(clock)
        , sync(clock, database, files, settings)
        , store(StoreContext{clock, files, settings, sync}) {}

    void signIn() {
        store.setUid(uid);
        store.watchBackupTimestamp();
        clock.runDue();
    }
    void saveRow(const QString& name) {
        store.setShoppingList({{name, QString(), QString(), QString()}});
        store.save({});
        clock.runDue();
    }
    qint64 uploadedTimestamp() const {
        return database.tree.valueAt(node + "/timestamp").integer().value_or(0);
    }

    RecordingDatabase database;
    CloudSync sync;
    MealPlan store;
};

TEST_F(BackupSyncTest, EachSaveUploadsItsOwnStateThreeMinutesLaterWithTheTenChildren) {
    signIn();
    saveRow("Milk");
    const qint64 firstSave = clock.nowSeconds();
    clock.advance(60s);
    saveRow("Bread");
    const qint64 secondSave = clock.nowSeconds();

    clock.advance(119s);
    EXPECT_FALSE(database.tree.valueAt(node).exists);
    clock.advance(1s);
    EXPECT_EQ(uploadedTimestamp(), firstSave);
    EXPECT_EQ(database.tree.valueAt(node + "/shoppingItems").text(), "\nMilk;;;");
    // The watcher sees the first upload; the later save on this device is newer and stays.
    clock.runDue();
    EXPECT_EQ(store.dbTimestamp, firstSave);
    EXPECT_EQ(store.shoppingList().value(0).value(0), "Bread");
    clock.advance(60s);
    EXPECT_EQ(uploadedTimestamp(), secondSave);
    EXPECT_EQ(database.tree.valueAt(node + "/shoppingItems").text(), "\nBread;;;");
    // Each child is its own write, in the order of the record.
    QStringList lastWrites = database.writes.mid(database.writes.size() - 10);
    for (QString& path : lastWrites) {
        path.remove(node + u'/');
    }
    EXPECT_EQ(lastWrites, BackupSync::childOrder());
    EXPECT_EQ(database.tree.valueAt(node + "/shoppingTimestamp").integer(), secondSave);
    EXPECT_EQ(database.tree.valueAt(node + "/timestampMillis").integer(), store.internalMillis);

    // This device does not restore its own uploads over what it has.
    clock.runUntilIdle();
    EXPECT_EQ(store.shoppingList().value(0).value(0), "Bread");
    EXPECT_EQ(store.dbTimestamp, secondSave);
}

TEST_F(BackupSyncTest, UploadsThatMustNotHappen) {
    struct Case {
        const char* name;
        std::optional<QString> uid;
        qint64 internalTimestamp;
        qint64 dbTimestamp;
        qint64 backupInDatabase; // 0: none
        bool uploads;
    };
    const Case cases[] = {
        {"signed out", std::nullopt, 500, -1, 0, false},
        {"no local time yet", uid, 0, -1, 0, false},
        {"older than the backup last seen", uid, 400, 500, 0, false},
        {"equal to the backup last seen", uid, 500, 500, 500, true},
        {"a newer backup arrived meanwhile", uid, 500, 400, 600, false},
        {"newer than the backup", uid, 700, 600, 600, true},
    };
    for (const Case& c : cases) {
        database.removeValue(node);
        if (c.backupInDatabase) {
            database.setValue(node, backupAt(c.backupInDatabase, "Old;;;"));
        }
        clock.runUntilIdle();
        store.setUid(c.uid);
        store.internalTimestamp = c.internalTimestamp;
        store.dbTimestamp = c.dbTimestamp;
        store.uploadBackup();
        clock.runUntilIdle();
        const bool uploaded = c.uploads && uploadedTimestamp() == c.internalTimestamp;
        EXPECT_EQ(uploaded, c.uploads) << c.name;
        if (!c.uploads) {
            EXPECT_EQ(uploadedTimestamp(), c.backupInDatabase) << c.name;
        }
    }
}

TEST_F(BackupSyncTest, ANewDeviceGetsTheBackupAndItsTime) {
    const Table rows{{"Milk", "", "", "null;Dairy"}};
    database.setValue(node, backupAt(1'700'000'500, TextFormat::encodeTable(rows)));
    signIn();
    clock.runUntilIdle();
    EXPECT_EQ(store.shoppingList(), rows);
    EXPECT_EQ(store.stores(), QStringList{"Market"});
    EXPECT_EQ(read(LocalFiles::ShoppingList), TextFormat::encodeTable(rows));
    EXPECT_EQ(settings.integer(LocalFiles::timestampKey), 1'700'000'500);
    EXPECT_EQ(store.internalTimestamp, 1'700'000'500);
    EXPECT_FALSE(store.isDownloading());

    // Equal times fetch nothing: a changed list in the database stays there.
    database.setValue(node + "/shoppingItems", "\nOther;;;");
    database.setValue(node + "/timestamp", qint64(1'700'000'500));
    clock.runUntilIdle();
    EXPECT_EQ(store.shoppingList().value(0).value(0), "Milk");
}

TEST_F(BackupSyncTest, ARestoreWaitsForABusyStoreThirtyTimesAndRecordsItsTimeOnlyWhenDone) {
    signIn();
    store.setIsDownloading(true);
    database.setValue(node, backupAt(1'700'000'500, "\nMilk;;;"));
    clock.advance(29s);
    EXPECT_TRUE(store.shoppingList().isEmpty());
    EXPECT_EQ(settings.integer(LocalFiles::timestampKey), std::nullopt);
    store.setIsDownloading(false);
    clock.advance(1s);
    EXPECT_EQ(store.shoppingList().value(0).value(0), "Milk");

    // Busy past the 30th retry: the restore gives up and leaves no time behind, so the next
    // change of the backup tries again.
    store.setIsDownloading(true);
    database.setValue(node, backupAt(1'700'000'900, "\nBread;;;"));
    clock.advance(60s);
    store.setIsDownloading(false);
    clock.runUntilIdle();
    EXPECT_EQ(store.shoppingList().value(0).value(0), "Milk");
    EXPECT_EQ(settings.integer(LocalFiles::timestampKey), 1'700'000'500);
    database.setValue(node + "/timestamp", qint64(1'700'000'901));
    clock.runUntilIdle();
    EXPECT_EQ(store.shoppingList().value(0).value(0), "Bread");
}

TEST_F(BackupSyncTest, BackupsNotAsTheAppWritesThemAreIgnored) {
    const QVariantMap cases[] = {
        {{"timestamp", "1700000500"}, {"shoppingItems", "\nX;;;"}},
        {{"timestamp", qint64(1'700'000'500)}, {"shoppingItems", QVariantMap{{"a", "b"}}}},
    };
    signIn();
    for (const QVariantMap& backup : cases) {
        database.setValue(node, backup);
        clock.runUntilIdle();
        EXPECT_TRUE(store.shoppingList().isEmpty());
        EXPECT_EQ(settings.integer(LocalFiles::timestampKey), std::nullopt);
    }
}

TEST_F(BackupSyncTest, WatchingAgainReplacesTheWatcherAndSigningOutEndsIt) {
    signIn();
    store.watchBackupTimestamp();
    store.watchBackupTimestamp();
    clock.runUntilIdle();
    database.setValue(node, backupAt(1'700'000'500, "\nMilk;;;"));
    clock.runUntilIdle();
    // One watcher, so one fetch of the whole node.
    EXPECT_EQ(database.reads.count(node), 1);
    EXPECT_EQ(store.shoppingList().value(0).value(0), "Milk");

    store.setUid(std::nullopt);
    store.watchBackupTimestamp();
    database.setValue(node, backupAt(1'700'000'900, "\nBread;;;"));
    clock.runUntilIdle();
    EXPECT_EQ(database.reads.count(node), 1);
    EXPECT_EQ(store.shoppingList().value(0).value(0), "Milk");
}

// The local lists belong to a user: whoever signs in next does not take them over.
class ListOwnerTest : public BackupSyncTest {
protected:
    // Lists saved on this phone while `owner` (nobody when empty) was signed in.
    void savedBy(const QString& owner, const Table& rows) {
        store.setUid(owner.isEmpty() ? std::nullopt : std::optional<QString>(owner));
        store.setShoppingList(rows);
        store.setConnections({"carl"});
        store.saveLocally();
        clock.runDue();
        ASSERT_EQ(settings.value(MealPlan::ownerKey).toString(), owner);
        store.changeUser(std::nullopt, std::nullopt);
    }
    void handOver(const QString& who) {
        store.changeUser(who, who + "@example.org");
        store.watchBackupTimestamp();
    }
    QStringList names() const {
        QStringList result;
        for (const QStringList& row : store.shoppingList()) {
            result << row.value(0);
        }
        return result;
    }
};

TEST_F(ListOwnerTest, RowsTypedWhileSignedOutJoinTheUsersRestoredLists) {
    savedBy(QString(), {{"Tea", "", "", ""}, {"Milk", "", "", ""}});
    database.setValue(node, backupAt(1'600'000'000, "\nMilk;;;\nBread;;;"));
    clock.runUntilIdle();
    // Fresh local files are newer than the old backup, yet the backup is the user's real lists.
    ASSERT_GT(settings.integer(LocalFiles::timestampKey).value_or(0), 1'600'000'000);

    handOver(uid);
    EXPECT_TRUE(store.connections().isEmpty());
    clock.runUntilIdle();
    EXPECT_EQ(names(), (QStringList{"Milk", "Bread", "Tea"}));
    EXPECT_EQ(settings.value(MealPlan::ownerKey).toString(), uid);
    // The merged lists are saved and become the new backup.
    EXPECT_EQ(database.tree.valueAt(node + "/shoppingItems").text(), "\nMilk;;;\nBread;;;\nTea;;;");
    EXPECT_GT(uploadedTimestamp(), 1'600'000'000);
}

TEST_F(ListOwnerTest, AnotherUsersListsGiveWayAndNothingIsUploadedBeforeTheBackupCheck) {
    savedBy(QStringLiteral("bob"), {{"Beer", "", "", ""}});
    store.loadLocalData({});
    clock.runDue();
    ASSERT_GT(store.undoDepth(), 0);

    // Anna signs in on Bob's phone; her backup check has not been answered yet.
    store.changeUser(uid, QStringLiteral("anna@example.org"));
    EXPECT_EQ(store.internalTimestamp, 0);
    EXPECT_EQ(store.dbTimestamp, -1);
    EXPECT_TRUE(store.connections().isEmpty());
    EXPECT_EQ(store.undoDepth(), 0);
    store.save({});
    store.uploadBackup();
    clock.advance(200s);
    EXPECT_FALSE(database.tree.valueAt(node).exists);
    EXPECT_TRUE(database.writes.isEmpty());

    // She has no backup: she starts from the defaults, never from Bob's lists.
    store.watchBackupTimestamp();
    clock.runUntilIdle();
    EXPECT_TRUE(store.shoppingList().isEmpty());
    EXPECT_EQ(store.shoppingSections().value(0), "[none]");
    EXPECT_EQ(settings.value(MealPlan::ownerKey).toString(), uid);
    EXPECT_EQ(database.tree.valueAt(node + "/shoppingItems").text(), "");
    EXPECT_TRUE(database.tree.valueAt(node + "/timestamp").exists);
}

TEST_F(ListOwnerTest, SignedOutListsStayWithANewUserWithoutBackupAndTheOwnerKeepsHisOwn) {
    savedBy(QString(), {{"Tea", "", "", ""}});
    handOver(uid);
    clock.runUntilIdle();
    EXPECT_EQ(names(), QStringList{"Tea"});
    EXPECT_EQ(database.tree.valueAt(node + "/shoppingItems").text(), "\nTea;;;");

    // The same user again (a restart, a sign-in after a sign-out): his lists and time stay.
    const qint64 saved = store.internalTimestamp;
    store.changeUser(std::nullopt, std::nullopt);
    handOver(uid);
    EXPECT_EQ(store.internalTimestamp, saved);
    EXPECT_FALSE(store.awaitingFirstBackupCheck());
    clock.runUntilIdle();
    EXPECT_EQ(names(), QStringList{"Tea"});
}

TEST_F(ListOwnerTest, SigningOutEndsTheWatcherAtOnceAndTheSignOutUploadReportsWhenWritten) {
    savedBy(uid, {{"Tea", "", "", ""}});
    handOver(uid);
    clock.runUntilIdle();
    store.setShoppingList({{"Jam", "", "", ""}});
    store.saveLocally();
    clock.runDue();

    bool written = false;
    store.uploadBackup([&] { written = true; });
    clock.runDue();
    EXPECT_TRUE(written);
    EXPECT_EQ(database.tree.valueAt(node + "/shoppingItems").text(), "\nJam;;;");

    store.changeUser(std::nullopt, std::nullopt);
    database.setValue(node, backupAt(store.internalTimestamp + 100, "\nBread;;;"));
    clock.runUntilIdle();
    EXPECT_EQ(names(), QStringList{"Jam"});
    EXPECT_EQ(database.reads.count(node), 0);
}

TEST_F(BackupSyncTest, SavesInQuickSuccessionStayOrderedWithoutRunningAheadOfTheClock) {
    // Another phone uploaded in this very second; this phone restores it and saves at once,
    // ten times within the second.
    const qint64 now = clock.nowSeconds();
    database.setValue(node, backupAt(now, "\nMilk;;;", QVariant(now * 1000 + 400)));
    signIn();
    clock.runDue();
    ASSERT_EQ(store.internalStamp().order(), now * 1000 + 400);
    ASSERT_EQ(store.shoppingList().value(0).value(0), "Milk");

    qint64 previous = store.internalStamp().order();
    for (int i = 0; i < 10; ++i) {
        saveRow(QStringLiteral("Bread %1").arg(i));
        EXPECT_EQ(store.internalTimestamp, now) << "save " << i;
        EXPECT_GT(store.internalStamp().order(), previous) << "save " << i;
        previous = store.internalStamp().order();
    }
    EXPECT_EQ(LocalFiles::savedStamp(settings)->order(), previous);
    clock.advance(180s);
    // The other phone sees a newer backup of the same second: its milliseconds say so.
    EXPECT_EQ(uploadedTimestamp(), now);
    EXPECT_EQ(database.tree.valueAt(node + "/timestampMillis").integer(), previous);
    EXPECT_EQ(database.tree.valueAt(node + "/shoppingItems").text(), "\nBread 9;;;");
}

TEST_F(BackupSyncTest, AnUploadWhoseCheckMetNoServerGoesOnceTheServerAnswersAgain) {
    signIn();
    saveRow("Milk");
    // The server is down when the upload is due: the check before it gets no answer.
    database.tree.failReadsWith(QStringLiteral("The server cannot be reached"));
    clock.advance(180s);
    EXPECT_FALSE(database.tree.valueAt(node).exists);
    EXPECT_TRUE(sync.backup().hasOwedUpload());
    saveRow("Bread"); // a later save, its own upload still three minutes away

    // Back: the watcher's next answer sends the live store's state, the later save included.
    database.tree.failReadsWith(std::nullopt);
    database.tree.reconnectWatchers();
    clock.runDue();
    EXPECT_FALSE(sync.backup().hasOwedUpload());
    EXPECT_EQ(database.tree.valueAt(node + "/shoppingItems").text(), "\nBread;;;");
    EXPECT_EQ(uploadedTimestamp(), store.internalTimestamp);
}

TEST_F(BackupSyncTest, AnUploadOfTheSameSecondIsNewerOnlyWhenItsMillisecondsAre) {
    struct Case {
        const char* name;
        std::optional<qint64> millisAfterOwnSave; // the other phone's upload; none: whole seconds
        bool fetched;
    };
    const Case cases[] = {
        {"later in the second", 300, true},
        {"earlier in the second", -300, false},
        {"the same moment", 0, false},
        {"written by an app without milliseconds", std::nullopt, false},
    };
    for (const Case& c : cases) {
        signIn();
        clock.advance(1s);
        clock.advance(std::chrono::milliseconds((1500 - clock.nowMillis() % 1000) % 1000));
        saveRow("Mine");
        const StateStamp own = store.internalStamp();
        ASSERT_EQ(own.order() % 1000, 500) << c.name;
        const QVariant millis =
            c.millisAfterOwnSave ? QVariant(own.order() + *c.millisAfterOwnSave) : QVariant();
        database.setValue(node, backupAt(own.seconds, "\nTheirs;;;", millis));
        clock.runDue();
        EXPECT_EQ(store.shoppingList().value(0).value(0), c.fetched ? "Theirs" : "Mine") << c.name;

        // This phone's upload of its own save, due later, must not bury a newer backup.
        clock.advance(180s);
        EXPECT_EQ(database.tree.valueAt(node + "/shoppingItems").text(),
                  c.fetched ? "\nTheirs;;;" : "\nMine;;;")
            << c.name;
        database.removeValue(node);
        clock.runUntilIdle();
    }
}
