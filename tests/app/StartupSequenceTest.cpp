/*
 * Tests AppController's startup sequence with its outside services replaced by fakes for auth,
 * sync, review and account actions that each append what they were asked to a shared Journal. The
 * fixture builds AppServices over a temporary profile with a virtual scheduler, English texts and
 * a private-relay mail domain, and attaches them to the root controller; tests drive the
 * controller through screen changes, sign-in and background events, then compare the journal's
 * call order, the store's state and the shown notices. Loads finish on the virtual clock, so tests
 * choose when with runDue, advance or runUntilIdle. One test checks StartViewModel's first-use
 * record.
 */
#include "app/AppController.h"
#include "app/AppServices.h"
#include "app/StartViewModel.h"
#include "platform/VirtualScheduler.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
// Everything the startup sequence calls, written down in call order.
struct Journal {
    // Entries are plain strings, some carrying a user id, stamp or flag after a colon, so a whole
    // expected sequence can be compared in one check.
    QStringList steps;
};

// Only currentUser is journaled; the sign-up and sign-in calls do nothing and never call their
// completion, and tests set `user` directly to decide who is signed in.
class FakeAuth final : public AuthService {
public:
    explicit FakeAuth(Journal& journal) : journal_(journal) {}
    std::optional<AuthUser> user;
    std::optional<AuthUser> currentUser() const override {
        journal_.steps << QStringLiteral("currentUser");
        return user;
    }
    void signUp(const QString&, const QString&, Completion) override {}
    void signIn(const QString&, const QString&, Completion) override {}
    void signInWithIdp(const QString&, const QString&, Completion) override {}
    // Clears `user`, so a later currentUser reports nobody signed in.
    void signOut() override { user.reset(); }
    void deleteCurrentUser(Completion) override {}
    QString idToken() const override { return {}; }

private:
    Journal& journal_;
};

class RecordingSync final : public SyncLayer {
public:
    explicit RecordingSync(Journal& journal) : journal_(journal) {}
    void recordSave(MealPlan&, MealPlanSnapshot&, bool) override {}
    void identifyItems(MealPlan&, MealPlanSnapshot&) override {}
    qsizetype unsentWrites(const QString&) const override { return 0; }
    void uploadBackup(MealPlan& live, std::function<void()> written) override {
        // The entry carries the live store's internal stamp in seconds, showing which state was
        // uploaded: a stamp of {99, 99'000} records "uploadBackup:99".
        journal_.steps << QStringLiteral("uploadBackup:%1").arg(live.internalStamp().seconds);
        // The completion may be empty; when given it runs at once, as though the upload had
        // finished.
        if (written) {
            written();
        }
    }
    void stopWatching() override { journal_.steps << QStringLiteral("stopWatching"); }
    void watchBackupTimestamp(MealPlan& live) override {
        journal_.steps << QStringLiteral("watchBackup:") + live.uidText();
    }
    void watchConnections(MealPlan& live, PendingRequest onPending) override {
        journal_.steps << QStringLiteral("watchConnections:") + live.uidText();
        // Only the latest callback is kept; a test calls it later to play an incoming connection
        // request.
        pending = std::move(onPending);
    }
    void sendListsTo(MealPlan&, const QString&) override {}
    void mergeWaitingListsOf(MealPlan&, const QString&) override {}
    PendingRequest pending;

private:
    Journal& journal_;
};

class RecordingReview final : public ReviewPolicy {
public:
    explicit RecordingReview(Journal& journal) : journal_(journal) {}
    bool due = false;
    // Journaled as "review" on every call, which makes the count of these entries the count of
    // startup runs; `due` decides whether a review popup is owed.
    bool checkReviewSchedule() override {
        journal_.steps << QStringLiteral("review");
        return due;
    }

private:
    Journal& journal_;
};

class RecordingAccount final : public AccountActions {
public:
    explicit RecordingAccount(Journal& journal) : journal_(journal) {}
    // Completes at once without touching auth or the journal.
    void signOutUser(std::function<void()> signedOut) override { signedOut(); }
    void deleteAccount(bool retry, Done done) override {
        // The retry flag is written as a number, so a retried deletion shows as "deleteAccount:1";
        // `done` then runs at once with the outcome the test has set.
        journal_.steps << QStringLiteral("deleteAccount:%1").arg(retry);
        done(outcome);
    }
    Outcome outcome = Outcome::NobodySignedIn;

private:
    Journal& journal_;
};

class StartupSequenceTest : public testing::Test {
protected:
    StartupSequenceTest() {
        AppServices::Parts parts;
        auto scheduler = std::make_unique<VirtualScheduler>();
        clock = scheduler.get();
        parts.scheduler = std::move(scheduler);
        parts.localizer = std::make_unique<Localizer>(QStringLiteral(":/i18n"),
                                                      QStringList{QStringLiteral("en")});
        parts.locale = LocaleInfo::fromIdentifier(QStringLiteral("en_US"));
        // Each fake gets the journal, its raw pointer is kept for the test, and ownership moves
        // into the parts; the pointers stay valid while `services` lives.
        auto fakeAuth = std::make_unique<FakeAuth>(journal);
        auth = fakeAuth.get();
        parts.auth = std::move(fakeAuth);
        auto recordingSync = std::make_unique<RecordingSync>(journal);
        sync = recordingSync.get();
        parts.sync = std::move(recordingSync);
        auto recordingReview = std::make_unique<RecordingReview>(journal);
        review = recordingReview.get();
        parts.review = std::move(recordingReview);
        auto recordingAccount = std::make_unique<RecordingAccount>(journal);
        account = recordingAccount.get();
        parts.account = std::move(recordingAccount);
        Config config;
        config.set(QStringLiteral("privateRelayDomain"), QStringLiteral("relay.example"));
        services = std::make_unique<AppServices>(Profile(dir.path()), config, std::move(parts));
        // The controller only receives the services here; nothing runs until a test starts the
        // sequence or changes screens.
        root.setServices(services.get());
    }

    QTemporaryDir dir;
    Journal journal;
    VirtualScheduler* clock = nullptr;
    FakeAuth* auth = nullptr;
    RecordingSync* sync = nullptr;
    RecordingReview* review = nullptr;
    RecordingAccount* account = nullptr;
    // Declared after the journal and the folder so they are destroyed first: the controller before
    // the services it uses, and the fakes inside the services before the journal they write to.
    std::unique_ptr<AppServices> services;
    AppController root;
};
} // namespace

TEST_F(StartupSequenceTest, SignedInStartHandsTheUserOverBeforeTheLoadAndWatchesOnce) {
    auth->user = AuthUser{QStringLiteral("u1"), QStringLiteral("ann@example.com")};
    // The stored database timestamp, 500, is expected to become the store's internal stamp when
    // the signed-in user is handed over.
    services->settings().setValue(QStringLiteral("databaseTimestamp"), 500);
    // A deletion refused for want of a fresh sign-in: the sign-in screen is pushed.
    account->outcome = AccountActions::Outcome::SignInAgain;
    // Answering yes calls deleteAccount; the SignInAgain outcome pushes the sign-in screen and
    // leaves the deletion waiting, which the next two lines check.
    root.actionSheet()->confirmDeletion();
    root.actionSheet()->answer(true);
    ASSERT_TRUE(root.startLogin());
    ASSERT_TRUE(root.requestUserDelete());
    // The retried deletion will get NobodySignedIn; the journal is cleared so that only the calls
    // caused by closing the sign-in screen are compared.
    account->outcome = AccountActions::Outcome::NobodySignedIn;
    journal.steps.clear();
    auth->user = AuthUser{QStringLiteral("u1"), QStringLiteral("ann@example.com")};
    // Popping the sign-in screen returns to the shopping tab, which runs the sequence and retries
    // the waiting deletion, the last journal entry below.
    root.closeScreen();

    MealPlan& store = services->store();
    EXPECT_EQ(store.uidText().toStdString(), "u1");
    EXPECT_EQ(store.emailText().toStdString(), "ann@example.com");
    EXPECT_EQ(store.internalStamp().seconds, 500);
    EXPECT_TRUE(store.isDownloading());
    EXPECT_TRUE(root.downloadPerformed());
    EXPECT_FALSE(root.downloadCompleted());
    // The retry used up the waiting deletion, so none is pending any more.
    EXPECT_FALSE(root.requestUserDelete());
    // Before the load completes, the hand-over only ends the previous user's watchers.
    EXPECT_EQ(journal.steps,
              (QStringList{QStringLiteral("review"), QStringLiteral("currentUser"),
                           QStringLiteral("stopWatching"), QStringLiteral("deleteAccount:1")}));

    // Completing the load is what starts the user's watchers, connections first and backup second.
    clock->runDue();
    EXPECT_TRUE(root.downloadCompleted());
    EXPECT_EQ(journal.steps.mid(4), (QStringList{QStringLiteral("watchConnections:u1"),
                                                 QStringLiteral("watchBackup:u1")}));
    clock->advance(1s); // the repeated hand-over finds the same user and does nothing
    // Six entries: the four from before the load and the two watcher starts.
    EXPECT_EQ(journal.steps.size(), 6);

    // Showing the tab again: no second load, no watcher for an unchanged user.
    root.runStartupSequence();
    clock->runUntilIdle();
    // An undo depth still at 1 and a single watchConnections entry show that the repeat run
    // neither reloaded nor restarted watchers.
    EXPECT_EQ(store.undoDepth(), 1);
    EXPECT_EQ(journal.steps.count(QStringLiteral("watchConnections:u1")), 1);
}

TEST_F(StartupSequenceTest, SignInAfterTheLoadStartsWatchersAtOnceAndOpensConnections) {
    root.runStartupSequence();
    clock->runUntilIdle();
    // Nobody is signed in, so the load leaves the store without a uid.
    EXPECT_FALSE(services->store().uid().has_value());
    journal.steps.clear();

    // thenConnections asks for the connections flow after sign-in; linkPartnerRequested reports
    // that this request is waiting.
    root.openSignIn(/*thenConnections=*/true);
    EXPECT_TRUE(root.linkPartnerRequested());
    auth->user = AuthUser{QStringLiteral("u2"), std::nullopt};
    root.closeScreen();
    EXPECT_EQ(root.screen(), AppController::ShoppingTab);
    // Signing in after the load starts watchers at once, backup first and connections second, the
    // reverse of the order when the user is handed over before the load.
    EXPECT_EQ(journal.steps,
              (QStringList{QStringLiteral("review"), QStringLiteral("currentUser"),
                           QStringLiteral("stopWatching"), QStringLiteral("watchBackup:u2"),
                           QStringLiteral("watchConnections:u2")}));
    // The request is not handed out until the clock moves 1s; requestLinkPartner then returns true
    // once and clears it.
    EXPECT_FALSE(root.requestLinkPartner());
    clock->advance(1s);
    EXPECT_TRUE(root.requestLinkPartner());
    EXPECT_FALSE(root.linkPartnerRequested());
}

TEST_F(StartupSequenceTest, ConnectionRequestRaisesTheActionSheet) {
    root.runStartupSequence();
    clock->runUntilIdle();
    ASSERT_TRUE(sync->pending);
    // Calls the callback the sync layer kept, as an incoming request from u9 would.
    sync->pending(QStringLiteral("u9"), QStringLiteral("bob@example.com"));
    const ActionSheetPrompt& sheet = *root.actionSheet();
    EXPECT_EQ(sheet.connectionUid().toStdString(), "u9");
    EXPECT_EQ(sheet.connectionEMail().toStdString(), "bob@example.com");
    EXPECT_TRUE(sheet.connectionWaits());
    EXPECT_TRUE(sheet.shown());
    EXPECT_EQ(sheet.question(), ActionSheetPrompt::ConnectionRequest);
}

TEST_F(StartupSequenceTest, ReceivedListsShowTheNoticeButTheInitialLoadDoesNot) {
    MealPlan& store = services->store();
    QList<bool> shown;
    QObject::connect(&root, &AppController::noticesChanged,
                     [&] { shown << root.shows(AppController::ListsUpdatedNotice); });
    root.runStartupSequence();
    clock->runDue();
    EXPECT_TRUE(store.shoppingUpdated()); // the first grouping's pulse
    clock->runUntilIdle();
    // Although the initial load set shoppingUpdated, no noticesChanged was emitted for it.
    EXPECT_TRUE(shown.isEmpty());
    // A batch from another phone pulses again.
    store.setShoppingUpdated(true);
    EXPECT_TRUE(root.shows(AppController::ListsUpdatedNotice));
    store.setShoppingUpdated(false);
    EXPECT_FALSE(root.shows(AppController::ListsUpdatedNotice));
    // Exactly two emissions, on and then off, both from the later batch.
    EXPECT_EQ(shown, (QList<bool>{true, false}));
}

TEST_F(StartupSequenceTest, PrivateRelayNoticeOnlyOnce) {
    // The address lies in the configured relay domain, so the first run shows the relay notice;
    // review->due makes it show the review popup as well.
    auth->user = AuthUser{QStringLiteral("u3"), QStringLiteral("x1@relay.example")};
    review->due = true;
    root.runStartupSequence();
    EXPECT_TRUE(root.shows(AppController::PrivateRelayNotice));
    EXPECT_TRUE(root.shows(AppController::ReviewPopup));
    root.dismissNotice(AppController::PrivateRelayNotice);
    root.runStartupSequence();
    EXPECT_FALSE(root.shows(AppController::PrivateRelayNotice));
    // Dismissing stores "privaterelay" in the settings, which keeps the notice from showing on
    // later runs.
    EXPECT_TRUE(services->settings().value(QStringLiteral("privaterelay")).toBool());
}

TEST_F(StartupSequenceTest, EnteringTheBackgroundUploadsTheLiveState) {
    root.runStartupSequence();
    clock->runUntilIdle();
    services->store().setInternalStamp({99, 99'000});
    // Going to the background uploads the store as it is now, so the journal's last entry carries
    // the stamp set just before.
    root.enteredBackground();
    EXPECT_EQ(journal.steps.last().toStdString(), "uploadBackup:99");
}

TEST(StartView, FirstUsageDateIsWrittenOnceAndShowsOnboardingOnce) {
    QTemporaryDir dir;
    AppServices::Parts parts;
    parts.scheduler = std::make_unique<VirtualScheduler>();
    // Only a scheduler is given; the first-use check needs no auth, sync or texts.
    AppServices services(Profile(dir.path()), Config(), std::move(parts));
    StartViewModel first;
    first.setServices(&services);
    // With no date stored, the first appearance writes the scheduler's current seconds and reports
    // first use.
    first.appeared();
    EXPECT_TRUE(first.isFirstUse());
    const qint64 written = services.settings().integer(StartViewModel::firstUsageKey).value_or(0);
    EXPECT_EQ(written, services.scheduler().nowSeconds());

    StartViewModel second; // the next launch
    second.setServices(&services);
    second.appeared();
    EXPECT_FALSE(second.isFirstUse());
    // The second appearance finds the stored date, leaves it unchanged and reports no first use.
    EXPECT_EQ(services.settings().integer(StartViewModel::firstUsageKey).value_or(0), written);
}

TEST_F(StartupSequenceTest, FailedSaveShowsTheErrorToast) {
    root.runStartupSequence();
    clock->runUntilIdle();
    // A folder in place of a list file: the save cannot write it.
    ASSERT_TRUE(QDir().mkpath(services->documents().pathOf(QStringLiteral("stores.csv"))));
    MealPlan& store = services->store();
    store.save(store.standardCompletion());
    clock->runUntilIdle();
    EXPECT_TRUE(root.shows(AppController::ErrorToast));
    // The failed save still ends the downloading state.
    EXPECT_FALSE(store.isDownloading());
}

TEST_F(StartupSequenceTest, TheSequenceRunsWhenTheShoppingTabsContentShowsAgain) {
    root.runStartupSequence();
    clock->runUntilIdle();
    const auto runs = [this] { return journal.steps.count(QStringLiteral("review")); };
    struct Step {
        const char* name;
        std::function<void()> act;
        AppController::Screen screen;
        qsizetype runs;
    };
    // The rows run in order, each giving the screen expected after its action and the total run
    // count so far: the sequence runs when the shopping tab's content comes back into view, from
    // another tab or by popping a pushed screen, but not on a tap on the tab already shown or a
    // pop with nothing pushed.
    const Step steps[] = {
        {"at-home tab", [this] { root.showTab(1); }, AppController::HomeTab, 1},
        {"back to the shopping tab", [this] { root.showTab(0); }, AppController::ShoppingTab, 2},
        {"a tap on the shown tab", [this] { root.showTab(0); }, AppController::ShoppingTab, 2},
        {"connections pushed", [this] { root.openConnections(); }, AppController::Connections, 2},
        {"connections popped", [this] { root.closeScreen(); }, AppController::ShoppingTab, 3},
        {"sign-in pushed", [this] { root.openSignIn(); }, AppController::SignIn, 3},
        {"sign-in popped", [this] { root.closeScreen(); }, AppController::ShoppingTab, 4},
        {"nothing to pop", [this] { root.closeScreen(); }, AppController::ShoppingTab, 4},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(root.screen(), step.screen) << step.name;
        EXPECT_EQ(runs(), step.runs) << step.name;
    }
    clock->runUntilIdle();
    EXPECT_EQ(services->store().undoDepth(), 1) << "one load however often it runs";
}
