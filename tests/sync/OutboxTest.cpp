/*
 * Tests the Outbox, which keeps outgoing writes in Documents and retries them against a database
 * until they are taken, dropped or replaced. ScriptedDatabase passes every call through to an
 * InMemoryDatabase, except that the completion-taking setValue first hands out any outcomes the
 * test has queued instead of writing. The tests simulate a kill and restart by destroying the
 * outbox and building a new one on the same documents. They also cover a user switch on the same
 * phone, a recipient whose queue is full, and newer lists replacing unsent ones.
 */
#include "sync/Outbox.h"
#include "platform/Documents.h"
#include "platform/InMemoryDatabase.h"
#include "platform/VirtualScheduler.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

using namespace std::chrono_literals;

namespace {

// The in-memory tree, answering writes with outcomes a test scripts (a full queue, say).
class ScriptedDatabase final : public RealtimeDatabase {
public:
    // The scheduler is kept to deliver scripted outcomes later on the main loop.
    explicit ScriptedDatabase(Scheduler& scheduler) : tree(scheduler), scheduler_(scheduler) {}

    QString newKey() override { return tree.newKey(); }
    void setValue(const QString& path, const QVariant& value) override {
        tree.setValue(path, value);
    }
    void removeValue(const QString& path) override { tree.removeValue(path); }
    void readOnce(const QString& path, ReadCompletion completion) override {
        tree.readOnce(path, std::move(completion));
    }
    void watch(const QString& path, WatchCallback callback) override {
        tree.watch(path, std::move(callback));
    }
    void removeAllWatchers(const QString& path) override { tree.removeAllWatchers(path); }
    // Only this overload is scripted; each call counts as an attempt, and a scripted outcome
    // leaves the tree unwritten.
    void setValue(const QString& path, const QVariant& value, WriteCompletion done) override {
        ++attempts;
        if (!outcomes.empty()) {
            const WriteOutcome outcome = outcomes.front();
            outcomes.pop_front();
            // The completion is posted rather than called inline, so the outbox sees it
            // asynchronously, as it would with a real database.
            scheduler_.onMain([done, outcome] { done(outcome); });
            return;
        }
        tree.setValue(path, value, std::move(done));
    }
    void updateChildren(const QString& path, const QVariantMap& children,
                        WriteCompletion done) override {
        tree.updateChildren(path, children, std::move(done));
    }
    void readVersioned(const QString& path, VersionedReadCompletion completion) override {
        tree.readVersioned(path, std::move(completion));
    }
    void setValueIfUnchanged(const QString& path, const QVariant& value, const QString& version,
                             WriteCompletion done) override {
        tree.setValueIfUnchanged(path, value, version, std::move(done));
    }

    InMemoryDatabase tree;
    // Outcomes are used front first, one per write; once the deque is empty, writes reach the
    // tree.
    std::deque<WriteOutcome> outcomes;
    int attempts = 0;

private:
    Scheduler& scheduler_;
};

// An entry for user uid towards to: its list path is per recipient and kind, and the message key
// is "text-kind", as the expected keys such as "Milk-0" show.
Outbox::Entry message(const QString& uid, const QString& to, int kind, const QString& text) {
    return {uid, QStringLiteral("lists/%1/%2").arg(to).arg(kind),
            QStringLiteral("messages/%1/%2-%3").arg(to, text).arg(kind), text};
}

} // namespace

class OutboxTest : public testing::Test {
protected:
    // Documents lives in a temporary directory that is shared by every outbox one test builds,
    // which is what lets a restarted outbox find earlier writes.
    OutboxTest() : documents(dir.filePath("Documents")), database(clock) {}

    QStringList messagesTo(const QString& uid) const {
        // Keys come back sorted, not in the order they were written.
        return database.tree.valueAt("messages/" + uid).map().keys();
    }

    QTemporaryDir dir;
    Documents documents;
    VirtualScheduler clock;
    ScriptedDatabase database;
};

// The first outbox is destroyed while the server is unreachable; a new outbox on the same
// documents must find both writes and send them.
TEST_F(OutboxTest, WritesTheServerDidNotTakeSurviveAKillAndGoAfterTheRestart) {
    database.tree.setReachable(false);
    {
        Outbox outbox(documents, clock, database);
        outbox.setUser("anna");
        outbox.add({message("anna", "bert", 0, "Milk"), message("anna", "bert", 1, "Eggs")});
        clock.advance(5s);
        EXPECT_EQ(outbox.pendingFor("anna"), 2);
    } // killed: the process ends with the server still away
    database.tree.setReachable(true);
    Outbox restarted(documents, clock, database);
    restarted.setUser("anna");
    clock.runUntilIdle();
    EXPECT_EQ(messagesTo("bert"), (QStringList{"Eggs-1", "Milk-0"}));
    EXPECT_EQ(restarted.pendingFor("anna"), 0);
}

TEST_F(OutboxTest, AnotherUserSigningInNeitherSendsNorLosesTheWrites) {
    database.tree.setReachable(false);
    Outbox outbox(documents, clock, database);
    outbox.setUser("anna");
    outbox.add({message("anna", "bert", 0, "Milk")});
    clock.advance(3s);
    // The outbox has no user while it is offline.
    outbox.setUser(QString()); // signed out while offline
    database.tree.setReachable(true);
    outbox.setUser("carl"); // someone else signs in on this phone
    // carl's write goes at once, while anna's stays pending and is not sent under carl's sign-in.
    outbox.add({message("carl", "dora", 0, "Tea")});
    clock.advance(2min);
    EXPECT_TRUE(messagesTo("bert").isEmpty());
    EXPECT_EQ(messagesTo("dora"), QStringList{"Tea-0"});
    // anna's write is kept while another user is signed in.
    EXPECT_EQ(outbox.pendingFor("anna"), 1);
    outbox.setUser("anna");
    clock.advance(2min);
    // Signing anna in again sends her write.
    EXPECT_EQ(messagesTo("bert"), QStringList{"Milk-0"});
}

// Two TooLarge outcomes make the first attempt and the first retry fail; the next attempt reaches
// the tree.
TEST_F(OutboxTest, AFullQueueIsKeptTriedAgainAndReported) {
    Outbox outbox(documents, clock, database);
    int reports = 0;
    outbox.onFullRecipientsChanged = [&] { ++reports; };
    outbox.setUser("anna");
    database.outcomes = {{WriteOutcome::TooLarge, 413, "The recipient's message queue is full"},
                         {WriteOutcome::TooLarge, 413, "The recipient's message queue is full"}};
    outbox.add({message("anna", "bert", 0, "Milk")});
    clock.runDue();
    // After the first failure the recipient is reported as full, and the write stays pending.
    EXPECT_EQ(outbox.fullRecipients(), QSet<QString>{"bert"});
    EXPECT_EQ(outbox.pendingFor("anna"), 1);
    clock.advance(10min);
    EXPECT_EQ(messagesTo("bert"), QStringList{"Milk-0"});
    EXPECT_TRUE(outbox.fullRecipients().isEmpty());
    EXPECT_EQ(reports, 2); // full, then taking changes again
}

// While the server is unreachable, newer lists for the same recipient and kind replace the unsent
// ones, leaving one pending write per recipient.
TEST_F(OutboxTest, ANewerListReplacesAnUnsentOneAndARefusalIsDropped) {
    database.tree.setReachable(false);
    Outbox outbox(documents, clock, database);
    outbox.setUser("anna");
    outbox.add({message("anna", "carl", 0, "Milk")});
    clock.runDue(); // its first attempt failed
    for (const char* text : {"Tea", "Jam", "Rice"}) {
        outbox.add({message("anna", "carl", 0, text), message("anna", "bert", 0, text)});
    }
    EXPECT_EQ(outbox.pendingFor("anna"), 2);
    database.tree.setReachable(true);
    // The single Refused outcome is taken by carl's write, which is then dropped instead of
    // retried.
    database.outcomes = {{WriteOutcome::Refused, 403, "Permission denied"}};
    clock.advance(2min);
    // Bert's newest list went; Carl's connection had ended.
    EXPECT_EQ(messagesTo("bert"), QStringList{"Rice-0"});
    EXPECT_TRUE(messagesTo("carl").isEmpty());
    // Nothing is left pending: one write was sent, and the refused one was discarded.
    EXPECT_EQ(outbox.pendingFor("anna"), 0);
}
