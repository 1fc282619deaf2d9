#include "app/ActionSheetPrompt.h"

#include "app/ContentViewModel.h"
#include "lists/ScanState.h"
#include "platform/Texts.h"

ActionSheetPrompt::ActionSheetPrompt(ContentViewModel& root, ScanState& shoppingScan,
                                     const Texts& texts, QObject* parent)
    : QObject(parent)
    , root_(root)
    , shoppingScan_(shoppingScan)
    , texts_(texts) {
    connect(&root_, &ContentViewModel::showActionSheetChanged, this, [this] {
        if (root_.showActionSheet()) {
            choose();
        }
    });
}

void ActionSheetPrompt::choose() {
    question_ = shoppingScan_.showProductGuess() ? ProductGuess
                : root_.confirmDelete()          ? DeleteAccount
                                                 : ConnectionRequest;
    productGuess_ = shoppingScan_.productGuess();
    connectionEMail_ = root_.connectionRequestEMail();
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
        root_.setConfirmDelete(false);
        if (yes) {
            root_.deleteAccount(false);
        }
        break;
    case ConnectionRequest:
        root_.setConnectionRequest(false);
        yes ? root_.approveConnectionRequest() : root_.declineConnectionRequest();
        break;
    case None:
        break;
    }
    close();
}

void ActionSheetPrompt::dismissed() {
    // No answer, but the question is not asked again: the next opening asks what waits then.
    switch (question_) {
    case ProductGuess:
        // The code stays pending, as after "no", and the guess stays where it is.
        shoppingScan_.setShowProductGuess(false);
        break;
    case DeleteAccount:
        root_.setConfirmDelete(false);
        break;
    case ConnectionRequest:
        root_.setConnectionRequest(false);
        break;
    case None:
        break;
    }
    close();
}

void ActionSheetPrompt::close() {
    root_.setShowActionSheet(false);
}
