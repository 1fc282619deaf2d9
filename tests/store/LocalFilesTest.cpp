/*
 * Tests how LocalFiles reads and writes the store's text files in the fixture's temporary
 * documents folder and settings. It covers defaults on a first start, the placement of the
 * no-section entry, each file's format, a write that stops at its first failure, unusual content,
 * and files that are not valid UTF-8. Each test seeds files with `write` or raw bytes, calls
 * `readAll`/`writeAll` (or the store's load and save on the virtual clock), then checks file text
 * through `read`, which returns "<missing>" for a file that does not exist.
 */
#include "tests/store/StoreFixture.h"

#include "store/TextFormat.h"

class LocalFilesTest : public StoreFixture {};

TEST_F(LocalFilesTest, FirstStartKeepsInitialValuesAndSectionDefaults) {
    const MealPlanSnapshot fresh = files.readAll(clock.nowSeconds());
    EXPECT_TRUE(fresh.shoppingList.isEmpty());
    EXPECT_TRUE(fresh.stores.isEmpty());
    ASSERT_EQ(fresh.shoppingSections.size(), 18);
    EXPECT_EQ(fresh.shoppingSections.first(), noSection);
    EXPECT_EQ(fresh.shoppingSections.at(2).toStdString(), "Bakery");
    ASSERT_EQ(fresh.fridgeSections.size(), 4);
    EXPECT_EQ(fresh.fridgeSections.first(), noSection);
}

// A section file that lacks the no-section line gets it added in front, while a file that already
// has it keeps it where it stands ("Keller" stays first).
TEST_F(LocalFilesTest, SectionFileWithoutNoneGetsItFirst) {
    write(LocalFiles::ShoppingSections, QStringLiteral("Obst\nGemüse\n"));
    write(LocalFiles::FridgeSections, QStringLiteral("Keller\n[none]\n"));
    const MealPlanSnapshot fresh = files.readAll(clock.nowSeconds());
    EXPECT_EQ(fresh.shoppingSections,
              (TextList{noSection, QStringLiteral("Obst"), QStringLiteral("Gemüse")}));
    EXPECT_EQ(fresh.fridgeSections, (TextList{QStringLiteral("Keller"), noSection}));
}

TEST_F(LocalFilesTest, WritesTenFilesInTheirFormatAndReadsThemBack) {
    MealPlanSnapshot state;
    state.oldShoppingList = {{QStringLiteral("eggs"), QStringLiteral("Aldi")}};
    state.shoppingList = {{QStringLiteral("bread")},
                          {QStringLiteral("milk"), QStringLiteral(""), QStringLiteral("2"),
                           QStringLiteral("null;Dairy")}};
    state.fridgeList = {{QStringLiteral("butter"), QStringLiteral("1"), QStringLiteral("Fridge"),
                         QStringLiteral("extra")}};
    state.stores = {QStringLiteral("Aldi")};
    state.shoppingSections = {noSection, QStringLiteral("Dairy")};
    state.fridgeSections = {noSection, QStringLiteral("Fridge")};
    state.shoppingSuggestions = {QStringLiteral("milk"), QStringLiteral("bread")};
    state.sectionMapping = {{QStringLiteral("milk"), QStringLiteral("Dairy")}};
    state.imageMapping = {{QStringLiteral("milk"), QStringLiteral("milk.jpg")}};

    // `writeAll` returns an optional error, so false means success; the stamp of 1'234'000 ms is
    // kept as 1234 seconds in both the snapshot and the settings.
    ASSERT_FALSE(files.writeAll(state, StateStamp::fromMillis(1'234'000)));
    EXPECT_EQ(state.internalTimestamp, 1234);
    EXPECT_EQ(settings.integer(LocalFiles::timestampKey).value_or(0), 1234);
    // Every table row starts with "\n", a one-cell row gets a trailing ";", and the ";" inside
    // "null;Dairy" is escaped so the row keeps four cells.
    EXPECT_EQ(read(LocalFiles::ShoppingList).toStdString(), "\nbread;\nmilk;;2;null#SEMICOLDairy");
    // The fridge file keeps only three cells per row, so "extra" is not written.
    EXPECT_EQ(read(LocalFiles::FridgeItems).toStdString(), "\nbutter;1;Fridge");
    EXPECT_EQ(read(LocalFiles::Stores).toStdString(), "Aldi\n");
    EXPECT_EQ(read(LocalFiles::ImageSyncMapping).toStdString(), "");

    const MealPlanSnapshot back = files.readAll(clock.nowSeconds());
    // The Shopping fill rule pads the one-cell "bread" row back to two cells.
    EXPECT_EQ(back.shoppingList.first(), (Row{QStringLiteral("bread"), QString()}));
    // The section cell's ";" is escaped, so it comes back as one cell.
    EXPECT_EQ(back.shoppingList.at(1).at(3).toStdString(), "null;Dairy");
    // Three cells because the fourth was never written.
    EXPECT_EQ(back.fridgeList.first().size(), 3);
    EXPECT_EQ(back.sectionMapping, state.sectionMapping);
    EXPECT_EQ(back.shoppingSuggestions, state.shoppingSuggestions);
}

// FridgeItems is a folder, so writing it fails: ShoppingList, written before it, is on disk, but
// Stores, written after it, is never created, and neither the snapshot's timestamp nor the stored
// 77 changes.
TEST_F(LocalFilesTest, FirstFailedWriteStopsAndLeavesTheTimestamp) {
    settings.setValue(LocalFiles::timestampKey, 77);
    blockFile(LocalFiles::FridgeItems);
    MealPlanSnapshot state;
    state.shoppingList = {{QStringLiteral("milk"), QString()}};
    const auto error = files.writeAll(state, StateStamp::fromMillis(1'234'000));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(read(LocalFiles::ShoppingList).toStdString(), "\nmilk;");
    EXPECT_EQ(read(LocalFiles::Stores).toStdString(), "<missing>");
    EXPECT_EQ(state.internalTimestamp, 0);
    EXPECT_EQ(settings.integer(LocalFiles::timestampKey).value_or(0), 77);
}

// The 8 bytes include a NUL, and "mi\0lk" loads as one cell of 5 characters.
TEST_F(LocalFilesTest, OddContentLoads) {
    // NUL bytes are just characters.
    ASSERT_FALSE(documents.writeBytes(LocalFiles::fileName(LocalFiles::ShoppingList),
                                      QByteArray("\nmi\0lk;\n", 8)));
    // A million empty lines and one very long line.
    write(LocalFiles::ShoppingSuggestions, QString(1'000'000, u'\n') + QStringLiteral("tea\n"));
    // A single 50,000,000-character line loads whole as one cell, while the million empty lines
    // above leave only "tea".
    write(LocalFiles::FridgeItems, QStringLiteral("\n") + QString(50'000'000, u'x') + u';');
    const MealPlanSnapshot fresh = files.readAll(clock.nowSeconds());
    ASSERT_EQ(fresh.shoppingList.size(), 1);
    EXPECT_EQ(fresh.shoppingList.first().first().size(), 5);
    EXPECT_EQ(fresh.shoppingSuggestions, TextList{QStringLiteral("tea")});
    ASSERT_EQ(fresh.fridgeList.size(), 1);
    EXPECT_EQ(fresh.fridgeList.first().first().size(), 50'000'000);
}

// One bad byte in a file: every readable row still loads, and the file's bytes are kept beside
// it before the next save replaces it.
TEST_F(LocalFilesTest, AFileThatIsNotUtf8KeepsItsRowsAndItsBytes) {
    // The byte 0xF6 is not valid UTF-8; it becomes U+FFFD and the rows around it still load.
    const QByteArray damaged("\nMilk;Aldi\nBr\xf6tchen;;6\nEggs;");
    const QString name = LocalFiles::fileName(LocalFiles::ShoppingList);
    ASSERT_FALSE(documents.writeBytes(name, damaged));
    // 0xC3 followed by "(" is an invalid sequence, and it decodes as U+FFFD followed by "(".
    ASSERT_FALSE(documents.writeBytes(LocalFiles::fileName(LocalFiles::Stores),
                                      QByteArray("Aldi\n\xc3\x28\n", 8)));
    // The copy's name is the file's name plus ".unreadable-" plus the second at which the load
    // ran.
    const QString copy =
        name + QStringLiteral(".unreadable-") + QString::number(clock.nowSeconds());

    bool loaded = false;
    store.loadLocalData([&](const MealPlanSnapshot& fresh) {
        store.takeOverLists(fresh);
        loaded = true;
    });
    // Loading runs in the background, so the callback only fires once the clock runs.
    clock.runUntilIdle();
    ASSERT_TRUE(loaded);
    // The three-cell "Brötchen" row gets a fourth empty cell under the Shopping fill rule.
    EXPECT_EQ(store.shoppingList(),
              (Table{{QStringLiteral("Milk"), QStringLiteral("Aldi")},
                     {QStringLiteral("Br\ufffdtchen"), QString(), QStringLiteral("6"), QString()},
                     {QStringLiteral("Eggs"), QString()}}));
    EXPECT_EQ(store.stores(), (TextList{QStringLiteral("Aldi"), QStringLiteral("\ufffd(")}));
    EXPECT_EQ(documents.readBytes(copy), damaged);

    // Loading again keeps no second copy; saving rewrites the file, the copy stays.
    clock.advance(std::chrono::seconds(5));
    // Five seconds later, a second copy would get a different name, so this load shows that no new
    // copy is made.
    store.loadLocalData({});
    clock.runUntilIdle();
    store.save({});
    clock.runUntilIdle();
    // The save writes decoded text: the replacement character stays in place and the padded fourth
    // cell appears as a trailing ";".
    EXPECT_EQ(read(LocalFiles::ShoppingList),
              QStringLiteral("\nMilk;Aldi\nBr\ufffdtchen;;6;\nEggs;"));
    EXPECT_EQ(documents.readBytes(copy), damaged);
    // Exactly two copies exist, one for each damaged file, both stamped with the first load's
    // time; sorting makes the comparison independent of directory order.
    QStringList kept = QDir(documents.folder()).entryList({QStringLiteral("*.unreadable-*")});
    kept.sort();
    EXPECT_EQ(kept, (QStringList{copy, LocalFiles::fileName(LocalFiles::Stores) +
                                           QStringLiteral(".unreadable-") +
                                           QString::number(clock.nowSeconds() - 5)}));
}
