/*
 * Runs one sheet for three questions. Deletion and connection flags, plus the scan's
 * showProductGuess, decide the question each time open() runs, and `shown_` keeps an open sheet on
 * its question. answer and dismissed clear the asked question's flag and close the sheet before
 * any signal goes out. A handler that reopens the sheet therefore gets the next waiting question.
 */
#include "app/ActionSheetPrompt.h"

#include "lists/ScanState.h"
#include "platform/Texts.h"

ActionSheetPrompt::ActionSheetPrompt(ScanState& shoppingScan, const Texts& texts, QObject* parent)
    : QObject(parent)
    , shoppingScan_(shoppingScan)
    , texts_(texts) {
    // A guess that arrives while the sheet is shown is not asked until the sheet opens again.
    connect(&shoppingScan_, &ScanState::guessOffered, this, &ActionSheetPrompt::open);
}

void ActionSheetPrompt::confirmDeletion() {
    deletionWaits_ = true;
    Q_EMIT waitingChanged();
    open();
}

void ActionSheetPrompt::askAboutConnection(const QString& uid, const QString& email) {
    connectionUid_ = uid;
    connectionEMail_ = email;
    connectionWaits_ = true;
    Q_EMIT waitingChanged();
    open();
}

void ActionSheetPrompt::open() {
    if (shown_) {
        return;
    }
    // Order is guess, deletion, connection. With nothing waiting the sheet still opens, with
    // question None and empty texts.
    question_ = shoppingScan_.showProductGuess() ? ProductGuess
                : deletionWaits_                 ? DeleteAccount
                : connectionWaits_               ? ConnectionRequest
                                                 : None;
    // Copied at opening, so the message stays fixed while the sheet is shown.
    productGuess_ = shoppingScan_.productGuess();
    shown_ = true;
    Q_EMIT questionChanged();
    Q_EMIT shownChanged();
}

void ActionSheetPrompt::close() {
    if (shown_) {
        shown_ = false;
        Q_EMIT shownChanged();
    }
}

QString ActionSheetPrompt::title() const {
    switch (question_) {
    case DeleteAccount:
        return texts_.tr(QStringLiteral("delete_account"));
    case ConnectionRequest:
        return texts_.tr(QStringLiteral("connection_requested"));
    default:
        return {};
    }
}

QString ActionSheetPrompt::message() const {
    switch (question_) {
    case ProductGuess:
        return texts_.tr(QStringLiteral("guess_check")) + u' ' + productGuess_;
    case DeleteAccount:
        return texts_.tr(QStringLiteral("delete_confirm"));
    case ConnectionRequest:
        return connectionEMail_ + u' ' + texts_.tr(QStringLiteral("do_you_approve"));
    default:
        return {};
    }
}

void ActionSheetPrompt::answer(bool yes) {
    const Question asked = question_;
    // The guess is answered after closing; the waiting flags are left alone.
    if (asked == ProductGuess) {
        close();
        shoppingScan_.answerGuess(yes);
        return;
    }
    // Cleared before the answer goes out, so whatever the answer starts finds nothing waiting.
    const QString uid = connectionUid_;
    const QString email = connectionEMail_;
    setAsideAskedQuestion();
    close();
    if (asked == DeleteAccount) {
        Q_EMIT deletionAnswered(yes);
    } else if (asked == ConnectionRequest) {
        Q_EMIT connectionAnswered(uid, email, yes);
    }
}

void ActionSheetPrompt::dismissed() {
    // `question_` keeps its value after closing, so this still sees what was asked.
    if (question_ == ProductGuess) {
        // The code stays pending, as after "no", and the guess stays where it is.
        shoppingScan_.setShowProductGuess(false);
    }
    setAsideAskedQuestion();
    close();
}

// ProductGuess and None change no flag and emit nothing.
void ActionSheetPrompt::setAsideAskedQuestion() {
    if (question_ == DeleteAccount) {
        deletionWaits_ = false;
        Q_EMIT waitingChanged();
    } else if (question_ == ConnectionRequest) {
        connectionWaits_ = false;
        Q_EMIT waitingChanged();
    }
}
