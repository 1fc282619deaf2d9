#include "store/TextFormat.h"
#include "sync/CloudSync.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/RecordingDatabase.h"
#include "tests/sync/ListText.h"
#include "tests/sync/SimulatedNetwork.h"

#include <memory>

using namespace std::chrono_literals;

namespace {

const QString uid = QStringLiteral("anna");
const QString node = QStringLiteral("backups/anna");

// A backup record as a phone that knows only the nine children uploads it.
QVariantMap plainBackupAt(qint64 timestamp, const QString& shoppingItems,
                          const QString& history = {}) {
    return {{"oldShoppingItems", history},
            {"shoppingItems", shoppingItems},
            {"fridgeItems", "Eggs;1;[none]"},
            {"stores", "Market"},
            {"shoppingSections", "[none]\nDairy"},
            {"fridgeSections", "[none]\nTop"},
            {"shoppingItemSuggestions", "Milk"},
            {"shoppingTimestamp", timestamp},
            {"timestamp", timestamp}};
}

} // namespace

// A part of the phone kept in the backup: a set of words that merges as a union.
class WordsPart final : public BackupPart {
public:
    QString backupKey() const override { return QStringLiteral("words"); }
    QString backupText() const override {
        QStringList sorted = words.values();
        sorted.sort();
        return sorted.join(u' ');
    }
    bool mergeBackupText(const QString& text) override {
        const qsizetype before = words.size();
        for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
            words.insert(word);
        }
        return words.size() != before;
    }
    QSet<QString> words;
};

// Phones of one user (each with its own profile folder) on one in-memory tree.
class BackupSyncTest : public testing::Test {
protected:
    struct Phone {
        Phone(Scheduler& clock, RealtimeDatabase& database, const Localizer& localizer)
            : documents(dir.filePath("Documents"))
            , settings(dir.filePath("settings.ini"))
            , files(documents, settings, localizer, LocaleInfo::fromIdentifier("en_US"))
            , sync(clock, database, files, settings)
            , store(StoreContext{clock, files, settings, sync}) {
            sync.addBackupPart(words);
        }

        WordsPart words;
        QTemporaryDir dir;
        Documents documents;
        Settings settings;
        LocalFiles files;
        CloudSync sync;
        MealPlan store;
    };

    BackupSyncTest() : database(clock) {}

    // A phone of the user, signed in; `words` is what its part knows before.
    Phone& phone(const QSet<QString>& words = {}) {
        phones.push_back(std::make_unique<Phone>(clock, database, localizer));
        Phone& phone = *phones.back();
        phone.words.words = words;
        phone.store.changeUser(uid, QStringLiteral("anna@example.com"));
        phone.store.loadLocalData(
            [&phone](const MealPlanSnapshot& loaded) { phone.store.takeOverLists(loaded); });
        clock.runUntilIdle();
        return phone;
    }
    void change(Phone& phone, const std::function<void(MealPlan&)>& edit) {
        {
            MealPlan::UserChange step(phone.store);
            edit(phone.store);
        }
        phone.store.save({});
        clock.runDue();
    }
    void add(Phone& phone, const QString& name) {
        change(phone, [&](MealPlan& store) {
            store.setShoppingList(Table(store.shoppingList()) << Row{name, "", "", ""});
        });
    }
    QStringList backedUpShopping() const {
        return names(TextFormat::decodeTable(database.tree.valueAt(node + "/shoppingItems").text(),
                                             TextFormat::FillRule::Shopping));
    }

    VirtualScheduler clock;
    RecordingDatabase database;
    const Localizer localizer{QStringLiteral(":/i18n"), {QStringLiteral("en")}};
    std::vector<std::unique_ptr<Phone>> phones;
};

TEST_F(BackupSyncTest, AChangeIsBackedUpThreeMinutesLaterWithTheNineChildrenAndTheReplica) {
    Phone& first = phone();
    add(first, "Milk");
    clock.advance(60s);
    add(first, "Bread");
    clock.advance(119s);
    EXPECT_FALSE(database.tree.valueAt(node).exists);
    clock.advance(1s);
    const QVariantMap backup = database.tree.valueAt(node).map();
    for (const QString& child : BackupSync::childOrder()) {
        EXPECT_TRUE(backup.contains(child)) << child.toStdString();
    }
    // One upload, of the lists as they are when it goes.
    EXPECT_EQ(backedUpShopping(), (QStringList{"Milk", "Bread"}));
    EXPECT_EQ(backup["timestamp"], backup["shoppingTimestamp"]);
    EXPECT_FALSE(first.sync.backup().hasOwedUpload());
}

TEST_F(BackupSyncTest, TwoPhonesOfOneUserMergeTheirBackupsInsteadOfBuryingOne) {
    Phone& first = phone();
    Phone& second = phone();
    add(first, "Milk");
    add(second, "Bread"); // within the same three minutes, neither has seen the other
    clock.advance(200s);
    // Made at the same moment: their order is the clocks', the same everywhere.
    QStringList backedUp = backedUpShopping();
    backedUp.sort();
    EXPECT_EQ(backedUp, (QStringList{"Bread", "Milk"}));
    // Each phone fetched the other's upload and merged it.
    EXPECT_EQ(first.store.shoppingList(), second.store.shoppingList());
    EXPECT_EQ(names(first.store.shoppingList()), backedUpShopping());
    clock.advance(1h);
    EXPECT_EQ(first.store.shoppingIds(), second.store.shoppingIds());
}

TEST_F(BackupSyncTest, PartsBesideTheListsTravelToTheUsersOtherPhonesAndMerge) {
    Phone& first = phone({"alpha"});
    add(first, "Milk");
    clock.advance(180s);
    EXPECT_EQ(database.tree.valueAt(node + "/words").text(), QStringLiteral("alpha"));
    // A new phone of the user takes the part in with the lists; what it knows besides goes up.
    Phone& second = phone({"beta"});
    EXPECT_EQ(second.words.backupText(), QStringLiteral("alpha beta"));
    clock.advance(180s);
    EXPECT_EQ(database.tree.valueAt(node + "/words").text(), QStringLiteral("alpha beta"));
    EXPECT_EQ(first.words.backupText(), QStringLiteral("alpha beta"));
}

TEST_F(BackupSyncTest, UploadsOfTwoPhonesAtOnceEndWithBothPhonesLists) {
    Phone& first = phone();
    add(first, "Milk");
    clock.advance(180s);
    Phone& second = phone();
    ASSERT_EQ(names(second.store.shoppingList()), QStringList{"Milk"});
    add(second, "Bread");
    // The second phone's upload reads the backup; before it writes, the first phone uploads.
    bool raced = false;
    second.sync.backup().uploadBackup(second.store, [] {});
    add(first, "Tea");
    first.sync.backup().uploadBackup(first.store, [&] { raced = true; });
    clock.runUntilIdle();
    ASSERT_TRUE(raced);
    clock.advance(1h);
    // Bread and Tea were made at the same moment on two phones: their order is the clocks'.
    QStringList backedUp = backedUpShopping();
    backedUp.sort();
    EXPECT_EQ(backedUp, (QStringList{"Bread", "Milk", "Tea"}));
    EXPECT_EQ(first.store.shoppingList(), second.store.shoppingList());
}

TEST_F(BackupSyncTest, ANewPhoneMergesABackupFromAPhoneThatKnowsOnlyTheNineChildren) {
    database.tree.setValue(node, plainBackupAt(1'600'000'000, "Tea;;;\nJam;;;", "Rice;;;"));
    Phone& fresh = phone();
    clock.runUntilIdle();
    EXPECT_EQ(names(fresh.store.shoppingList()), (QStringList{"Tea", "Jam"}));
    EXPECT_EQ(names(fresh.store.oldShoppingList()), QStringList{"Rice"});
    EXPECT_EQ(fresh.store.stores(), QStringList{"Market"});
    EXPECT_EQ(fresh.store.shoppingSections(), (QStringList{"[none]", "Dairy"}));
    EXPECT_TRUE(fresh.store.shoppingSuggestions().contains("Milk"));
    EXPECT_FALSE(fresh.store.awaitingFirstBackupCheck());
    // The next backup keeps the nine children that phone reads.
    add(fresh, "Oil");
    clock.advance(181s);
    EXPECT_EQ(backedUpShopping(), (QStringList{"Tea", "Jam", "Oil"}));
}

TEST_F(BackupSyncTest, AnUploadOwedWhenTheAppStoppedGoesAfterTheRestart) {
    PhoneClock processClock(clock, 0ms); // its tasks die with the process
    auto first = std::make_unique<Phone>(processClock, database, localizer);
    const QString profile = first->dir.path();
    first->dir.setAutoRemove(false);
    first->store.changeUser(uid, QStringLiteral("anna@example.com"));
    first->store.loadLocalData([&](const MealPlanSnapshot& l) { first->store.takeOverLists(l); });
    clock.runUntilIdle();
    {
        MealPlan::UserChange step(first->store);
        first->store.setShoppingList({{"Milk", "", "", ""}});
    }
    first->store.save({});
    clock.advance(10s);
    processClock.kill(); // killed before the deferred upload
    first.reset();
    clock.advance(1h);
    EXPECT_FALSE(database.tree.valueAt(node).exists);

    Documents documents(profile + "/Documents");
    Settings settings(profile + "/settings.ini");
    LocalFiles files(documents, settings, localizer, LocaleInfo::fromIdentifier("en_US"));
    CloudSync sync(clock, database, files, settings);
    MealPlan store(StoreContext{clock, files, settings, sync});
    store.changeUser(uid, QStringLiteral("anna@example.com"));
    store.loadLocalData([&](const MealPlanSnapshot& loaded) { store.takeOverLists(loaded); });
    clock.runUntilIdle();
    EXPECT_EQ(backedUpShopping(), QStringList{"Milk"});
    QDir(profile).removeRecursively();
}

TEST_F(BackupSyncTest, SignedOutNothingIsUploadedOrWatched) {
    auto phone = std::make_unique<Phone>(clock, database, localizer);
    phone->store.loadLocalData([&](const MealPlanSnapshot& l) { phone->store.takeOverLists(l); });
    clock.runUntilIdle();
    add(*phone, "Milk");
    phone->store.uploadBackup();
    clock.advance(1h);
    EXPECT_TRUE(database.writes.isEmpty());
    EXPECT_TRUE(database.reads.isEmpty());
}
