#include "app/ActionSheetPrompt.h"

#include "lists/ScanState.h"
#include "platform/Texts.h"

ActionSheetPrompt::ActionSheetPrompt(ScanState& shoppingScan, const Texts& texts, QObject* parent)
    : QObject(parent)
    , shoppingScan_(shoppingScan)
    , texts_(texts) {}

void ActionSheetPrompt::opened(bool deletionWaits, const QString& connectionEMail) {
    question_ = shoppingScan_.showProductGuess() ? ProductGuess
                : deletionWaits                  ? DeleteAccount
                                                 : ConnectionRequest;
    productGuess_ = shoppingScan_.productGuess();
    connectionEMail_ = connectionEMail;
    Q_EMIT questionChanged();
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
    switch (question_) {
    case ProductGuess:
        shoppingScan_.answerGuess(yes);
        break;
    case DeleteAccount:
    case ConnectionRequest:
        Q_EMIT answered(question_, yes);
        break;
    case None:
        break;
    }
    Q_EMIT closed();
}

void ActionSheetPrompt::dismissed() {
    // No answer, but the question is not asked again: the next opening asks what waits then.
    switch (question_) {
    case ProductGuess:
        // The code stays pending, as after "no", and the guess stays where it is.
        shoppingScan_.setShowProductGuess(false);
        break;
    case DeleteAccount:
    case ConnectionRequest:
        Q_EMIT setAside(question_);
        break;
    case None:
        break;
    }
    Q_EMIT closed();
}
