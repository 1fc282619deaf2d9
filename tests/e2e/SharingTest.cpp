// Phones as kestrova-cli profiles against a real kestrova-server: connecting, change messages
// both ways, circles of three, declining and ending a connection.
#include "CliPhones.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

class Sharing : public CliPhones {
protected:
    // The phone's connections as uid → status text.
    QMap<QString, QString> connections(const QString& phone) {
        QMap<QString, QString> out;
        for (const QJsonValue& row : cli(phone, {"connections"}).json().toArray()) {
            out.insert(row["uid"].toString(), row["status"].toString());
        }
        return out;
    }
};

// signUp returns the uids that the connections command reports.
TEST_F(Sharing, ConnectedPhonesFollowEachOthersChangesBothWays) {
    const QString anna = signUp("a", "anna@example.com");
    const QString bert = signUp("b", "bert@example.com");
    // Anna's bucket exists, but nobody in it has this address.
    const CliRun unknown = cli("a", {"connect", "anne@example.com"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(unknown.err.contains("There is no Kestrova user with this e-mail address."))
        << unknown.err.constData();

    // Capitals and a trailing space in the address still find Bert.
    ASSERT_NO_FATAL_FAILURE(connect("a", "b", "BERT@example.com "));
    EXPECT_EQ(connections("a"), (QMap<QString, QString>{{bert, "Connected"}}));
    EXPECT_EQ(connections("b"), (QMap<QString, QString>{{anna, "Connected"}}));

    ok("a", {"add", "Milk"});
    ok("a", {"add", "Bread"});
    // Syncs b again and again until its names are exactly Milk, then Bread.
    EXPECT_TRUE(namesBecome("b", {"Milk", "Bread"}));
    ok("b", {"check", "Milk"});
    // Ticking off on b reaches a.
    EXPECT_TRUE(namesBecome("a", {"Bread"}));
    // Ticking off the last item empties the other phone's list too.
    ok("a", {"check", "Bread"});
    EXPECT_TRUE(namesBecome("b", {}));
}

TEST_F(Sharing, ConnectingKeepsBothUsersLists) {
    signUp("a", "anna@example.com");
    signUp("b", "bert@example.com");
    ok("a", {"add", "Milk"});
    ok("b", {"add", "Bread"});
    // Each user had a list before connecting, and neither list is lost.
    ASSERT_NO_FATAL_FAILURE(connect("a", "b", "bert@example.com"));
    // Both phones show the items in the order they were made.
    EXPECT_TRUE(namesBecome("b", {"Milk", "Bread"}));
    EXPECT_TRUE(namesBecome("a", {"Milk", "Bread"}));
    ok("a", {"add", "Tea"});
    EXPECT_TRUE(namesBecome("b", {"Milk", "Bread", "Tea"}));
}

TEST_F(Sharing, ThreeUsersEndUpPairwiseConnectedAfterTwoApprovals) {
    const QString anna = signUp("a", "anna@example.com");
    const QString bert = signUp("b", "bert@example.com");
    const QString carl = signUp("c", "carl@example.com");
    ASSERT_NO_FATAL_FAILURE(connect("a", "b", "bert@example.com"));
    // Carl connects to Bert only, yet afterwards Anna and Carl are connected too.
    ASSERT_NO_FATAL_FAILURE(connect("c", "b", "bert@example.com"));
    EXPECT_EQ(connections("a"), (QMap<QString, QString>{{bert, "Connected"}, {carl, "Connected"}}));
    EXPECT_EQ(connections("c"), (QMap<QString, QString>{{anna, "Connected"}, {bert, "Connected"}}));
    ok("a", {"add", "Jam"});
    // Anna's item reaches both Carl and Bert.
    EXPECT_TRUE(namesBecome("c", {"Jam"}));
    EXPECT_TRUE(namesBecome("b", {"Jam"}));
}

TEST_F(Sharing, ADeclinedRequestAndAnEndedConnectionCarryNoLists) {
    const QString anna = signUp("a", "anna@example.com");
    const QString bert = signUp("b", "bert@example.com");
    ok("a", {"add", "Milk"});
    ok("a", {"connect", "bert@example.com"});
    const CliRun declined = cli("b", {"decline"});
    ASSERT_EQ(declined.exitCode, 0) << declined.err.constData();
    // After b declines, a lists Bert as Declined.
    EXPECT_EQ(connections("a"), (QMap<QString, QString>{{bert, "Declined"}}));
    ok("a", {"add", "Bread"});
    // One second of sync on b; Bread must not arrive.
    ok("b", {"sync", "--seconds", "1"});
    EXPECT_EQ(names("b"), QStringList());
    EXPECT_EQ(cli("b", {"approve"}).exitCode, 1); // nothing waits for an answer any more

    ASSERT_NO_FATAL_FAILURE(connect("a", "b", "bert@example.com"));
    EXPECT_TRUE(namesBecome("b", {"Milk", "Bread"}));
    // Ends the connection from b's side, after which it shows as Declined.
    ok("b", {"end-connection", anna});
    EXPECT_EQ(connections("b"), (QMap<QString, QString>{{anna, "Declined"}}));
    ok("a", {"add", "Tea"});
    ok("b", {"sync", "--seconds", "1"});
    // b keeps what it already had but misses Tea, while a has all three.
    EXPECT_EQ(names("b"), (QStringList{"Milk", "Bread"}));
    EXPECT_EQ(names("a"), (QStringList{"Milk", "Bread", "Tea"}));
}

} // namespace
