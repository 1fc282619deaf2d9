#include "tests/store/StoreFixture.h"

#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {
Table oneRow(const char* name) {
    return {{QString::fromUtf8(name), QString()}};
}
} // namespace

class MealPlanTest : public StoreFixture {
protected:
    // Completion that counts its calls and keeps the last error.
    MealPlan::SaveCompletion counting(int& calls, std::optional<QString>& error) {
        return [&calls, &error](const std::optional<Failure>& e) {
            ++calls;
            error = e ? std::optional(e->message) : std::nullopt;
        };
    }
};

TEST_F(MealPlanTest, SaveWritesOnTheBackgroundAndReportsSuccess) {
    int calls = 0;
    std::optional<QString> error;
    store.setShoppingList(oneRow("milk"));
    store.save(counting(calls, error));
    EXPECT_EQ(read(LocalFiles::ShoppingList).toStdString(), "<missing>");
    clock.runDue();
    EXPECT_EQ(read(LocalFiles::ShoppingList).toStdString(), "\nmilk;");
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(error);
    EXPECT_FALSE(store.isDownloading());
    EXPECT_EQ(settings.integer(LocalFiles::timestampKey).value_or(0), clock.nowSeconds());
    // The live store carries the time of its own save, so it never restores that save's backup.
    EXPECT_EQ(store.internalStamp().seconds, clock.nowSeconds());
}

TEST_F(MealPlanTest, ASaveIsStampedByTheWallClockWhenTheStoreHasOne) {
    // The CLI's virtual clock has run three minutes of delays within a second of real time; its
    // saves are compared with other phones' and so carry the real time.
    VirtualScheduler wallClock(clock.now());
    MealPlan stamped(StoreContext{clock, files, settings, sync, &wallClock});
    clock.advance(180s);
    stamped.setShoppingList(oneRow("milk"));
    stamped.save({});
    clock.runDue();
    EXPECT_EQ(settings.integer(LocalFiles::timestampKey), wallClock.nowSeconds());
    EXPECT_EQ(settings.integer(LocalFiles::timestampMillisKey), wallClock.nowMillis());
    EXPECT_EQ(stamped.internalStamp().order(), wallClock.nowMillis());
    // Still after the state it replaces, within the same second.
    stamped.save({});
    clock.runDue();
    EXPECT_EQ(stamped.internalStamp().seconds, wallClock.nowSeconds());
    EXPECT_EQ(stamped.internalStamp().order(), wallClock.nowMillis() + 1);
}

// Saves that find the store busy wait for it, however long it takes, without writing beside
// it; when it is done they make one write of the state current then, and every one of them
// hears how it went.
TEST_F(MealPlanTest, BusySavesWaitForTheStoreAndMakeOneWriteOfTheCurrentState) {
    store.setIsDownloading(true); // a load is running
    int firstCalls = 0, secondCalls = 0;
    std::optional<QString> error = QStringLiteral("not called");
    store.setShoppingList(oneRow("first"));
    store.save(counting(firstCalls, error));
    EXPECT_TRUE(store.queuedSave());
    store.save(counting(secondCalls, error));
    clock.advance(60s);
    EXPECT_TRUE(store.queuedSave());
    EXPECT_EQ(read(LocalFiles::ShoppingList).toStdString(), "<missing>");
    EXPECT_EQ(firstCalls + secondCalls, 0);

    QSignalSpy busy(&store, &MealPlan::isDownloadingChanged);
    store.setShoppingList(oneRow("current"));
    store.setIsDownloading(false);
    EXPECT_FALSE(store.queuedSave());
    clock.runDue();
    EXPECT_EQ(read(LocalFiles::ShoppingList).toStdString(), "\ncurrent;");
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 1);
    EXPECT_EQ(error, std::nullopt);
    // Idle, one write (busy and idle again), and nothing more.
    EXPECT_EQ(busy.count(), 3);
}

TEST_F(MealPlanTest, FailedWriteReachesTheCompletionAndClearsTheBusyFlag) {
    blockFile(LocalFiles::Stores);
    QSignalSpy failed(&store, &MealPlan::saveFailed);
    store.save(store.standardCompletion());
    clock.runDue();
    EXPECT_EQ(failed.count(), 1);
    EXPECT_FALSE(store.isDownloading());
    EXPECT_FALSE(settings.contains(LocalFiles::timestampKey));

    int calls = 0;
    std::optional<QString> error;
    store.saveLocally(counting(calls, error));
    clock.runDue();
    EXPECT_TRUE(error.has_value());
}

TEST_F(MealPlanTest, LoadPutsTheFreshStoreOnTheUndoStackAndHandsItOver) {
    write(LocalFiles::ShoppingList, QStringLiteral("\nmilk;"));
    settings.setValue(LocalFiles::timestampKey, 4242);
    QSignalSpy busy(&store, &MealPlan::isDownloadingChanged);
    bool handedOver = false;
    store.loadLocalData([&](const MealPlanSnapshot& loaded) {
        EXPECT_TRUE(store.isDownloading());
        EXPECT_EQ(store.undoDepth(), 1);
        store.takeOverLists(loaded);
        handedOver = true;
    });
    EXPECT_TRUE(store.isDownloading());
    clock.runDue();
    EXPECT_TRUE(handedOver);
    EXPECT_FALSE(store.isDownloading());
    EXPECT_EQ(store.shoppingList(), (Table{{QStringLiteral("milk"), QString()}}));
    EXPECT_EQ(store.internalStamp().seconds, 4242);
    EXPECT_EQ(busy.count(), 2);
}

TEST_F(MealPlanTest, UndoGoesBackOneLoadedStateAtATime) {
    auto loadWith = [&](const char* item) {
        write(LocalFiles::ShoppingList, QStringLiteral("\n%1;").arg(QString::fromUtf8(item)));
        store.loadLocalData([&](const MealPlanSnapshot& loaded) { store.takeOverLists(loaded); });
        clock.runDue();
    };
    auto first = [&] { return store.shoppingList().first().first().toStdString(); };
    loadWith("one");
    loadWith("two");
    loadWith("three");
    ASSERT_EQ(store.undoDepth(), 3);

    store.undo(); // the restored state stays on top: it is the current one
    EXPECT_EQ(first(), "two");
    EXPECT_EQ(store.undoDepth(), 2);
    clock.runDue(); // undo saves
    EXPECT_EQ(read(LocalFiles::ShoppingList).toStdString(), "\ntwo;");

    store.undo();
    EXPECT_EQ(first(), "one");
    EXPECT_EQ(store.undoDepth(), 1);
    store.undo(); // one entry: nothing to go back to
    EXPECT_EQ(store.undoDepth(), 1);
    EXPECT_EQ(first(), "one");
}

TEST_F(MealPlanTest, EachUserChangeIsOneUndoStepAndReceivedChangesStay) {
    store.loadLocalData([&](const MealPlanSnapshot& loaded) { store.takeOverLists(loaded); });
    clock.runDue();
    ASSERT_EQ(store.undoDepth(), 1);
    auto change = [&](const char* name) {
        const MealPlan::UserChange step(store);
        store.setShoppingList(store.shoppingList() + oneRow(name));
        {
            const MealPlan::UserChange nested(store); // part of the same step
            store.setShoppingSuggestions(store.shoppingSuggestions() + QStringList{name});
        }
    };
    auto names = [&] {
        std::string out;
        for (const Row& row : store.shoppingList()) {
            out += row.first().toStdString() + " ";
        }
        return out;
    };
    change("milk");
    change("eggs");
    EXPECT_EQ(store.undoDepth(), 3);
    { const MealPlan::UserChange nothing(store); } // no change: no step
    EXPECT_EQ(store.undoDepth(), 3);

    // Another phone's change arrives, merged: it is no step of this user's.
    MealPlanSnapshot received = store.makeSnapshot();
    received.shoppingList += oneRow("bread");
    received.shoppingIds << QStringLiteral("breadId");
    store.takeOverMergedLists(received);
    EXPECT_EQ(names(), "milk eggs bread ");
    EXPECT_EQ(store.undoDepth(), 3);

    // Undo takes back this user's changes, one at a time, and leaves the received one.
    store.undo();
    EXPECT_EQ(names(), "milk bread ");
    store.undo();
    EXPECT_EQ(names(), "bread ");
    EXPECT_EQ(store.shoppingSuggestions(), QStringList{});
    EXPECT_EQ(store.undoDepth(), 1);
}

TEST_F(MealPlanTest, AChangeBeforeAnyLoadCanBeUndoneAndTheStackKeepsFifty) {
    {
        const MealPlan::UserChange step(store);
        store.setStores({QStringLiteral("s0")});
    }
    EXPECT_EQ(store.undoDepth(), 2); // the state before and the state after
    store.undo();
    EXPECT_EQ(store.stores(), TextList{});

    for (int i = 1; i <= MealPlan::undoLimit + 10; ++i) {
        const MealPlan::UserChange step(store);
        store.setStores({QStringLiteral("s%1").arg(i)});
    }
    EXPECT_EQ(store.undoDepth(), MealPlan::undoLimit);
    while (store.undoDepth() > 1) {
        store.undo();
    }
    // The oldest states were dropped: the way back ends 49 changes before the last one.
    EXPECT_EQ(store.stores(), TextList{QStringLiteral("s%1").arg(MealPlan::undoLimit + 10 -
                                                                 (MealPlan::undoLimit - 1))});
}

TEST_F(MealPlanTest, AChangeThatSkippedTheStackStillGetsItsOwnStep) {
    {
        const MealPlan::UserChange step(store);
        store.setStores({QStringLiteral("a")});
    }
    store.setStores({QStringLiteral("b")}); // not a user change (a photo arriving, say)
    {
        const MealPlan::UserChange step(store);
        store.setStores({QStringLiteral("c")});
    }
    store.undo();
    EXPECT_EQ(store.stores(), TextList{QStringLiteral("b")});
    store.undo();
    EXPECT_EQ(store.stores(), TextList{QStringLiteral("a")});
}

TEST_F(MealPlanTest, SnapshotCopiesListsUserAndConnectionsOnly) {
    store.setShoppingList(oneRow("milk"));
    store.setUid(QStringLiteral("u1"));
    store.setEmail(QStringLiteral("a@example.com"));
    store.setConnections({QStringLiteral("u2")});
    store.setInternalStamp({10, 10'000});
    MealPlanSnapshot copy = store.makeSnapshot();
    EXPECT_EQ(copy.shoppingList, store.shoppingList());
    EXPECT_EQ(copy.uid, store.uid());
    EXPECT_EQ(copy.connections, store.connections());
    EXPECT_EQ(copy.internalTimestamp, 0);
    store.setShoppingList({});
    EXPECT_EQ(copy.shoppingList.size(), 1);
}

TEST_F(MealPlanTest, EveryAssignmentNotifiesEvenWhenEqual) {
    QSignalSpy changed(&store, &MealPlan::storesChanged);
    store.setStores({});
    store.setStores({});
    EXPECT_EQ(changed.count(), 2);
}

// Each assignment of an item list says which items it added, changed or removed, with their
// rows; one that changes nothing says nothing.
TEST_F(MealPlanTest, AnAssignmentReportsTheItemsItChanged) {
    auto describe = [](const ItemChanges& changes) {
        QStringList out;
        auto list = [&out](const char* what, const QList<ItemChanges::Item>& items) {
            for (const ItemChanges::Item& item : items) {
                out << QStringLiteral("%1 %2@%3").arg(QLatin1String(what), item.id).arg(item.row);
            }
        };
        list("added", changes.added);
        list("changed", changes.changed);
        list("removed", changes.removed);
        if (changes.reordered) {
            out << QStringLiteral("reordered");
        }
        return out.join(QStringLiteral(", ")).toStdString();
    };
    const Table abcd{{"a"}, {"b"}, {"c"}, {"d"}};
    const QStringList ids{"A", "B", "C", "D"};
    struct Case {
        const char* what;
        Table rows;
        QStringList ids;
        std::string changes;
    };
    const QList<Case> cases{
        {"one added in the middle",
         {{"a"}, {"b"}, {"x"}, {"c"}, {"d"}},
         {"A", "B", "X", "C", "D"},
         "added X@2"},
        {"one removed", {{"a"}, {"c"}, {"d"}}, {"A", "C", "D"}, "removed B@1"},
        {"edits at both ends", {{"a2"}, {"b"}, {"c"}, {"d2"}}, ids, "changed A@0, changed D@3"},
        {"an edit beside an add and a removal",
         {{"a"}, {"c2"}, {"x"}, {"d"}},
         {"A", "C", "X", "D"},
         "added X@2, changed C@1, removed B@1"},
        {"two rows swapped", {{"a"}, {"c"}, {"b"}, {"d"}}, {"A", "C", "B", "D"}, "reordered"},
        {"all gone", {}, {}, "removed A@0, removed B@1, removed C@2, removed D@3"},
    };
    for (const Case& test : cases) {
        store.setFridgeList(abcd, ids);
        QSignalSpy reported(&store, &MealPlan::fridgeItemsChanged);
        store.setFridgeList(test.rows, test.ids);
        ASSERT_EQ(reported.count(), 1) << test.what;
        EXPECT_EQ(describe(reported.first().first().value<ItemChanges>()), test.changes)
            << test.what;
    }
    QSignalSpy reported(&store, &MealPlan::shoppingItemsChanged);
    store.setShoppingList(store.shoppingList(), store.shoppingIds());
    EXPECT_EQ(reported.count(), 0) << "an equal assignment changes no item";
}
