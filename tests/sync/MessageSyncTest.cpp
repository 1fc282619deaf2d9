#include "store/TextFormat.h"
#include "sync/CloudSync.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/RecordingDatabase.h"

using namespace std::chrono_literals;

namespace {

const QString me = QStringLiteral("bert");
const QString anna = QStringLiteral("anna");
const QString inbox = QStringLiteral("messages/bert");

QVariantMap message(const QVariant& payload, const QVariant& timestamp,
                    const QVariant& sender = anna,
                    const QVariant& type = QStringLiteral("SHOPPINGLISTMODIF")) {
    QVariantMap record{{"message", payload}, {"timestamp", timestamp}, {"user_from", sender}};
    if (type.isValid()) {
        record.insert("type", type);
    }
    return record;
}

QString shopping(const QStringList& names) {
    Table rows;
    for (const QString& name : names) {
        rows << Row{name, "", "", ""};
    }
    return QStringLiteral("ShoppingItems+") + TextFormat::encodeTable(rows);
}

QStringList names(const Table& table) {
    QStringList out;
    for (const Row& row : table) {
        out << row.value(0);
    }
    return out;
}

} // namespace

// One phone (bert's) on the in-memory tree; other users' messages are written into its node.
class MessageSyncTest : public StoreParts {
protected:
    MessageSyncTest()
        : database(clock)
        , sync(clock, database, files, settings)
        , store(StoreContext{clock, files, settings, sync}) {}

    void setRecord(const QString& other, const QString& status) {
        database.setValue("connections/bert/" + other,
                          QVariantMap{{"status", status},
                                      {"user_to", other},
                                      {"user_to_mail", other + "@example.com"}});
    }
    void start(const QStringList& list = {}) {
        setRecord(anna, "approved");
        store.setUid(me);
        store.setEmail(QStringLiteral("bert@example.com"));
        Table rows;
        for (const QString& name : list) {
            rows << Row{name, "", "", ""};
        }
        store.setShoppingList(rows);
        store.watchConnections(
            [this](const QString& uid, const QString& mail) { reported << uid + ' ' + mail; });
        clock.runUntilIdle();
    }
    void send(const QString& key, const QVariantMap& record) {
        database.setValue(inbox + '/' + key, record);
    }
    qint64 nowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch())
            .count();
    }
    QStringList inboxKeys() const { return database.tree.valueAt(inbox).map().keys(); }
    QVariantMap messagesTo(const QString& uid) const {
        return database.tree.valueAt("messages/" + uid).map();
    }

    RecordingDatabase database;
    CloudSync sync;
    MealPlan store;
    QStringList reported;
};

TEST_F(MessageSyncTest, ASaveSendsFiveMessagesToEachConnectedUserWithOneTimestamp) {
    setRecord("carl", "requested");
    setRecord("dora", "pending");
    start({"Milk"});
    EXPECT_EQ(store.connections(), (QStringList{anna, "carl"}));
    EXPECT_EQ(reported, QStringList{"dora dora@example.com"});
    store.save({});
    clock.runUntilIdle();
    for (const QString& uid : {anna, QStringLiteral("carl")}) {
        const QVariantMap sent = messagesTo(uid);
        ASSERT_EQ(sent.size(), 5) << uid.toStdString();
        QStringList kinds;
        QSet<qint64> stamps;
        for (const QVariant& value : sent) { // keys sort in creation order
            const QVariantMap record = value.toMap();
            kinds << record["message"].toString().section('+', 0, 0);
            stamps << record["timestamp"].toLongLong();
            EXPECT_EQ(record["type"], "SHOPPINGLISTMODIF");
            EXPECT_EQ(record["user_from"], me);
        }
        EXPECT_EQ(kinds, (QStringList{"ShoppingItems", "FridgeItems", "Stores", "Sections",
                                      "FridgeSections"}));
        EXPECT_EQ(stamps.size(), 1);
    }
    EXPECT_TRUE(messagesTo("dora").isEmpty());
}

TEST_F(MessageSyncTest, ABatchAppliesInTimestampOrderWritesReloadsPulsesAndDeletes) {
    start({"Bread"});
    const qint64 t = nowMs() + 1000;
    // One delivery with three messages: applied by time, not by key.
    database.setValue(inbox, QVariantMap{{"-b", message(shopping({"Old"}), t + 100)},
                                         {"-a", message(shopping({"Tea", "Jam"}), t + 200)},
                                         {"-c", message("Stores+\nCorner", t + 150)}});
    clock.runDue();
    EXPECT_EQ(names(store.shoppingList()), (QStringList{"Tea", "Jam"}));
    EXPECT_TRUE(store.stores().contains("Corner"));
    EXPECT_EQ(read(LocalFiles::ShoppingList), "\nTea;;;\nJam;;;");
    EXPECT_TRUE(store.shoppingUpdated());
    EXPECT_FALSE(store.isDownloading());
    EXPECT_FALSE(store.isProcessingMessages);
    EXPECT_TRUE(inboxKeys().isEmpty());
    clock.advance(999ms);
    EXPECT_TRUE(store.shoppingUpdated());
    clock.advance(1ms);
    EXPECT_FALSE(store.shoppingUpdated());
    EXPECT_EQ(sync.messages().mark(), t + 200);
    EXPECT_EQ(settings.integer(MessageSync::markKey), t + 200);
}

TEST_F(MessageSyncTest, AMessageArrivingWhileABatchRunsGoesIntoTheNextBatch) {
    start();
    const qint64 t = nowMs() + 1000;
    bool sentDuringBatch = false;
    QObject::connect(&store, &MealPlan::isDownloadingChanged, [&] {
        if (store.isProcessingMessages && !sentDuringBatch) {
            sentDuringBatch = true;
            send("-2", message(shopping({"Second"}), t + 2));
        }
    });
    send("-1", message(shopping({"First"}), t + 1));
    clock.runDue();
    ASSERT_TRUE(sentDuringBatch);
    EXPECT_EQ(names(store.shoppingList()), QStringList{"First"});
    EXPECT_EQ(inboxKeys(), QStringList{"-2"});
    clock.advance(1000ms);
    EXPECT_EQ(names(store.shoppingList()), QStringList{"Second"});
    EXPECT_TRUE(inboxKeys().isEmpty());
}

TEST_F(MessageSyncTest, MessagesThatAreNeverAppliedAreRemovedAndARequestersNewestWait) {
    setRecord("carl", "disapproved");
    setRecord("dora", "pending");
    start({"Bread"});
    const qint64 t = nowMs() + 1000;
    struct Case {
        const char* key;
        QVariantMap record;
        bool stays;
    };
    const Case cases[] = {
        {"-01", message(shopping({"X"}), t, anna, QVariant()), false},  // no type
        {"-02", message(shopping({"X"}), t, anna, "OTHERTYPE"), false}, // taken, no effect
        {"-03", message(shopping({"X"}), "soon"), false},               // timestamp not a number
        {"-04", message(shopping({"X"}), t, 42), false},                // sender not a text
        {"-05", message("ShoppingItems+" + QString(2 * 1024 * 1024, 'x'), t), false}, // too large
        {"-06", message(shopping({"X"}), t, "carl"), false},      // ended connection
        {"-07", message(shopping({"X"}), t, "erik"), false},      // no record
        {"-08", message(shopping({"Old"}), t, "dora"), false},    // older of its kind
        {"-09", message(shopping({"New"}), t + 5, "dora"), true}, // newest of its kind
        {"-10", message("Stores+\nCorner", t, "dora"), true},
    };
    for (const Case& c : cases) {
        send(c.key, c.record);
    }
    clock.runUntilIdle();
    QStringList staying;
    for (const Case& c : cases) {
        if (c.stays) {
            staying << c.key;
        }
    }
    EXPECT_EQ(inboxKeys(), staying);
    EXPECT_EQ(names(store.shoppingList()), QStringList{"Bread"});
}

TEST_F(MessageSyncTest, AnOldMessageDoesNotOverwriteANewerSaveAndTheSenderCatchesUp) {
    start({"Bread"});
    const qint64 sentBeforeTheSave = nowMs();
    clock.advance(10ms);
    store.setShoppingList({{"Bread", "", "", ""}, {"Cheese", "", "", ""}});
    store.save({});
    clock.runUntilIdle();
    database.removeValue("messages/anna");
    clock.runUntilIdle();

    send("-a", message(shopping({"Stale"}), sentBeforeTheSave));
    send("-b", message("Stores+\nCorner", sentBeforeTheSave));
    clock.runUntilIdle();
    EXPECT_EQ(names(store.shoppingList()), (QStringList{"Bread", "Cheese"}));
    EXPECT_TRUE(store.stores().contains("Corner")); // adding stores is always safe
    EXPECT_TRUE(inboxKeys().isEmpty());
    // The sender gets this phone's lists.
    const QVariantMap back = messagesTo(anna);
    ASSERT_EQ(back.size(), 5);
    EXPECT_EQ(back.first().toMap()["message"].toString(), shopping({"Bread", "Cheese"}));
}

TEST_F(MessageSyncTest, TheEmptyBatchAfterTheDeletionsLeavesAnEditAlone) {
    start();
    // The user ticks the item off right after it arrived, before the watcher reports that the
    // taken messages were deleted.
    qsizetype loads = -1;
    QObject::connect(&store, &MealPlan::listsTakenOver, [&] {
        if (loads < 0) {
            loads = store.mealPlanStack().items.size();
            store.setShoppingList(Table());
        }
    });
    send("-a", message(shopping({"Tea"}), nowMs() + 1000));
    clock.runUntilIdle();
    ASSERT_GE(loads, 0);
    EXPECT_TRUE(store.shoppingList().isEmpty());
    EXPECT_EQ(store.mealPlanStack().items.size(), loads);
    EXPECT_TRUE(inboxKeys().isEmpty());
}

TEST_F(MessageSyncTest, ApprovalJoinsTheRequestersWaitingListsIntoThisUsersAndSendsThemBack) {
    setRecord("dora", "pending");
    start({"Bread"});
    const qint64 t = nowMs() + 1000;
    send("-1", message(shopping({"Milk", "Bread"}), t, "dora"));
    send("-2", message("FridgeItems+\nEggs;6;[none]", t, "dora"));
    send("-3", message("Sections+\nFruit", t, "dora"));
    clock.runUntilIdle();
    ASSERT_EQ(inboxKeys().size(), 3);

    setRecord("dora", "approved");
    store.mergeWaitingListsOf("dora");
    clock.runUntilIdle();
    EXPECT_EQ(names(store.shoppingList()), (QStringList{"Bread", "Milk"}));
    EXPECT_EQ(names(store.fridgeList()), QStringList{"Eggs"});
    EXPECT_TRUE(store.shoppingSections().contains("Fruit"));
    EXPECT_EQ(store.shoppingSections().first(), "[none]");
    EXPECT_EQ(read(LocalFiles::ShoppingList), "\nBread;;;\nMilk;;;");
    EXPECT_TRUE(inboxKeys().isEmpty());
    // The joined lists went to the requester (and, by the save, to the rest of the circle).
    bool sentJoined = false;
    for (const QVariant& value : messagesTo("dora")) {
        sentJoined = sentJoined || value.toMap()["message"] == shopping({"Bread", "Milk"});
    }
    EXPECT_TRUE(sentJoined);
}

TEST_F(MessageSyncTest, APendingRequestDoesNotCutOffTheConnectedUsers) {
    setRecord("dora", "pending");
    start();
    EXPECT_EQ(store.connections(), QStringList{anna});
    EXPECT_EQ(store.connectionMailMapping().value(anna), "anna@example.com");
    EXPECT_EQ(reported, QStringList{"dora dora@example.com"});
    send("-a", message(shopping({"Tea"}), nowMs() + 1000));
    clock.runUntilIdle();
    EXPECT_EQ(names(store.shoppingList()), QStringList{"Tea"});
}

TEST_F(MessageSyncTest, AnotherUserOnThePhoneStartsWithoutTheMarkAndTheOldWatchers) {
    start({"Bread"});
    store.save({});
    clock.runUntilIdle();
    ASSERT_GT(sync.messages().mark(), 0);
    sync.stopWatching();
    // Messages for the old user are no longer taken.
    send("-a", message(shopping({"Tea"}), nowMs() + 1000));
    clock.runUntilIdle();
    EXPECT_EQ(inboxKeys(), QStringList{"-a"});

    database.setValue("connections/carl/anna", QVariantMap{{"status", "approved"},
                                                           {"user_to", anna},
                                                           {"user_to_mail", "anna@example.com"}});
    store.setUid(QStringLiteral("carl"));
    store.watchConnections({});
    clock.runUntilIdle();
    EXPECT_EQ(sync.messages().mark(), 0);
    EXPECT_EQ(settings.value(MessageSync::markUserKey).toString(), "carl");
}

TEST_F(MessageSyncTest, ASaveBeforeTheConnectionsAreKnownIsSharedOnceTheyAre) {
    // The phone saves before the connections watcher has reported (a server that did not
    // answer yet): whom to tell is unknown, so nothing can be sent at the save.
    setRecord(anna, "approved");
    store.setUid(me);
    store.setShoppingList({{"Bread", "", "", ""}});
    const qint64 savedAt = nowMs();
    store.save({});
    clock.runUntilIdle();
    EXPECT_TRUE(messagesTo(anna).isEmpty());
    EXPECT_TRUE(sync.messages().hasUnsharedLists());
    EXPECT_EQ(settings.integer(MessageSync::unsharedKey), savedAt);

    clock.advance(5s);
    store.watchConnections({});
    clock.runUntilIdle();
    const QVariantMap sent = messagesTo(anna);
    ASSERT_EQ(sent.size(), 5);
    EXPECT_EQ(sent.first().toMap()["message"].toString(), shopping({"Bread"}));
    // Stamped with the save's time, so a change anna made after it still wins.
    for (const QVariant& record : sent) {
        EXPECT_EQ(record.toMap()["timestamp"].toLongLong(), savedAt);
    }
    EXPECT_FALSE(sync.messages().hasUnsharedLists());

    // Sent once: a later pass of the watcher sends nothing more.
    setRecord("carl", "approved");
    clock.runUntilIdle();
    EXPECT_EQ(messagesTo(anna).size(), 5);
    EXPECT_TRUE(messagesTo("carl").isEmpty());
}
