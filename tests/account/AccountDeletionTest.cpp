/*
 * Checks account deletion against a scripted accounts service and an in-memory database run by a
 * virtual scheduler. Each run starts a deletion, runs the scheduler until idle, and returns the
 * outcome reported to the callback. One test checks which database nodes remain after a successful
 * deletion. The other scripts a refusal and checks that the retry that follows deletes only when
 * the same user signs in again.
 */
#include "account/AccountDeletion.h"
#include "platform/AuthService.h"
#include "platform/InMemoryDatabase.h"
#include "platform/VirtualScheduler.h"

#include <gtest/gtest.h>

namespace {

// An accounts service that refuses the first `refusals` deletions.
struct ScriptedAuth final : AuthService {
    // The signed-in user, the number of deletions still to refuse, and the uids deleted so far, in
    // order.
    std::optional<AuthUser> user;
    int refusals = 0;
    QStringList deleted;

    std::optional<AuthUser> currentUser() const override { return user; }
    void signUp(const QString&, const QString&, Completion) override {}
    void signIn(const QString&, const QString&, Completion) override {}
    void signInWithIdp(const QString&, const QString&, Completion) override {}
    void signOut() override { user.reset(); }
    // While refusals remain, each call counts one down and fails with HTTP 400 and
    // REQUIRES_RECENT_LOGIN, leaving the user signed in. After that it records the current user's
    // uid, signs out and reports success.
    void deleteCurrentUser(Completion completion) override {
        if (refusals > 0) {
            --refusals;
            completion(Failure::fromHttp(400, QStringLiteral("REQUIRES_RECENT_LOGIN")));
            return;
        }
        deleted << user->uid;
        user.reset();
        completion(std::nullopt);
    }
    QString idToken() const override { return {}; }
};

class AccountDeletionTest : public testing::Test {
protected:
    // If the callback never runs, the EXPECT fails and NobodySignedIn is returned so the test can
    // go on comparing.
    AccountDeletion::Outcome run(bool retry) {
        std::optional<AccountDeletion::Outcome> outcome;
        // The store's list of connections holds only c1, so any other connection must be found in
        // the database.
        deletion.deleteAccount(retry, {"c1"}, [&](AccountDeletion::Outcome o) { outcome = o; });
        clock.runUntilIdle();
        EXPECT_TRUE(outcome.has_value());
        return outcome.value_or(AccountDeletion::Outcome::NobodySignedIn);
    }

    // Declared before the database, which is built with it; members are constructed in declaration
    // order.
    VirtualScheduler clock;
    InMemoryDatabase database{clock};
    ScriptedAuth auth;
    AccountDeletion deletion{auth, &database, nullptr};
};

using Outcome = AccountDeletion::Outcome;

TEST_F(AccountDeletionTest, TheUsersNodesGoFirstThenTheAccount) {
    auth.user = AuthUser{"u1", QStringLiteral("anna@example.com")};
    database.setValue("users/u1", "anna@example.com");
    database.setValue("userbuckets/an/u1", "anna@example.com");
    database.setValue("backups/u1/timestamp", qint64(5));
    // Connections of u1 in both directions, plus connections/c2/c3, which is not u1's and must
    // survive.
    database.setValue("connections/u1/c2/status", "approved");
    database.setValue("connections/c1/u1/status", "approved");
    database.setValue("connections/c2/u1/status", "approved");
    database.setValue("connections/c2/c3/status", "approved");
    EXPECT_EQ(run(false), Outcome::Deleted);
    EXPECT_EQ(auth.deleted, QStringList{"u1"});
    // c2 was not in the store's list: reading the user's node found it.
    EXPECT_EQ(database.valueAt("").map().keys(), QStringList{"connections"});
    EXPECT_EQ(database.valueAt("connections").map().keys(), QStringList{"c2"});
    EXPECT_EQ(database.valueAt("connections/c2").map().keys(), QStringList{"c3"});
}

TEST_F(AccountDeletionTest, ARefusalAsksForAFreshSignInOfThatUserOnly) {
    struct Case {
        const char* name;
        std::optional<QString> signsInAgain;
        Outcome retried;
        QStringList deleted;
    };
    // After a refusal the retry deletes only for u1; another user or nobody ends in Failed and
    // deletes nothing.
    const Case cases[] = {
        {"the same user", QStringLiteral("u1"), Outcome::Deleted, {"u1"}},
        {"another user on this phone", QStringLiteral("u2"), Outcome::Failed, {}},
        {"nobody (sign-in abandoned)", std::nullopt, Outcome::Failed, {}},
    };
    for (const Case& c : cases) {
        // A fresh service per case clears `deleted`, and one refusal makes the first deletion ask
        // for a sign-in.
        auth = ScriptedAuth{};
        auth.user = AuthUser{"u1", std::nullopt};
        auth.refusals = 1;
        EXPECT_EQ(run(false), Outcome::SignInAgain) << c.name;
        // The refusal signs the user out and keeps u1 as the uid waiting for a fresh sign-in.
        EXPECT_FALSE(auth.user.has_value()) << c.name;
        EXPECT_EQ(deletion.waitingUid(), QStringLiteral("u1")) << c.name;

        if (c.signsInAgain) {
            auth.user = AuthUser{*c.signsInAgain, std::nullopt};
        }
        EXPECT_EQ(run(true), c.retried) << c.name;
        EXPECT_EQ(auth.deleted, c.deleted) << c.name;
        // The waiting uid is cleared whether the retry succeeded or failed.
        EXPECT_FALSE(deletion.waitingUid().has_value()) << c.name;
    }
    // Without a waiting deletion a retry changes nothing.
    auth.user = AuthUser{"u3", std::nullopt};
    // The deletion is not waiting for anyone, so u3 is reported as nobody and stays signed in.
    EXPECT_EQ(run(true), Outcome::NobodySignedIn);
    EXPECT_TRUE(auth.user.has_value());
}

} // namespace
