/*
 * Tests ConnectionRecords on an in-memory recording database driven by a manual clock, with
 * CloudSync and a MealPlan store built on the same parts. The fixture seeds userbuckets entries
 * holding each user's stored address, signs in as "bert", then clears the write log. Each test
 * calls into ConnectionRecords, runs the clock until idle so the queued database work finishes,
 * and then checks the connections/<owner>/<other> records, message queues or loaded rows in the
 * tree. Helpers write both halves of an approved pair and read single status fields.
 */
#include "sharing/ConnectionRecords.h"
#include "sync/CloudSync.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/RecordingDatabase.h"

namespace {

// The uid of the user whose phone the fixture plays.
const QString me = QStringLiteral("bert");

} // namespace

// Bert's phone on the in-memory tree; the other users exist as records and bucket entries.
class ConnectionRecordsTest : public StoreParts {
protected:
    // Each member is built from the ones declared before it, so the declaration order below has to
    // stay as it is.
    ConnectionRecordsTest()
        : database(clock)
        , sync(clock, database, files, settings)
        , store(StoreContext{clock, files, settings, sync})
        , records(database, store) {
        database.setValue("userbuckets/an/anna", "Anna@Example.com");
        database.setValue("userbuckets/be/bert", "bert@example.com");
        database.setValue("userbuckets/ke/kevin", "kevin@ex.com");
        store.setUid(me);
        store.setEmail(QStringLiteral("bert@example.com"));
        // Runs the work set off by setUid and setEmail, then clears the log so tests see only the
        // writes they cause.
        clock.runUntilIdle();
        database.writes.clear();
    }

    QString request(const QString& typed) {
        // The sentinel tells a callback that never ran apart from the empty key a successful
        // request reports.
        QString result = "<no answer>";
        records.requestConnection(typed, [&](const QString& key) { result = key; });
        clock.runUntilIdle();
        return result;
    }
    QString status(const QString& owner, const QString& other) const {
        return database.tree.valueAt("connections/" + owner + '/' + other + "/status").text();
    }
    void connect(const QString& a, const QString& b) {
        // Writes both directions approved, with a mail made from the uid, which the check on carl
        // and kim relies on.
        for (const auto& [owner, other] : {std::pair{a, b}, std::pair{b, a}}) {
            database.setValue("connections/" + owner + '/' + other,
                              QVariantMap{{"status", "approved"},
                                          {"user_to", other},
                                          {"user_to_mail", other + "@example.com"}});
        }
    }

    RecordingDatabase database;
    CloudSync sync;
    MealPlan store;
    ConnectionRecords records;
};

TEST_F(ConnectionRecordsTest, RequestErrorsWriteNothing) {
    const struct {
        const char* typed;
        const char* errorKey;
    } cases[] = {
        {"anna", "invalid_mail"},
        {"zoe@example.com", "login_failed"},   // no bucket "zo"
        {"ann@example.com", "user_not_known"}, // the bucket has no such address
        {"Bert@Example.com ", "no_self_connection"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(request(c.typed), c.errorKey) << c.typed;
    }
    // No case may write even part of a pair.
    EXPECT_TRUE(database.writes.isEmpty());
}

TEST_F(ConnectionRecordsTest, ARequestWritesThePairAndSendsTheListsAlong) {
    store.setShoppingList({{"Milk", "", "", ""}});
    // Trailing blanks and capitals, and a Kelvin sign the server takes for a "K".
    EXPECT_EQ(request("ANNA@example.COM  "), "");
    EXPECT_EQ(request(QString::fromUtf8("\u212Aevin@ex.com")), "");
    const QVariantMap mine = database.tree.valueAt("connections/bert/anna").map();
    EXPECT_EQ(mine, (QVariantMap{{"status", "requested"},
                                 {"user_to", "anna"},
                                 {"user_to_mail", "Anna@Example.com"}}));
    const QVariantMap theirs = database.tree.valueAt("connections/anna/bert").map();
    EXPECT_EQ(theirs, (QVariantMap{{"status", "pending"},
                                   {"user_to", "bert"},
                                   {"user_to_mail", "bert@example.com"}}));
    EXPECT_EQ(status("kevin", me), "pending");
    EXPECT_EQ(database.tree.valueAt("messages/anna").map().size(), 5);
}

// The records belong to the connections screen, the database to the app: a request or an
// approval made just before the screen goes away is still written in full.
TEST_F(ConnectionRecordsTest, AnswersThatArriveAfterTheRecordsAreGoneAreStillWritten) {
    connect("anna", "carl");
    {
        // shortLived is destroyed before the clock runs, so every answer reaches ConnectionRecords
        // after the object is gone.
        ConnectionRecords shortLived(database, store);
        shortLived.requestConnection("kevin@ex.com", [](const QString&) {});
        shortLived.mergeConnectionGroups("anna", "anna@example.com");
    }
    clock.runUntilIdle();
    EXPECT_EQ(status(me, "kevin"), "requested");
    EXPECT_EQ(status("kevin", me), "pending");
    // anna was connected with carl, so merging with anna's group also connects carl and bert.
    EXPECT_EQ(status(me, "carl"), "approved") << "the requester's circle joins this user";
    EXPECT_EQ(status("carl", me), "approved");
}

TEST_F(ConnectionRecordsTest, AskingAConnectedUserAgainLeavesThePairConnected) {
    connect(me, "anna");
    // An empty key means success, yet the existing approved pair is not set back to requested.
    EXPECT_EQ(request("anna@example.com"), "");
    EXPECT_EQ(status(me, "anna"), "approved");
    EXPECT_EQ(status("anna", me), "approved");
}

TEST_F(ConnectionRecordsTest, ApprovalJoinsTwoCirclesCompletely) {
    // Bert is connected with Carl, Anna with Kim; Anna asks Bert.
    connect(me, "carl");
    connect("anna", "kim");
    database.setValue("connections/anna/bert", QVariantMap{{"status", "requested"},
                                                           {"user_to", "bert"},
                                                           {"user_to_mail", "bert@example.com"}});
    database.setValue("connections/bert/anna", QVariantMap{{"status", "pending"},
                                                           {"user_to", "anna"},
                                                           {"user_to_mail", "anna@example.com"}});
    // The store's own list of bert's connections and their mails must be in place before approval
    // for carl to be joined.
    store.setConnections({"carl"});
    store.setConnectionMailMapping({{"carl", "carl@example.com"}});
    clock.runUntilIdle();

    records.approveConnectionRequest("anna", "anna@example.com");
    clock.runUntilIdle();
    // After approval every ordered pair among the four users must hold an approved record.
    const QStringList everyone{"anna", "bert", "carl", "kim"};
    for (const QString& a : everyone) {
        for (const QString& b : everyone) {
            if (a != b) {
                EXPECT_EQ(status(a, b), "approved") << a.toStdString() << " of " << b.toStdString();
            }
        }
    }
    EXPECT_EQ(database.tree.valueAt("connections/carl/kim/user_to_mail").text(), "kim@example.com");
    EXPECT_EQ(database.tree.valueAt("connections/kim/carl/user_to_mail").text(),
              "carl@example.com");
}

TEST_F(ConnectionRecordsTest, DeclineAndEndDisapproveBothRecordsAndTheListShowsThem) {
    connect(me, "anna");
    connect(me, "carl");
    // A pending record on bert's side only, to see how the list shows one-sided records.
    database.setValue("connections/bert/dora", QVariantMap{{"status", "pending"},
                                                           {"user_to", "dora"},
                                                           {"user_to_mail", "dora@example.com"}});
    records.declineConnectionRequest("anna");
    records.endConnection("carl");
    clock.runUntilIdle();
    EXPECT_EQ(status(me, "anna"), "disapproved");
    EXPECT_EQ(status("anna", me), "disapproved");
    EXPECT_EQ(status(me, "carl"), "disapproved");
    EXPECT_EQ(status("carl", me), "disapproved");

    // Only a status field, so erik's row has an empty mail.
    database.setValue("connections/bert/erik/status", "requested");
    QList<ConnectionRecords::Row> rows;
    records.loadMyConnections([&](const QList<ConnectionRecords::Row>& loaded) { rows = loaded; });
    clock.runUntilIdle();
    ASSERT_EQ(rows.size(), 4);
    QStringList seen;
    for (const auto& row : rows) {
        seen << QStringList{row.uid, row.mail, row.statusKey, row.actionKey}.join('|');
    }
    // Ended and declined pairs carry no action, pending offers "disapprove" and requested offers
    // "cancel_request"; the rows are expected in exactly this order.
    EXPECT_EQ(seen, (QStringList{"anna|anna@example.com|disapproved|",
                                 "carl|carl@example.com|disapproved|",
                                 "dora|dora@example.com|pending|disapprove",
                                 "erik||requested|cancel_request"}));
}
