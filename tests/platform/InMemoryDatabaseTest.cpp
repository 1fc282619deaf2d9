// The in-memory tree's acknowledged, multi-path and conditional writes, and its offline mode.
#include "platform/InMemoryDatabase.h"
#include "platform/VirtualScheduler.h"

#include <gtest/gtest.h>

namespace {

// Helpers that turn the database's callback API into return values by draining the virtual
// scheduler.
class InMemoryDatabaseTest : public ::testing::Test {
protected:
    // Fails the test if the completion runs during the call itself. If it never runs, a Rejected
    // outcome with the message "none" comes back, so the test fails on its field checks instead of
    // crashing on an empty optional.
    WriteOutcome write(const std::function<void(RealtimeDatabase::WriteCompletion)>& call) {
        std::optional<WriteOutcome> outcome;
        call([&](const WriteOutcome& o) { outcome = o; });
        // Completions arrive through the main queue, never during the call.
        EXPECT_FALSE(outcome.has_value());
        scheduler.runUntilIdle();
        EXPECT_TRUE(outcome.has_value());
        return outcome.value_or(WriteOutcome{WriteOutcome::Rejected, 0, QStringLiteral("none")});
    }
    struct VersionedRead {
        std::optional<QString> error;
        DatabaseSnapshot snapshot;
        QString version;
    };
    // Same pattern for versioned reads; an error is kept only as its message.
    VersionedRead readVersioned(const QString& path) {
        std::optional<VersionedRead> result;
        database.readVersioned(path, [&](const std::optional<Failure>& error,
                                         const DatabaseSnapshot& snapshot, const QString& version) {
            result = VersionedRead{error ? std::optional(error->message) : std::nullopt, snapshot,
                                   version};
        });
        scheduler.runUntilIdle();
        EXPECT_TRUE(result.has_value());
        return result.value_or(VersionedRead{QStringLiteral("none"), {}, {}});
    }

    // Declared before the database, which takes the scheduler in its constructor.
    VirtualScheduler scheduler;
    InMemoryDatabase database{scheduler};
};

TEST_F(InMemoryDatabaseTest, AcknowledgedWritesStoreAndRemove) {
    // Writing a null value removes the entry, and a parent left without children no longer exists.
    EXPECT_EQ(write([&](auto done) { database.setValue("a/b", 5, done); }).status,
              WriteOutcome::Stored);
    EXPECT_EQ(database.valueAt("a/b").integer(), 5);
    EXPECT_TRUE(write([&](auto done) { database.setValue("a/b", QVariant(), done); }).stored());
    EXPECT_FALSE(database.valueAt("a").exists);
}

TEST_F(InMemoryDatabaseTest, UpdateChildrenWritesAndRemovesSeveralPlacesAtOnce) {
    // Writes without a completion, applied without waiting for an acknowledgement.
    database.setValue("q/m1", QStringLiteral("one"));
    database.setValue("q/m2", QStringLiteral("two"));
    database.setValue("q/m3", QStringLiteral("three"));
    int heard = 0;
    DatabaseSnapshot last;
    database.watch("q", [&](const DatabaseSnapshot& s) {
        ++heard;
        last = s;
    });
    // Delivers the watcher's first notification, then resets the count so only the update below is
    // counted.
    scheduler.runUntilIdle();
    heard = 0;
    // Null values delete m1 and m2, and the key "x/y" is a path that creates the nested node x/y.
    const QVariantMap children{{"m1", QVariant()}, {"m2", QVariant()}, {"x/y", 7}};
    EXPECT_TRUE(write([&](auto done) { database.updateChildren("q", children, done); }).stored());
    EXPECT_EQ(database.valueAt("q").map().keys(), (QStringList{"m3", "x"}));
    EXPECT_EQ(database.valueAt("q/x/y").integer(), 7);
    // One change, heard once.
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(last.map().keys(), (QStringList{"m3", "x"}));
}

TEST_F(InMemoryDatabaseTest, UpdateChildrenIsAllOrNothing) {
    database.setValue("q/m1", QStringLiteral("one"));
    const struct {
        QVariantMap children;
        QString message;
    } cases[] = {
        {{{"m1", QVariant()}, {"m1/x", 1}}, "PATCH keys overlap"},
        {{{"m1", QVariant()}, {"a.b", 1}}, "Invalid key in PATCH"},
        {{{"m1", QVariant()}, {"a//b", 1}}, "Invalid key in PATCH"},
    };
    for (const auto& c : cases) {
        const WriteOutcome outcome =
            write([&](auto done) { database.updateChildren("q", c.children, done); });
        EXPECT_EQ(outcome.status, WriteOutcome::Rejected) << c.message.toStdString();
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(database.valueAt("q/m1").text(), "one");
    }
}

TEST_F(InMemoryDatabaseTest, VersionsFollowTheValueAtAndBelowTheNode) {
    // A node that does not exist still has a non-empty version, and it is the same for every
    // missing path.
    const QString missing = readVersioned("n").version;
    EXPECT_FALSE(missing.isEmpty());
    EXPECT_EQ(readVersioned("other").version, missing); // every missing node is null
    // Writes below the node change its version just as writes at the node do.
    database.setValue("n/a", 1);
    const QString one = readVersioned("n").version;
    EXPECT_NE(one, missing);
    database.setValue("n/b/c", QStringLiteral("deep"));
    const VersionedRead two = readVersioned("n");
    EXPECT_NE(two.version, one);
    EXPECT_EQ(two.snapshot.map().value("a").toLongLong(), 1);
    // A change elsewhere leaves the node's version alone.
    database.setValue("elsewhere", 1);
    EXPECT_EQ(readVersioned("n").version, two.version);
    database.setValue("n/b/c", QStringLiteral("changed"));
    EXPECT_NE(readVersioned("n").version, two.version);
}

TEST_F(InMemoryDatabaseTest, ConditionalWritesCompareVersions) {
    database.setValue("backup/lists", QStringLiteral("v1"));
    const QString seen = readVersioned("backup").version;
    // Two writers read the same version; only the first conditional write goes through.
    EXPECT_TRUE(
        write([&](auto done) {
            // The version read earlier matches, so this write goes through and gives the node a
            // new version.
            database.setValueIfUnchanged("backup", QVariantMap{{"lists", "v2"}}, seen, done);
        }).stored());
    const WriteOutcome second = write([&](auto done) {
        database.setValueIfUnchanged("backup", QVariantMap{{"lists", "v3"}}, seen, done);
    });
    EXPECT_EQ(second.status, WriteOutcome::Conflict);
    // A version mismatch is reported as a conflict carrying HTTP status 412.
    EXPECT_EQ(second.httpStatus, 412);
    EXPECT_EQ(database.valueAt("backup/lists").text(), "v2");
    // On a missing node, the version of "missing" creates it.
    const QString absent = readVersioned("fresh").version;
    EXPECT_TRUE(
        write([&](auto done) { database.setValueIfUnchanged("fresh", 1, absent, done); }).stored());
    EXPECT_EQ(
        write([&](auto done) { database.setValueIfUnchanged("fresh", 2, absent, done); }).status,
        WriteOutcome::Conflict);
}

TEST_F(InMemoryDatabaseTest, UnreachableDatabaseLosesWritesAndSilencesWatchers) {
    database.setValue("n", 1);
    QList<std::optional<qint64>> heard;
    database.watch("n", [&](const DatabaseSnapshot& s) { heard << s.integer(); });
    scheduler.runUntilIdle();
    ASSERT_EQ(heard, (QList<std::optional<qint64>>{1}));

    database.setReachable(false);
    database.setValue("n", 2); // fire-and-forget: lost
    // All three acknowledged kinds of write report Unreachable with HTTP status 0, since no HTTP
    // answer is involved.
    const WriteOutcome outcomes[] = {
        write([&](auto done) { database.setValue("n", 3, done); }),
        write([&](auto done) {
            database.updateChildren("", {{"n", 4}}, done);
        }),
        write([&](auto done) {
            database.setValueIfUnchanged("n", 5, database.versionAt("n"), done);
        }),
    };
    for (const WriteOutcome& outcome : outcomes) {
        EXPECT_EQ(outcome.status, WriteOutcome::Unreachable);
        EXPECT_EQ(outcome.httpStatus, 0);
    }
    EXPECT_TRUE(readVersioned("n").error.has_value());
    std::optional<Failure> readError;
    database.readOnce("n", [&](const auto& error, const auto&) { readError = error; });
    int lateWatcher = 0;
    database.watch("n", [&](const DatabaseSnapshot&) { ++lateWatcher; });
    scheduler.runUntilIdle();
    EXPECT_TRUE(readError.has_value());
    // None of the offline writes landed, not even the fire-and-forget one.
    EXPECT_EQ(database.valueAt("n").integer(), 1);
    EXPECT_EQ(heard.size(), 1);
    EXPECT_EQ(lateWatcher, 0);

    database.setReachable(true);
    // Going back online notifies every watcher with the current value, including the one added
    // while offline.
    scheduler.runUntilIdle();
    // As after a reconnect: every watcher hears the current value.
    EXPECT_EQ(heard, (QList<std::optional<qint64>>{1, 1}));
    EXPECT_EQ(lateWatcher, 1);
    EXPECT_TRUE(write([&](auto done) { database.setValue("n", 6, done); }).stored());
    // The watcher registered before going offline still hears new writes.
    EXPECT_EQ(heard.last(), 6);
}

TEST_F(InMemoryDatabaseTest, ANotificationQueuedBeforeGoingOfflineIsNotHeard) {
    int heard = 0;
    database.watch("n", [&](const DatabaseSnapshot&) { ++heard; });
    scheduler.runUntilIdle();
    // The change notification is queued but has not run yet when the database goes offline, so it
    // is dropped; the count of 1 comes from the first notification at registration.
    database.setValue("n", 1);
    database.setReachable(false);
    scheduler.runUntilIdle();
    EXPECT_EQ(heard, 1);
}

} // namespace
