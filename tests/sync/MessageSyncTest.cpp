/*
 * Runs bert's MealPlan and CloudSync on a recording in-memory database and writes other users'
 * messages straight into his inbox node. The fixture's start() approves anna, signs bert in, loads
 * local data, optionally saves a first list and then watches connections, with the virtual clock
 * run until idle so that all scheduled work finishes. The tests check what a save sends to each
 * connection, how messages are merged and removed from the inbox, and which messages wait or are
 * dropped. One test adds a second phone, anna's, with its own sync and store on the same tree.
 */
#include "store/TextFormat.h"
#include "sync/CloudSync.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/RecordingDatabase.h"
#include "tests/sync/ListText.h"
#include "tests/sync/SimulatedNetwork.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace std::chrono_literals;

namespace {

const QString me = QStringLiteral("bert");
const QString anna = QStringLiteral("anna");
// The node other users write bert's messages into; the tests read it back to check that applied or
// rejected messages were removed.
const QString inbox = QStringLiteral("messages/bert");

// Builds one inbox record; passing an invalid type leaves the "type" key out entirely, which one
// rejection case relies on.
QVariantMap message(const QVariant& payload, const QVariant& timestamp,
                    const QVariant& sender = anna,
                    const QVariant& type = QStringLiteral("SHOPPINGLISTMODIF")) {
    QVariantMap record{{"message", payload}, {"timestamp", timestamp}, {"user_from", sender}};
    if (type.isValid()) {
        record.insert("type", type);
    }
    return record;
}

// A shopping payload whose rows carry only a name, encoded as the sender would encode it.
QString shopping(const QStringList& names) {
    Table rows;
    for (const QString& name : names) {
        rows << Row{name, "", "", ""};
    }
    return QStringLiteral("ShoppingItems+") + TextFormat::encodeTable(rows);
}

} // namespace

// One phone (bert's) on the in-memory tree; other users' messages are written into its node.
class MessageSyncTest : public StoreParts {
protected:
    // Members are initialised in declaration order (database, sync, store), which matches the
    // dependencies: sync needs the database and store needs sync.
    MessageSyncTest()
        : database(clock)
        , sync(clock, database, files, settings)
        , store(StoreContext{clock, files, settings, sync}) {}

    // Writes bert's connection record towards another user; the status decides whether that user
    // receives lists and whether their messages are applied.
    void setRecord(const QString& other, const QString& status) {
        database.tree.setValue("connections/bert/" + other,
                               QVariantMap{{"status", status},
                                           {"user_to", other},
                                           {"user_to_mail", other + "@example.com"}});
    }
    // Every test calls this once before sending anything, so that bert is signed in and anna is
    // approved.
    void start(const QStringList& list = {}) {
        setRecord(anna, "approved");
        store.changeUser(me, QStringLiteral("bert@example.com"));
        store.loadLocalData([this, list](const MealPlanSnapshot& loaded) {
            store.takeOverLists(loaded);
            Table rows;
            for (const QString& name : list) {
                rows << Row{name, "", "", ""};
            }
            // Only a non-empty list is saved, so start() with no names leaves the loaded lists as
            // they were.
            if (!rows.isEmpty()) {
                store.setShoppingList(rows);
                store.save({});
            }
            // Reported users are collected as "uid mail"; the first test shows a pending record is
            // reported this way, not treated as a connection.
            store.watchConnections(
                [this](const QString& uid, const QString& mail) { reported << uid + ' ' + mail; });
        });
        clock.runUntilIdle();
    }
    void send(const QString& key, const QVariantMap& record) {
        database.tree.setValue(inbox + '/' + key, record);
    }
    qint64 nowMs() const { return clock.nowMillis(); }
    // An empty result means every message was either applied or dropped.
    QStringList inboxKeys() const { return database.tree.valueAt(inbox).map().keys(); }
    QList<QVariantMap> messagesTo(const QString& uid) const {
        QList<QVariantMap> out;
        for (const QVariant& value : database.tree.valueAt("messages/" + uid).map()) {
            out << value.toMap();
        }
        return out;
    }
    // The UserChange guard is closed before save is called, so the list change is made inside it
    // and saved afterwards.
    void addItem(const QString& name) {
        {
            MealPlan::UserChange change(store);
            store.setShoppingList(Table(store.shoppingList()) << Row{name, "", "", ""});
        }
        store.save({});
        clock.runUntilIdle();
    }

    RecordingDatabase database;
    CloudSync sync;
    MealPlan store;
    QStringList reported;
};

// carl's request counts as a connection, while dora's pending record is only reported.
TEST_F(MessageSyncTest, AChangeSendsTheChangedListsWithMetadataToEachConnectedUser) {
    setRecord("carl", "requested");
    setRecord("dora", "pending");
    start({"Milk"});
    // Connections hold the approved and the requested users, in this order.
    EXPECT_EQ(store.connections(), (QStringList{anna, "carl"}));
    EXPECT_EQ(reported, QStringList{"dora dora@example.com"});
    // The first lists each user gets are all five.
    for (const QString& uid : {anna, QStringLiteral("carl")}) {
        QStringList kinds;
        for (const QVariantMap& record : messagesTo(uid)) { // keys sort in creation order
            kinds << record["message"].toString().section('+', 0, 0);
        }
        EXPECT_EQ(kinds, (QStringList{"ShoppingItems", "FridgeItems", "Stores", "Sections",
                                      "FridgeSections"}))
            << uid.toStdString();
    }
    // After that a save sends only the lists it changed.
    database.tree.removeValue("messages");
    // With the earlier messages cleared, one more row makes a single shopping payload that carries
    // the whole list, Milk and Tea.
    addItem("Tea");
    for (const QString& uid : {anna, QStringLiteral("carl")}) {
        const QList<QVariantMap> sent = messagesTo(uid);
        ASSERT_EQ(sent.size(), 1) << uid.toStdString();
        const QVariantMap& record = sent.first();
        EXPECT_EQ(record["type"], "SHOPPINGLISTMODIF");
        EXPECT_EQ(record["user_from"], me);
        EXPECT_EQ(record["message"], shopping({"Milk", "Tea"}));
        // The meta field is a JSON text carrying version 1 and a "list" object.
        const QJsonObject meta =
            QJsonDocument::fromJson(record["meta"].toString().toUtf8()).object();
        EXPECT_EQ(meta["v"].toInt(), 1);
        EXPECT_TRUE(meta["list"].isObject());
    }
    database.tree.removeValue("messages");
    store.save({}); // nothing changed: nothing to send
    clock.runUntilIdle();
    EXPECT_TRUE(messagesTo(anna).isEmpty());
    EXPECT_TRUE(messagesTo("dora").isEmpty());
    // No write is left waiting for bert, so the empty save did not queue anything.
    EXPECT_EQ(sync.unsentWrites(me), 0);
}

// Both phones use the same tree, so each one's outgoing messages land in the other's inbox.
TEST_F(MessageSyncTest, TwoPhonesMergeEachOthersConcurrentChanges) {
    // Anna's phone on the same tree, with a clock ten minutes behind Bert's.
    QTemporaryDir annasDir;
    Documents annasDocuments(annasDir.filePath("Documents"));
    Settings annasSettings(annasDir.filePath("settings.ini"));
    LocalFiles annasFiles(annasDocuments, annasSettings, localizer,
                          LocaleInfo::fromIdentifier(QStringLiteral("en_US")));
    // anna's clock runs ten minutes behind bert's, so her concurrent edit carries an earlier wall
    // time.
    PhoneClock annasClock(clock, -10min);
    CloudSync annasSync(annasClock, database, annasFiles, annasSettings);
    MealPlan annas(StoreContext{annasClock, annasFiles, annasSettings, annasSync});
    // anna's approved record towards bert lets her phone send to him and apply his messages.
    database.tree.setValue(
        "connections/anna/bert",
        QVariantMap{{"status", "approved"}, {"user_to", "bert"}, {"user_to_mail", "b@x"}});
    start({"Milk", "Bread"});
    annas.changeUser(anna, QStringLiteral("anna@example.com"));
    annas.loadLocalData([&](const MealPlanSnapshot& loaded) {
        annas.takeOverLists(loaded);
        annas.watchConnections({});
    });
    clock.runUntilIdle();
    // anna's phone picks up bert's first lists when it starts.
    EXPECT_EQ(names(annas.shoppingList()), (QStringList{"Milk", "Bread"}));

    // Both change at once: each phone's change reaches the other.
    {
        MealPlan::UserChange change(annas);
        annas.setShoppingList(Table(annas.shoppingList()) << Row{"Eggs", "", "", ""});
    }
    annas.save({});
    {
        MealPlan::UserChange change(store);
        // Keeps only the row at index 1, Bread.
        store.setShoppingList({store.shoppingList().at(1)}); // Milk bought
    }
    store.save({});
    clock.runUntilIdle();
    // bert's removal of Milk and anna's addition of Eggs both survive on both phones, despite her
    // clock being behind.
    EXPECT_EQ(names(store.shoppingList()), (QStringList{"Bread", "Eggs"}));
    EXPECT_EQ(names(annas.shoppingList()), (QStringList{"Bread", "Eggs"}));
    // Both phones hold the same item ids, not just the same names.
    EXPECT_EQ(store.shoppingIds(), annas.shoppingIds());
    EXPECT_TRUE(inboxKeys().isEmpty());
    // The local shopping file holds the merged list in the store's text format.
    EXPECT_EQ(read(LocalFiles::ShoppingList), "\nBread;;;\nEggs;;;");
}

TEST_F(MessageSyncTest, APlainSendersListsAreReadAsChangesAndItGetsTheMergedListsOnce) {
    start({"Bread"});
    // Clears the five first lists bert sent to anna at start, so that later checks see only
    // replies.
    database.tree.removeValue("messages/anna");
    const qint64 t = nowMs();
    // A phone that knows only the payloads: first its lists, then the same with Milk added and
    // Bread bought.
    send("-1", message(shopping({"Bread", "Jam"}), t));
    clock.runUntilIdle();
    EXPECT_EQ(names(store.shoppingList()), (QStringList{"Bread", "Jam"}));
    // The merged list equals what was sent, so no reply is written.
    EXPECT_TRUE(messagesTo(anna).isEmpty()) << "its lists equal the merged ones: no reply";

    // Rice is added only on bert's phone and sent; that outgoing message is then cleared.
    addItem("Rice");
    database.tree.removeValue("messages/anna");
    clock.runUntilIdle();
    // It has not seen Rice yet: its lists do not remove it.
    send("-2", message(shopping({"Jam", "Milk"}), t + 5000));
    clock.runUntilIdle();
    // Rows in the order they were made: Rice after the deferred backup, minutes later.
    EXPECT_EQ(names(store.shoppingList()), (QStringList{"Jam", "Milk", "Rice"}));
    const QList<QVariantMap> reply = messagesTo(anna);
    // One reply made of all five payloads, with the shopping payload first.
    ASSERT_EQ(reply.size(), 5) << "the merged lists differ from what it sent: one reply";
    EXPECT_EQ(reply.first()["message"], shopping({"Jam", "Milk", "Rice"}));
    database.tree.removeValue("messages/anna");
    clock.runUntilIdle();

    // It applied the reply and sends it back unchanged: nothing changes, nobody answers.
    send("-3", message(shopping({"Jam", "Milk", "Rice"}), t + 9000));
    send("-4", message(QStringLiteral("ShoppingItems+"), t + 9500)); // an empty payload: nothing
    clock.runUntilIdle();
    EXPECT_EQ(names(store.shoppingList()), (QStringList{"Jam", "Milk", "Rice"}));
    EXPECT_TRUE(messagesTo(anna).isEmpty());
    EXPECT_TRUE(inboxKeys().isEmpty());
}

// A merely requested connection counts for sending, but carl's messages are not applied until he
// approves.
TEST_F(MessageSyncTest, MessagesFromSomeoneOnlyAskedWaitForTheirApproval) {
    setRecord("carl", "requested"); // Bert asked Carl; Carl never answered
    start({"Bread"});
    const qint64 t = nowMs();
    send("-1", message(QStringLiteral("ShoppingItems+"), t, "carl"));
    send("-2", message(shopping({"Tea"}), t + 1, "carl"));
    clock.runUntilIdle();
    EXPECT_EQ(names(store.shoppingList()), QStringList{"Bread"});
    // The unapproved messages stay in the inbox rather than being dropped.
    EXPECT_EQ(inboxKeys(), (QStringList{"-1", "-2"}));
    // Carl approves: his lists come in, merged, not replacing Bert's.
    setRecord("carl", "approved");
    // Changing the record to approved is enough; the waiting messages are applied without another
    // send.
    clock.runUntilIdle();
    EXPECT_EQ(names(store.shoppingList()), (QStringList{"Bread", "Tea"}));
    EXPECT_TRUE(inboxKeys().isEmpty());
}

// Each record is unusable in a different way, and all of them must leave the inbox without
// changing the list.
TEST_F(MessageSyncTest, MessagesThatAreNeverAppliedAreRemoved) {
    setRecord("carl", "disapproved");
    start({"Bread"});
    const qint64 t = nowMs();
    struct Case {
        const char* key;
        QVariantMap record;
    };
    const Case cases[] = {
        {"-01", message(shopping({"X"}), t, anna, QVariant())},  // no type
        {"-02", message(shopping({"X"}), t, anna, "OTHERTYPE")}, // taken, no effect
        {"-03", message(shopping({"X"}), "soon")},               // timestamp not a number
        {"-04", message(shopping({"X"}), t, 42)},                // sender not a text
        {"-05", message("ShoppingItems+" + QString(2 * 1024 * 1024, 'x'), t)}, // too large
        {"-06", message(shopping({"X"}), t, "carl")},                          // ended connection
        {"-07", message(shopping({"X"}), t, "erik")},                          // no record
    };
    for (const Case& c : cases) {
        send(c.key, c.record);
    }
    clock.runUntilIdle();
    EXPECT_TRUE(inboxKeys().isEmpty());
    EXPECT_EQ(names(store.shoppingList()), QStringList{"Bread"});
}

TEST_F(MessageSyncTest, AMessageFromTheFutureChangesNothingForLaterMessages) {
    start({"Bread"});
    // A timestamp far beyond the virtual clock's now.
    const qint64 year2100 = 4'102'444'800'000;
    send("-1", message(QStringLiteral("Stores+\nCorner"), year2100));
    send("-2", message(shopping({"Bread", "Tea"}), year2100));
    clock.runUntilIdle();
    // Later lists from anyone still count, and this phone's own clock stays its own.
    send("-3", message(shopping({"Tea", "Jam"}), nowMs()));
    clock.runUntilIdle();
    // Bread is gone and Jam is there; Tea, made "in 2100", sorts last.
    EXPECT_EQ(names(store.shoppingList()), (QStringList{"Jam", "Tea"}));
    // The replica's clock has not jumped to the sender's future time.
    EXPECT_LT(sync.replica().clock().last().wall, year2100);
    addItem("Rice");
    // Rice, made now, sorts before Tea.
    EXPECT_EQ(names(store.shoppingList()), (QStringList{"Jam", "Rice", "Tea"}));
}

// Ten thousand messages naming only fifty distinct stores.
TEST_F(MessageSyncTest, AFloodOfMessagesIsMergedInOnePassAndRemovedInOneWrite) {
    start();
    QVariantMap flood;
    const qint64 t = nowMs();
    for (int i = 0; i < 10000; ++i) {
        // Keys are zero-padded to five digits, so their text order is also their numeric order.
        flood.insert(QStringLiteral("-%1").arg(i, 5, 10, QChar(u'0')),
                     message(QStringLiteral("Stores+\nShop %1").arg(i % 50), t + i));
    }
    database.tree.setValue(inbox, flood);
    // The patch counter is reset after the flood is written, so only the removal writes are
    // counted.
    database.patches = 0;
    clock.runUntilIdle();
    EXPECT_TRUE(inboxKeys().isEmpty());
    EXPECT_EQ(store.stores().size(), 50);
    // All ten thousand keys are removed with a single patch.
    EXPECT_EQ(database.patches, 1);
}
