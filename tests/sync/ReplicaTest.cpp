#include "store/ItemIds.h"
#include "store/UndoStep.h"
#include "sync/ChangePayloads.h"
#include "sync/ListsReplica.h"
#include "sync/SenderMemory.h"

#include <gtest/gtest.h>

namespace {

struct Phone {
    explicit Phone(const QString& node, qint64 offset = 0)
        : clock(node, [this, offset] { return now + offset; }) {}

    // Records the lists as the phone now shows them.
    void record() { replica.recordLocal(lists, clock); }
    void show() { replica.applyTo(lists); }
    void merge(const Phone& other) {
        replica.merge(other.replica);
        clock.observe(other.replica.latestClock());
        show();
    }
    QStringList names() const {
        QStringList out;
        for (const Row& row : lists.shoppingList) {
            out << row.value(0);
        }
        return out;
    }
    void add(const QString& name) {
        lists.shoppingList << Row{name, "", "", ""};
        lists.shoppingIds << QString();
        record();
    }
    void remove(const QString& name) {
        const qsizetype at = names().indexOf(name);
        lists.shoppingList.removeAt(at);
        lists.shoppingIds.removeAt(at);
        record();
    }
    void setQuantity(const QString& name, const QString& quantity) {
        lists.shoppingList[names().indexOf(name)][2] = quantity;
        record();
    }

    qint64 now = 1'700'000'000'000;
    HybridClock clock;
    ListsReplica replica;
    MealPlanSnapshot lists;
};

} // namespace

TEST(Replica, MergingInAnyOrderAndTwiceGivesTheSameLists) {
    Phone anna("a"), bert("b", -600'000), carl("c", 300'000);
    anna.add("Milk");
    bert.merge(anna);
    carl.merge(anna);
    anna.add("Eggs");
    bert.remove("Milk");
    carl.setQuantity("Milk", "2");
    carl.add("Tea");
    Phone one("x"), two("y");
    for (Phone* p : {&anna, &bert, &carl, &bert}) {
        one.merge(*p);
    }
    for (Phone* p : {&carl, &anna, &bert, &carl}) {
        two.merge(*p);
    }
    EXPECT_TRUE(one.replica == two.replica);
    // Milk was bought: the removal applies to the item its maker saw, whatever changed it since.
    EXPECT_EQ(one.names(), (QStringList{"Eggs", "Tea"}));
}

TEST(Replica, TheLaterOfTwoEditsWinsByCausalityNotByWallClock) {
    Phone fast("a", 600'000), slow("b", -600'000);
    fast.add("Milk");
    slow.merge(fast);
    fast.setQuantity("Milk", "1");
    slow.merge(fast);
    // The slow phone's edit comes after it saw the fast phone's: it wins although its wall
    // clock says ten minutes earlier.
    slow.setQuantity("Milk", "3");
    fast.merge(slow);
    EXPECT_EQ(fast.lists.shoppingList, (Table{{"Milk", "", "3", ""}}));
}

TEST(Replica, EditsOfDifferentFieldsAtOnceKeepBothAndOfOneFieldTheLater) {
    // Bert's clock runs a minute ahead, so his edits carry the later stamps.
    Phone anna("a"), bert("b", 60'000);
    anna.add("Milk");
    bert.merge(anna);
    // Exchanged as the messages' metadata carries them.
    const auto exchange = [&] {
        anna.replica.merge(ListsReplica::fromJson(bert.replica.toJson()));
        bert.replica.merge(ListsReplica::fromJson(anna.replica.toJson()));
        anna.show();
        bert.show();
    };
    anna.lists.shoppingList[0][0] = "Oat milk";
    anna.record();
    bert.setQuantity("Milk", "2");
    exchange();
    for (const Phone* phone : {&anna, &bert}) {
        EXPECT_EQ(phone->lists.shoppingList, (Table{{"Oat milk", "", "2", ""}}));
    }
    anna.setQuantity("Oat milk", "1");
    bert.setQuantity("Oat milk", "3");
    exchange();
    for (const Phone* phone : {&anna, &bert}) {
        EXPECT_EQ(phone->lists.shoppingList, (Table{{"Oat milk", "", "3", ""}}));
    }
    EXPECT_TRUE(anna.replica == bert.replica);
}

TEST(Replica, AnItemBroughtBackByUndoIsANewItemEveryoneGets) {
    Phone anna("a"), bert("b");
    anna.add("Milk");
    bert.merge(anna);
    const QString milk = anna.lists.shoppingIds.first();
    anna.remove("Milk");
    anna.lists.shoppingList = {{"Milk", "", "", ""}}; // undo puts the row back with its old id
    anna.lists.shoppingIds = {milk};
    anna.record();
    EXPECT_NE(anna.lists.shoppingIds.first(), milk);
    bert.merge(anna);
    EXPECT_EQ(bert.names(), QStringList{"Milk"});
}

TEST(Replica, AClockFromTheFarFutureDoesNotDragThisPhonesClockAlong) {
    HybridClock clock("a", [] { return qint64(1'700'000'000'000); });
    clock.observe(Hlc{4'102'444'800'000, 0, "z"});
    EXPECT_EQ(clock.tick().wall, 1'700'000'000'000);
    clock.observe(Hlc{1'700'000'100'000, 7, "z"}); // minutes ahead: followed
    EXPECT_EQ(clock.tick(), (Hlc{1'700'000'100'000, 8, "a"}));
    EXPECT_EQ(Hlc::fromText(Hlc{12, 3, "node.with.dots"}.toText()), (Hlc{12, 3, "node.with.dots"}));
    EXPECT_FALSE(Hlc::fromText("12.x.a"));
}

TEST(Replica, ChangesToWhatAFuturePhoneMadeStillCount) {
    // A phone set twenty days ahead makes an item and a section; the others change both later.
    Phone ahead("a", 20LL * 24 * 3600 * 1000), bert("b");
    ahead.add("Jam");
    ahead.lists.shoppingSections = {"[none]", "Cellar", "Dairy"};
    ahead.record();
    bert.merge(ahead);
    bert.setQuantity("Jam", "2");
    bert.lists.shoppingSections = {"[none]", "Dairy"};
    bert.record();
    ahead.merge(bert);
    for (const Phone* phone : {&ahead, &bert}) {
        EXPECT_EQ(phone->lists.shoppingList, (Table{{"Jam", "", "2", ""}}));
        EXPECT_EQ(phone->lists.shoppingSections, (QStringList{"[none]", "Dairy"}));
    }
    // Bert's own clock stays at his time.
    EXPECT_LT(bert.clock.tick().wall, ahead.now + 3600'000);
}

TEST(Replica, SectionsMergeByNameAndTheLaterOrderWins) {
    Phone anna("a"), bert("b");
    anna.lists.shoppingSections = {"[none]", "Dairy", "Bakery"};
    anna.record();
    bert.merge(anna);
    anna.lists.shoppingSections = {"[none]", "Bakery", "Dairy", "Cellar"}; // dragged, added
    anna.record();
    bert.lists.shoppingSections = {"[none]", "Dairy"}; // Bakery removed
    bert.record();
    anna.merge(bert);
    bert.merge(anna);
    EXPECT_EQ(anna.lists.shoppingSections, (QStringList{"[none]", "Dairy", "Cellar"}));
    EXPECT_EQ(bert.lists.shoppingSections, anna.lists.shoppingSections);
}

TEST(Replica, TwoPhonesWithTheSameListsFromBeforeSyncAgreeOnTheirIds) {
    MealPlanSnapshot files;
    files.shoppingList = {{"Milk", "", "", ""}, {"Milk", "", "", ""}, {"Tea", "", "2", ""}};
    files.shoppingSections = {"[none]", "Dairy"};
    ListsReplica one, two;
    MealPlanSnapshot a = files, b = files;
    one.identify(a);
    two.identify(b);
    EXPECT_EQ(a.shoppingIds, b.shoppingIds);
    EXPECT_EQ(QSet<QString>(a.shoppingIds.cbegin(), a.shoppingIds.cend()).size(), 3);
    one.merge(two);
    MealPlanSnapshot shown;
    one.applyTo(shown);
    EXPECT_EQ(shown.shoppingList, files.shoppingList);
}

TEST(Replica, APlainSendersListsAreChangesAgainstWhatItSentLast) {
    using namespace ChangePayloads;
    ListsReplica mine;
    SenderLists memory;
    MealPlanSnapshot lists;
    lists.shoppingList = {{"Bread", "", "", ""}};
    HybridClock clock("me", [] { return qint64(1000); });
    mine.recordLocal(lists, clock);
    mergePlainPayload(ShoppingItems, "Bread;;;\nMilk;;1;", "p", 2000, memory, mine);
    mergePlainPayload(ShoppingItems, "Milk;;2;\nJam;;;", "p", 3000, memory, mine);
    mine.applyTo(lists);
    // Bread was removed, Milk edited (same name), Jam added; nothing doubled.
    EXPECT_EQ(lists.shoppingList, (Table{{"Milk", "", "2", ""}, {"Jam", "", "", ""}}));
    // Another receiver of the same messages gives the new items the same ids.
    ListsReplica theirs;
    SenderLists theirMemory;
    mergePlainPayload(ShoppingItems, "Bread;;;\nMilk;;1;", "p", 2000, theirMemory, theirs);
    EXPECT_EQ(theirMemory.shoppingIds.value(1), memory.shoppingIds.value(0));
}

TEST(ItemIdsAndUndo, EditsKeepIdsAndUndoLeavesOtherPhonesChanges) {
    const Table before{{"Milk", "", "", ""}, {"Tea", "", "", ""}};
    const QStringList ids{"m", "t"};
    // Tea's quantity changed and a row added: the edited row keeps its id by its name.
    const Table after{{"Milk", "", "", ""}, {"Tea", "", "2", ""}, {"Jam", "", "", ""}};
    const QStringList followed = ItemIds::follow(before, ids, after);
    EXPECT_EQ(followed.mid(0, 2), ids);
    EXPECT_EQ(followed[2].size(), 12);

    MealPlanSnapshot was, then, now;
    was.shoppingList = before;
    was.shoppingIds = ids;
    then.shoppingList = after;
    then.shoppingIds = followed;
    // Meanwhile another phone's Eggs arrived and Milk was bought there.
    now.shoppingList = {{"Tea", "", "2", ""}, {"Jam", "", "", ""}, {"Eggs", "", "", ""}};
    now.shoppingIds = {"t", followed[2], "e"};
    const MealPlanSnapshot undone = undoStep(now, then, was);
    EXPECT_EQ(undone.shoppingList, (Table{{"Tea", "", "", ""}, {"Eggs", "", "", ""}}));
    EXPECT_EQ(undone.shoppingIds, (QStringList{"t", "e"}));
}
