// The REST database's acknowledged, multi-path and conditional writes against the real
// kestrova-server on loopback: every outcome a caller can meet, and a race of two phones.
#include "tests/backend/BackendFixture.h"

#include <gtest/gtest.h>

namespace {

class AcknowledgedWrites : public BackendFixture {
protected:
    // Turns a callback-style acknowledged write into a returned value. It hands `call` a
    // completion that stores the outcome, then runs the virtual scheduler, timers included, until
    // that outcome arrives. If none comes, the expectation fails and a Rejected outcome with HTTP
    // status 0 and the message "none" is returned instead, so the caller's checks fail rather than
    // read an empty optional.
    WriteOutcome wait(const std::function<void(RealtimeDatabase::WriteCompletion)>& call) {
        std::optional<WriteOutcome> outcome;
        call([&](const WriteOutcome& o) { outcome = o; });
        EXPECT_TRUE(runUntilWithDelays(scheduler, [&] { return outcome.has_value(); }));
        return outcome.value_or(WriteOutcome{WriteOutcome::Rejected, 0, QStringLiteral("none")});
    }
    // The result of one versioned read: the failure message if there was one, the snapshot, and
    // the version that `setValueIfUnchanged` takes as its precondition.
    struct VersionedRead {
        std::optional<QString> error;
        DatabaseSnapshot snapshot;
        QString version;
    };
    // Works like `wait`, but for `readVersioned`. If no answer comes, the result carries the error
    // "no answer" and an empty snapshot and version.
    VersionedRead readVersioned(RestDatabase& database, const QString& path) {
        std::optional<VersionedRead> result;
        database.readVersioned(path, [&](const std::optional<Failure>& error,
                                         const DatabaseSnapshot& snapshot, const QString& version) {
            result = VersionedRead{error ? std::optional(error->message) : std::nullopt, snapshot,
                                   version};
        });
        EXPECT_TRUE(runUntilWithDelays(scheduler, [&] { return result.has_value(); }));
        return result.value_or(VersionedRead{QStringLiteral("no answer"), {}, {}});
    }
    // Dereferences `currentUser()` without checking it, so call it only on a phone that has signed
    // up or signed in.
    QString uidOf(Phone& phone) const { return phone.auth.currentUser()->uid; }
    // Builds a message record for an inbox. Every field is fixed except the sender and the text,
    // so the size cases below control the record's weight through the text's length alone.
    static QVariantMap message(const QString& from, const QString& text) {
        return {{"message", text},
                {"timestamp", qint64(1702474839123)},
                {"type", "SHOPPINGLISTMODIF"},
                {"user_from", from},
                {"meta", "{}"}};
    }
};

// Each case sends one acknowledged write and checks the status, the HTTP status and `stored()`,
// and the message where the case gives one.
TEST_F(AcknowledgedWrites, EachAnswerBecomesItsOutcome) {
    auto a = phone("a");
    auto b = phone("b");
    ASSERT_EQ(signUp(*a, "anna@example.com"), std::nullopt);
    ASSERT_EQ(signUp(*b, "ben@example.com"), std::nullopt);
    const QString backup = "backups/" + uidOf(*a);
    const QString inbox = "messages/" + uidOf(*a);
    RestDatabase& db = a->database;
    // Records b as an approved connection of a before the cases where b writes into a's inbox. The
    // write is fire-and-forget; the versioned read that follows runs the scheduler.
    db.setValue("connections/" + uidOf(*a) + "/" + uidOf(*b),
                QVariantMap{{"status", "approved"}, {"user_to", uidOf(*b)}});
    // This version is taken before any case writes to the backup. The stale-version case later
    // changes the node so that this version no longer matches.
    const QString stale = readVersioned(db, backup).version;
    // A version is expected even though nothing has written the backup node yet.
    ASSERT_FALSE(stale.isEmpty());

    struct Case {
        const char* what;
        std::function<void(RealtimeDatabase::WriteCompletion)> call;
        WriteOutcome::Status status;
        int httpStatus;
        QString message; // empty: not checked
    };
    // The cases run in order and share the server's state. The first case writes stores, the
    // second removes it, and the stale-version case leaves only timestamp 1, which the check after
    // the loop reads.
    const Case cases[] = {
        {"own node",
         [&](auto done) { db.setValue(backup + "/stores", "Market", done); },
         WriteOutcome::Stored,
         200,
         {}},
        {"removal",
         [&](auto done) { db.setValue(backup + "/stores", QVariant(), done); },
         WriteOutcome::Stored,
         200,
         {}},
        {"another user's node",
         [&](auto done) { db.setValue("backups/" + uidOf(*b) + "/stores", "x", done); },
         WriteOutcome::Refused, 403, "Permission denied"},
        {"a stale version",
         [&](auto done) {
             // This unacknowledged write moves the node's version past `stale`, so the conditional
             // write that follows must meet a 412 Conflict.
             db.setValue(backup + "/timestamp", qint64(1));
             db.setValueIfUnchanged(backup, QVariantMap{{"timestamp", qint64(2)}}, stale, done);
         },
         WriteOutcome::Conflict, 412, "Precondition Failed"},
        {"overlapping children",
         [&](auto done) {
             // "a" is a path prefix of "a/b", so the two keys address overlapping nodes and the
             // server rejects the whole PATCH with a 400.
             db.updateChildren(backup, {{"a", 1}, {"a/b", 2}}, done);
         },
         WriteOutcome::Rejected, 400, "PATCH keys overlap"},
        {"a message too large",
         [&](auto done) {
             // The text alone is 2,097,153 characters, one past 2 MiB, so the record is over the
             // stated 2 MB limit whatever its other fields add.
             b->database.setValue(inbox + "/" + b->database.newKey(),
                                  message(uidOf(*b), QString(2 * 1024 * 1024 + 1, u'm')), done);
         },
         WriteOutcome::TooLarge, 413, "Message is larger than 2 MB"},
    };
    // `wait` returns only after each answer arrives, so each case sees the state the cases before
    // it left.
    for (const Case& c : cases) {
        const WriteOutcome outcome = wait(c.call);
        EXPECT_EQ(outcome.status, c.status) << c.what;
        EXPECT_EQ(outcome.httpStatus, c.httpStatus) << c.what;
        // `stored()` must be true for Stored and false for every other status.
        EXPECT_EQ(outcome.stored(), c.status == WriteOutcome::Stored) << c.what;
        if (!c.message.isEmpty()) {
            EXPECT_EQ(outcome.message, c.message) << c.what;
        }
    }
    // The conditional write changed nothing.
    EXPECT_EQ(read(db, backup).snapshot.value, QVariant(QVariantMap{{"timestamp", qint64(1)}}));

    // b fills a's queue: the server's refusal reaches b with its own words.
    WriteOutcome last;
    // Sends messages of 2,097,152 − 300 characters each until one is not stored, with at most 12
    // attempts. The `i == 0` term lets the first send go out while `last` still holds its default
    // value.
    for (int i = 0; i < 12 && (i == 0 || last.stored()); ++i) {
        last = wait([&](auto done) {
            b->database.setValue(inbox + "/" + b->database.newKey(),
                                 message(uidOf(*b), QString(2 * 1024 * 1024 - 300, u'm')), done);
        });
    }
    EXPECT_EQ(last.status, WriteOutcome::TooLarge);
    EXPECT_EQ(last.httpStatus, 413);
    EXPECT_EQ(last.message, "The recipient's message queue is full");

    // Without a server: Unreachable at once, for every kind of acknowledged write; the caller
    // keeps them.
    server->kill();
    // The three writes run one after another, in the order of the braced list. Each one returns at
    // once with no server to answer.
    const WriteOutcome offline[] = {
        wait([&](auto done) { db.setValue(backup + "/stores", "Market", done); }),
        wait([&](auto done) {
            db.updateChildren(backup, {{"stores", "Market"}}, done);
        }),
        wait([&](auto done) { db.setValueIfUnchanged(backup, 1, stale, done); }),
    };
    // An HTTP status of 0 marks a write that got no HTTP answer at all, yet a message still
    // explains the failure.
    for (const WriteOutcome& outcome : offline) {
        EXPECT_EQ(outcome.status, WriteOutcome::Unreachable);
        EXPECT_EQ(outcome.httpStatus, 0);
        EXPECT_FALSE(outcome.message.isEmpty());
    }
    // Reads fail too while the server is down.
    EXPECT_TRUE(readVersioned(db, backup).error.has_value());
    // Waits until the client holds no requests, so nothing is still in flight when the server
    // returns.
    drain(db);
    // Nothing was retried behind the caller's back once the server is back.
    server->startOnSamePort();
    // The node still holds timestamp 1, so none of the three offline writes reached the server
    // after the restart.
    EXPECT_EQ(read(db, backup).snapshot.value, QVariant(QVariantMap{{"timestamp", qint64(1)}}));
}

// Two phones signed into one account race conditional writes over the same version, for three
// rounds. Each round starts from the version the previous winner left.
TEST_F(AcknowledgedWrites, OfTwoPhonesWritingOverTheSameVersionExactlyOneWins) {
    auto first = phone("first");
    ASSERT_EQ(signUp(*first, "anna@example.com"), std::nullopt);
    auto second = phone("second");
    // The second phone signs into the first phone's account instead of creating its own, so both
    // phones write the same backup path.
    ASSERT_EQ(finish([&](AuthService::Completion done) {
                  second->auth.signIn("anna@example.com", password, std::move(done));
              }),
              std::nullopt);
    const QString backup = "backups/" + uidOf(*first);
    first->database.setValue(backup, QVariantMap{{"lists", "v1"}});
    for (int round = 0; round < 3; ++round) {
        const VersionedRead one = readVersioned(first->database, backup);
        const VersionedRead two = readVersioned(second->database, backup);
        ASSERT_EQ(one.error, std::nullopt);
        // Both phones read the same version, so each write carries a precondition that is valid
        // when it is sent.
        ASSERT_EQ(one.version, two.version);
        EXPECT_EQ(one.snapshot.value, two.snapshot.value);

        // Values new to the node: rewriting the value a node holds leaves its version as it is.
        const QString byFirst = QStringLiteral("first %1").arg(round);
        const QString bySecond = QStringLiteral("second %1").arg(round);
        std::optional<WriteOutcome> fromFirst;
        std::optional<WriteOutcome> fromSecond;
        // Both writes are issued before the scheduler runs, so neither completes before the other
        // has been sent.
        first->database.setValueIfUnchanged(backup, QVariantMap{{"lists", byFirst}}, one.version,
                                            [&](const WriteOutcome& o) { fromFirst = o; });
        second->database.setValueIfUnchanged(backup, QVariantMap{{"lists", bySecond}}, two.version,
                                             [&](const WriteOutcome& o) { fromSecond = o; });
        ASSERT_TRUE(runUntilWithDelays(scheduler, [&] { return fromFirst && fromSecond; }));
        // Exactly one of the two writes is stored.
        EXPECT_NE(fromFirst->stored(), fromSecond->stored());
        const WriteOutcome& loser = fromFirst->stored() ? *fromSecond : *fromFirst;
        EXPECT_EQ(loser.status, WriteOutcome::Conflict);
        const VersionedRead after = readVersioned(second->database, backup);
        // The node holds the winner's value, read through the second phone.
        EXPECT_EQ(after.snapshot.map().value("lists").toString(),
                  fromFirst->stored() ? byFirst : bySecond);
        // The winning write moved the version away from the one both phones read.
        EXPECT_NE(after.version, one.version);
    }
}

// The sender stores 10,000 messages with a single `updateChildren`. The recipient reads them and
// watches them, the sender's attempt to remove them all is refused, and the recipient's removal
// empties the queue, which its watcher sees.
TEST_F(AcknowledgedWrites, TheRecipientTakesTenThousandMessagesInOneRequest) {
    auto a = phone("a");
    auto b = phone("b");
    ASSERT_EQ(signUp(*a, "anna@example.com"), std::nullopt);
    ASSERT_EQ(signUp(*b, "ben@example.com"), std::nullopt);
    a->database.setValue("connections/" + uidOf(*a) + "/" + uidOf(*b),
                         QVariantMap{{"status", "approved"}, {"user_to", uidOf(*b)}});
    // Waits until the connection write is done, so the connection is stored before b's multi-path
    // write.
    drain(a->database);
    const QString inbox = "messages/" + uidOf(*a);
    QVariantMap messages;
    QVariantMap removals;
    // `messages` and `removals` use the same keys. In `removals` each key maps to null, which in
    // an update deletes that child.
    for (int i = 0; i < 10000; ++i) {
        // The assertion below that 10,000 children arrive depends on `newKey` never repeating a
        // key on this client.
        const QString key = b->database.newKey();
        messages.insert(key, message(uidOf(*b), QStringLiteral("ShoppingItems+Milk%1").arg(i)));
        removals.insert(key, QVariant());
    }
    ASSERT_EQ(wait([&](auto done) { b->database.updateChildren(inbox, messages, done); }).status,
              WriteOutcome::Stored);
    ASSERT_EQ(read(a->database, inbox).snapshot.map().size(), 10000);
    // The recipient watches its queue, as the app does.
    std::optional<DatabaseSnapshot> watched;
    // The callback may fire many times, so `watched` always holds the latest snapshot.
    a->database.watch(inbox, [&](const DatabaseSnapshot& s) { watched = s; });
    ASSERT_TRUE(runUntilWithDelays(scheduler, [&] { return watched.has_value(); }));
    ASSERT_EQ(watched->map().size(), 10000);
    // The sender cannot take them; nothing of its attempt is applied.
    EXPECT_EQ(wait([&](auto done) { b->database.updateChildren(inbox, removals, done); }).status,
              WriteOutcome::Refused);
    // The refusal applies to the whole request: all 10,000 messages remain.
    EXPECT_EQ(read(a->database, inbox).snapshot.map().size(), 10000);
    EXPECT_EQ(wait([&](auto done) { a->database.updateChildren(inbox, removals, done); }).status,
              WriteOutcome::Stored);
    EXPECT_FALSE(read(a->database, inbox).snapshot.exists);
    // The watcher's latest snapshot also shows the queue gone, which needs a change to arrive
    // after the initial 10,000-message snapshot.
    EXPECT_TRUE(runUntilWithDelays(scheduler, [&] { return !watched->exists; }));
}

} // namespace
