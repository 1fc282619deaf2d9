// The shopping screen's action sheet: which question it asks when it opens, and what each answer
// does.

#include "app/ActionSheetPrompt.h"
#include "app/AppController.h"
#include "app/AppServices.h"
#include "platform/VirtualScheduler.h"
#include "tests/app/AppFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
// Completes sign-out at once, and for each deletion records whether it was a retry and reports the
// scripted outcome synchronously.
class RecordingAccount final : public AccountActions {
public:
    void signOutUser(std::function<void()> signedOut) override { signedOut(); }
    void deleteAccount(bool retry, Done done) override {
        deletions << retry;
        done(outcome);
    }
    Outcome outcome = Outcome::NobodySignedIn;
    QList<bool> deletions;
};

class ActionSheetPromptTest : public ::testing::Test {
protected:
    // Builds the app services with a virtual scheduler, an en_US locale, English texts and the
    // recording account, then hands them to the root controller.
    ActionSheetPromptTest() {
        testApplication();
        AppServices::Parts parts;
        parts.scheduler = std::make_unique<VirtualScheduler>();
        parts.locale = LocaleInfo::fromIdentifier(QStringLiteral("en_US"));
        parts.localizer = std::make_unique<Localizer>(QStringLiteral(":/i18n"),
                                                      QStringList{QStringLiteral("en")});
        auto recording = std::make_unique<RecordingAccount>();
        // The raw pointer is taken before ownership moves into `parts`, so tests can script the
        // outcome and read the recorded deletions.
        account = recording.get();
        parts.account = std::move(recording);
        services = std::make_unique<AppServices>(Profile(dir.path()), Config(), std::move(parts));
        root.setServices(services.get());
    }

    ActionSheetPrompt& prompt() { return *root.actionSheet(); }
    // Clears both notices so a case sees only what its own outcome showed.
    void resetNotices() {
        root.dismissNotice(AppController::ErrorToast);
        root.dismissNotice(AppController::AccountDeletedNotice);
    }
    ScanState& shoppingScan() { return *root.shopping()->scan(); }
    // Expected texts are looked up through the same localizer the prompt uses.
    QString tr(const char* key) { return services->tr(QString::fromLatin1(key)); }

    // Order matters: `dir` is built before the services that use its path, and `root` is destroyed
    // first, before the services it was given.
    QTemporaryDir dir;
    RecordingAccount* account = nullptr;
    std::unique_ptr<AppServices> services;
    AppController root;
};

// With a guess, a deletion and a connection request all waiting, each opening asks one of them in
// this order. Answering no to each performs no deletion and answers the request with false.
TEST_F(ActionSheetPromptTest, AsksTheGuessFirstThenTheDeletionThenTheConnectionRequest) {
    QSignalSpy answeredRequests(&prompt(), &ActionSheetPrompt::connectionAnswered);
    shoppingScan().setProductGuess(QStringLiteral("Oat milk"));
    shoppingScan().setShowProductGuess(true);
    prompt().confirmDeletion();
    prompt().askAboutConnection(QStringLiteral("u7"), QStringLiteral("sam@example.org"));
    struct Expected {
        ActionSheetPrompt::Question question;
        QString title;
        QString message;
        bool yesDestructive;
        bool noDestructive;
    };
    // The guess has no title and its message is the prompt text, a space and the product. The
    // deletion marks yes as destructive, and the request marks no as destructive.
    const QList<Expected> expected{
        {ActionSheetPrompt::ProductGuess, QString(),
         tr("guess_check") + QStringLiteral(" Oat milk"), false, false},
        {ActionSheetPrompt::DeleteAccount, tr("delete_account"), tr("delete_confirm"), true, false},
        {ActionSheetPrompt::ConnectionRequest, tr("connection_requested"),
         QStringLiteral("sam@example.org ") + tr("do_you_approve"), false, true},
    };
    for (const Expected& e : expected) {
        prompt().open();
        EXPECT_TRUE(prompt().shown());
        EXPECT_EQ(prompt().question(), e.question);
        EXPECT_EQ(prompt().title(), e.title);
        EXPECT_EQ(prompt().message(), e.message);
        EXPECT_EQ(prompt().yesDestructive(), e.yesDestructive);
        EXPECT_EQ(prompt().noDestructive(), e.noDestructive);
        prompt().answer(false);
        EXPECT_FALSE(prompt().shown()) << "an answer closes the sheet";
    }
    EXPECT_TRUE(account->deletions.isEmpty()) << "no said no";
    EXPECT_FALSE(prompt().deletionWaits());
    EXPECT_FALSE(prompt().connectionWaits());
    // The connection answer carries the uid, the e-mail and the reply.
    ASSERT_EQ(answeredRequests.count(), 1);
    EXPECT_EQ(answeredRequests.first(),
              (QVariantList{QStringLiteral("u7"), QStringLiteral("sam@example.org"), false}));
}

// confirmDeletion already puts the deletion question up. A guess or a request arriving afterwards
// does not replace it.
TEST_F(ActionSheetPromptTest, TheQuestionIsChosenWhenTheSheetOpens) {
    prompt().confirmDeletion();
    shoppingScan().setShowProductGuess(true); // a guess arrives while the sheet is open
    prompt().askAboutConnection(QStringLiteral("u7"), QStringLiteral("sam@example.org"));
    EXPECT_EQ(prompt().question(), ActionSheetPrompt::DeleteAccount);
    prompt().answer(true);
    // Yes starts the deletion with retry false, and the connection request stays queued.
    EXPECT_EQ(account->deletions, QList<bool>{false}) << "yes deletes, not as a retry";
    EXPECT_FALSE(prompt().deletionWaits());
    EXPECT_TRUE(prompt().connectionWaits()) << "the request waits for the next opening";
}

// Offering a guess opens the sheet by itself. A yes goes to the scan's guessAnswered signal as
// true and closes the sheet.
TEST_F(ActionSheetPromptTest, TheGuessAnswerGoesToTheShoppingScan) {
    QSignalSpy answers(&shoppingScan(), &ScanState::guessAnswered);
    shoppingScan().offerGuess(QStringLiteral("Tea"));
    EXPECT_TRUE(prompt().shown()) << "the shopping tab asks in the root view's sheet";
    EXPECT_EQ(prompt().question(), ActionSheetPrompt::ProductGuess);
    prompt().answer(true);
    ASSERT_EQ(answers.count(), 1);
    EXPECT_TRUE(answers.first().first().toBool());
    EXPECT_FALSE(prompt().shown());
}
} // namespace

namespace {
// Closing the sheet by a tap outside it or Escape answers nothing and clears the question, so the
// next opening asks what is waiting then.
TEST_F(ActionSheetPromptTest, ADismissedQuestionIsClearedWithoutAnAnswer) {
    QSignalSpy answers(&shoppingScan(), &ScanState::guessAnswered);
    QSignalSpy answeredRequests(&prompt(), &ActionSheetPrompt::connectionAnswered);
    // The barcode is set so the test can check that dismissal keeps it.
    shoppingScan().setBarcode(QStringLiteral("4000000000006"));
    shoppingScan().offerGuess(QStringLiteral("Tea"));
    ASSERT_EQ(prompt().question(), ActionSheetPrompt::ProductGuess);
    // Dismissal hides the guess question and emits no answer.
    prompt().dismissed();
    EXPECT_FALSE(prompt().shown());
    EXPECT_FALSE(shoppingScan().showProductGuess()) << "the guess question is gone";
    EXPECT_EQ(shoppingScan().barcode(), QStringLiteral("4000000000006")) << "the code stays";
    EXPECT_EQ(answers.count(), 0) << "neither yes nor no";

    // A dismissed deletion is dropped without calling the account.
    prompt().confirmDeletion();
    EXPECT_EQ(prompt().question(), ActionSheetPrompt::DeleteAccount);
    prompt().dismissed();
    EXPECT_FALSE(prompt().deletionWaits());
    EXPECT_TRUE(account->deletions.isEmpty());

    // A dismissed connection request is dropped without emitting an answer.
    prompt().askAboutConnection(QStringLiteral("u7"), QStringLiteral("sam@example.org"));
    EXPECT_EQ(prompt().question(), ActionSheetPrompt::ConnectionRequest);
    prompt().dismissed();
    EXPECT_FALSE(prompt().connectionWaits());
    EXPECT_FALSE(prompt().shown());
    EXPECT_EQ(answeredRequests.count(), 0);
}
} // namespace

namespace {
// Each outcome of a confirmed deletion decides what the root view shows. Deleted shows the deleted
// notice, SignInAgain asks for a sign-in, Failed shows an error toast, and NobodySignedIn shows
// nothing.
TEST_F(ActionSheetPromptTest, TheDeletionsOutcomeDecidesWhatTheRootViewShowsNext) {
    using Outcome = AccountActions::Outcome;
    struct Case {
        const char* name;
        Outcome outcome;
        bool requestUserDelete;
        bool startLogin;
        bool toast;
        bool deletedNotice;
    };
    const Case cases[] = {
        {"deleted", Outcome::Deleted, false, false, false, true},
        {"refused: sign in again", Outcome::SignInAgain, true, true, false, false},
        {"refused again or another user", Outcome::Failed, false, false, true, false},
        {"nobody signed in", Outcome::NobodySignedIn, false, false, false, false},
    };
    for (const Case& c : cases) {
        // Notices from the previous case are cleared first.
        resetNotices();
        account->outcome = c.outcome;
        prompt().confirmDeletion();
        prompt().answer(true);
        EXPECT_EQ(account->deletions.last(), false) << c.name;
        EXPECT_EQ(root.requestUserDelete(), c.requestUserDelete) << c.name;
        EXPECT_EQ(root.startLogin(), c.startLogin) << c.name;
        EXPECT_EQ(root.shows(AppController::ErrorToast), c.toast) << c.name;
        EXPECT_EQ(root.shows(AppController::AccountDeletedNotice), c.deletedNotice) << c.name;
        // The sign-in screen is popped; its startup sequence runs the deletion again, as a retry.
        const qsizetype before = account->deletions.size();
        // The retry's outcome is set to NobodySignedIn so that it shows nothing new.
        account->outcome = Outcome::NobodySignedIn;
        // Closing the screen triggers a retry only when a sign-in was started, and every case ends
        // with requestUserDelete cleared.
        root.closeScreen();
        EXPECT_EQ(account->deletions.size(), before + (c.startLogin ? 1 : 0)) << c.name;
        if (c.startLogin) {
            EXPECT_EQ(account->deletions.last(), true) << c.name;
        }
        EXPECT_FALSE(root.requestUserDelete()) << c.name;
    }
}
} // namespace
