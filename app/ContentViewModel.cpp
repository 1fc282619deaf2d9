/*
 * Builds the root view's parts once from the service graph and keeps the root view's flags, which
 * the views read and write as properties. setServices creates both tabs, their scan flows, the
 * action sheet, and the sign-in and connection models, then wires store, session and sheet signals
 * to the flags. runStartupSequence hands the session's user to the store and starts the single
 * local load. initialLoadFinished moves the loaded lists into the store and starts watching for
 * connection requests. Answers from the action sheet lead back into deleteAccount or the
 * connection-request answers, and asynchronous callbacks hold QPointer guards so that they do
 * nothing once this object is gone.
 */
#include "app/ContentViewModel.h"

#include <QPointer>

#include "app/AppServices.h"
#include "app/Session.h"
#include "lookup/ScanFlow.h"
#include "platform/AssignAndNotify.h"
#include "platform/Delays.h"
#include "sharing/ConnectionRecords.h"
#include "store/MealPlan.h"
#include "store/TextHelpers.h"

ContentViewModel::ContentViewModel(QObject* parent) : QObject(parent) {}

ContentViewModel::~ContentViewModel() = default;

void ContentViewModel::setServices(AppServices* services) {
    // Only the first non-null services are taken. A second call, or a call with null, returns at
    // once, so the tabs and connections below are built exactly once.
    if (services_ || !services) {
        return;
    }
    services_ = services;
    // A failed save of the store shows the error toast.
    connect(&services_->store(), &MealPlan::saveFailed, this, [this] { setShowAlertToast(true); });

    const ListContext context = services_->listContext();
    shopping_ = new ShoppingListModel(context, this);
    home_ = new IngredientsAtHomeModel(context, this);
    shopping_->setPhotos(new ShoppingPhotos({services_->store(), services_->scheduler(),
                                             services_->documents(), services_->fileStore(),
                                             services_->photoUploads(), services_->photoEncoder()},
                                            shopping_));
    // The shopping model's flag follows downloadCompleted_, not downloadPerformed_, so the
    // shopping tab learns when the initial load has finished.
    connect(this, &ContentViewModel::downloadCompletedChanged, shopping_,
            [this] { shopping_->setDownloadPerformed(downloadCompleted_); });
    shoppingScanFlow_ = new ScanFlow(*shopping_->entry(), *shopping_->scan(),
                                     services_->barcodeLookup(), services_->scheduler(), this);
    homeScanFlow_ = new ScanFlow(*home_->entry(), *home_->scan(), services_->barcodeLookup(),
                                 services_->scheduler(), this);
    // A scanned product already on the tab's list is not added a second time (names compared
    // as the lists compare them, case aside).
    const auto listedIn = [](const Table& rows, const QString& name) {
        // The lambda matches only against the first column of each row.
        const QString key = lowercaseKey(name);
        return std::any_of(rows.cbegin(), rows.cend(),
                           [&key](const Row& row) { return lowercaseKey(row.value(0)) == key; });
    };
    // Both scan flows get the same learned-codes object, so a code named on one tab is known on
    // the other.
    shoppingScanFlow_->setLearnedCodes(&services_->learnedCodes());
    homeScanFlow_->setLearnedCodes(&services_->learnedCodes());
    MealPlan& store = services_->store();
    // The store is captured by reference and looked up on each check, so every scan sees the list
    // as it is at that moment.
    shoppingScanFlow_->setListedCheck(
        [listedIn, &store](const QString& name) { return listedIn(store.shoppingList(), name); });
    homeScanFlow_->setListedCheck(
        [listedIn, &store](const QString& name) { return listedIn(store.fridgeList(), name); });
    // The shopping tab asks its guess question in the root view's action sheet; the at-home tab
    // asks in its own.
    actionSheet_ = new ActionSheetPrompt(*shopping_->scan(), services_->texts(), this);
    // The sheet is told only when it becomes visible. It gets the current confirmDelete_ and the
    // requester's e-mail, so both must be set before showActionSheet turns true.
    connect(this, &ContentViewModel::showActionSheetChanged, actionSheet_, [this] {
        if (showActionSheet_) {
            actionSheet_->opened(confirmDelete_, connectionRequestEMail_);
        }
    });
    connect(actionSheet_, &ActionSheetPrompt::answered, this,
            [this](ActionSheetPrompt::Question question, bool yes) {
                // Any question other than DeleteAccount is taken as the connection request. The
                // flag is cleared before acting, so the sheet does not ask again.
                if (question == ActionSheetPrompt::DeleteAccount) {
                    setConfirmDelete(false);
                    if (yes) {
                        deleteAccount(false);
                    }
                } else {
                    setConnectionRequest(false);
                    yes ? approveConnectionRequest() : declineConnectionRequest();
                }
            });
    connect(actionSheet_, &ActionSheetPrompt::setAside, this,
            [this](ActionSheetPrompt::Question question) {
                // Setting a question aside clears its flag without approving, declining or
                // deleting.
                question == ActionSheetPrompt::DeleteAccount ? setConfirmDelete(false)
                                                             : setConnectionRequest(false);
            });
    connect(actionSheet_, &ActionSheetPrompt::closed, this, [this] { setShowActionSheet(false); });
    // Only the shopping tab's scan opens this sheet.
    connect(shopping_->scan(), &ScanState::guessOffered, this,
            [this] { setShowActionSheet(true); });
    login_ = new LoginViewModel(services_->auth(), services_->database(), this);
    login_->setProviderSignIn(services_->providerSignIn(), services_->config().signInProviders());
    // Without a database there are no connection records, and the connection view model receives a
    // null pointer.
    if (services_->database()) {
        connectionRecords_ =
            std::make_unique<ConnectionRecords>(*services_->database(), services_->store());
    }
    connectionView_ = new ConnectionViewModel(connectionRecords_.get(), services_->store(),
                                              services_->texts(), this);
    endedConnection_ = new EndedConnectionNotice(services_->store(), services_->texts(), this);
    // The pulse after the initial load regroups silently; later pulses come from other phones.
    connect(&services_->store(), &MealPlan::shoppingUpdatedChanged, this, [this] {
        // Example of the order: initialLoadFinished sets shoppingUpdated true while
        // downloadCompleted_ is still false, so received is false. When the pulse ends the flag is
        // false again, so the notice stays hidden for the initial load.
        const bool received = services_->store().shoppingUpdated() && downloadCompleted_;
        assignAndNotify(this, showListsUpdated_, received,
                        &ContentViewModel::showListsUpdatedChanged);
    });
    // Sign-in, sign-out and deletion reach the store at once, so the old user's sync stops then.
    connect(&services_->session(), &Session::userChanged, this,
            &ContentViewModel::handOverSignedInUser);
    Q_EMIT servicesChanged();
}

void ContentViewModel::runStartupSequence() {
    if (!services_) {
        return;
    }
    // The review popup is only switched on here, never off.
    if (services_->review().checkReviewSchedule()) {
        setShowReviewPopup(true);
    }

    Session& session = services_->session();
    session.readCurrentUser();

    // The relay notice shows once. The settings key records that it was shown, and it is not shown
    // when the relay domain is empty.
    const QString relayDomain = services_->config().privateRelayDomain();
    const QString relayKey = QStringLiteral("privaterelay");
    if (session.email() && !relayDomain.isEmpty() && session.email()->contains(relayDomain) &&
        !services_->settings().contains(relayKey)) {
        services_->settings().setValue(relayKey, true);
        setShowAnonymousToast(true);
    }

    // The hand-over runs now and once more after a delay. The second run catches a user that
    // readCurrentUser had not yet reported; if the user is unchanged it returns at once.
    handOverSignedInUser();
    QPointer<ContentViewModel> self(this);
    services_->scheduler().onMainAfter(Delays::repeatedUserHandOver, [self] {
        if (self) {
            self->handOverSignedInUser();
        }
    });

    // A deletion left pending by a SignInAgain outcome is retried here with retry set.
    if (requestUserDelete_) {
        setRequestUserDelete(false);
        deleteAccount(true);
    }

    // downloadPerformed_ keeps the local load to once per view model. downloadCompleted_ stays
    // false until the load callback runs.
    if (!downloadPerformed_) {
        setDownloadCompleted(false);
        services_->store().loadLocalData([self](const MealPlanSnapshot& loaded) {
            if (self) {
                self->initialLoadFinished(loaded);
            }
        });
        setDownloadPerformed(true);
    }
}

void ContentViewModel::handOverSignedInUser() {
    MealPlan& store = services_->store();
    const Session& session = services_->session();
    // The same uid means nothing to do, so repeated calls are harmless.
    if (session.uid() == store.uid()) {
        return;
    }
    store.changeUser(session.uid(), session.email());
    // Watchers start here only for user changes after the initial load. Before the load completes,
    // initialLoadFinished starts the connection watcher itself.
    if (downloadCompleted_) {
        store.watchBackupTimestamp();
        QPointer<ContentViewModel> self(this);
        store.watchConnections([self](const QString& uid, const QString& email) {
            if (self) {
                self->presentConnectionRequest(uid, email);
            }
        });
    }
    // A sign-in that was started to link a partner opens the connections screen after a short
    // delay, once the user is in the store.
    if (linkPartnerRequested_) {
        setLinkPartnerRequested(false);
        QPointer<ContentViewModel> self(this);
        services_->scheduler().onMainAfter(Delays::deferredConnectionsScreen, [self] {
            if (self) {
                self->setRequestLinkPartner(true);
            }
        });
    }
}

void ContentViewModel::initialLoadFinished(const MealPlanSnapshot& loaded) {
    MealPlan& store = services_->store();
    // The store's shoppingUpdated goes true now and back to false after the pulse delay. The
    // QPointer on the store skips the reset if the store is gone.
    store.takeOverLists(loaded);
    store.setShoppingUpdated(true);
    QPointer<MealPlan> pulsed(&store);
    services_->scheduler().onMainAfter(Delays::shoppingUpdatedPulse, [pulsed] {
        if (pulsed) {
            pulsed->setShoppingUpdated(false);
        }
    });
    QPointer<ContentViewModel> self(this);
    store.watchConnections([self](const QString& uid, const QString& email) {
        if (self) {
            self->presentConnectionRequest(uid, email);
        }
    });
    // This is set last, so that the pulse above does not count as lists received from another
    // phone.
    setDownloadCompleted(true);
}

void ContentViewModel::presentConnectionRequest(const QString& uid, const QString& email) {
    // The uid and e-mail are set before the flags. The sheet reads the e-mail when showActionSheet
    // turns true.
    setConnectionRequestUid(uid);
    setConnectionRequestEMail(email);
    setConnectionRequest(true);
    setShowActionSheet(true);
}

void ContentViewModel::approveConnectionRequest() {
    // Without a backend both answers do nothing.
    if (connectionRecords_) {
        connectionRecords_->approveConnectionRequest(connectionRequestUid_,
                                                     connectionRequestEMail_);
    }
}

void ContentViewModel::declineConnectionRequest() {
    if (connectionRecords_) {
        connectionRecords_->declineConnectionRequest(connectionRequestUid_);
    }
}

void ContentViewModel::enteredBackground() {
    if (services_) {
        // Does nothing before the services are set.
        services_->store().uploadBackup();
    }
}

void ContentViewModel::deleteAccount(bool retry) {
    if (!services_) {
        return;
    }
    QPointer<ContentViewModel> self(this);
    services_->account().deleteAccount(retry, [self](AccountActions::Outcome outcome) {
        if (!self || !self->services_) {
            return;
        }
        // Deleted and SignInAgain both clear the session. Only SignInAgain arms requestUserDelete_
        // and opens sign-in, so runStartupSequence repeats the deletion with retry. Failed shows
        // the error toast, and NobodySignedIn changes nothing.
        switch (outcome) {
        case AccountActions::Outcome::Deleted:
            self->services_->session().clear();
            self->setShowAccountDeleted(true);
            break;
        case AccountActions::Outcome::SignInAgain:
            // Signed out; the deletion repeats once the same user has signed in again.
            self->services_->session().clear();
            self->setRequestUserDelete(true);
            self->setStartLogin(true);
            break;
        case AccountActions::Outcome::Failed:
            self->setShowAlertToast(true);
            break;
        case AccountActions::Outcome::NobodySignedIn:
            break;
        }
    });
}

// Every setter below passes its member and its change signal to assignAndNotify. The views and the
// connections in setServices react to those signals.
void ContentViewModel::setShowAccountDeleted(bool value) {
    assignAndNotify(this, showAccountDeleted_, value, &ContentViewModel::showAccountDeletedChanged);
}

void ContentViewModel::setDownloadPerformed(bool value) {
    assignAndNotify(this, downloadPerformed_, value, &ContentViewModel::downloadPerformedChanged);
}

void ContentViewModel::setDownloadCompleted(bool value) {
    assignAndNotify(this, downloadCompleted_, value, &ContentViewModel::downloadCompletedChanged);
}

void ContentViewModel::setSelection(int value) {
    assignAndNotify(this, selection_, value, &ContentViewModel::selectionChanged);
}

void ContentViewModel::setStartLogin(bool value) {
    assignAndNotify(this, startLogin_, value, &ContentViewModel::startLoginChanged);
}

void ContentViewModel::setRequestUserDelete(bool value) {
    assignAndNotify(this, requestUserDelete_, value, &ContentViewModel::requestUserDeleteChanged);
}

void ContentViewModel::setConfirmDelete(bool value) {
    assignAndNotify(this, confirmDelete_, value, &ContentViewModel::confirmDeleteChanged);
}

void ContentViewModel::setLinkPartnerRequested(bool value) {
    assignAndNotify(this, linkPartnerRequested_, value,
                    &ContentViewModel::linkPartnerRequestedChanged);
}

void ContentViewModel::setRequestLinkPartner(bool value) {
    assignAndNotify(this, requestLinkPartner_, value, &ContentViewModel::requestLinkPartnerChanged);
}

void ContentViewModel::setConnectionRequest(bool value) {
    assignAndNotify(this, connectionRequest_, value, &ContentViewModel::connectionRequestChanged);
}

void ContentViewModel::setConnectionRequestEMail(const QString& value) {
    assignAndNotify(this, connectionRequestEMail_, value,
                    &ContentViewModel::connectionRequestEMailChanged);
}

void ContentViewModel::setConnectionRequestUid(const QString& value) {
    assignAndNotify(this, connectionRequestUid_, value,
                    &ContentViewModel::connectionRequestUidChanged);
}

void ContentViewModel::setShowAlertToast(bool value) {
    assignAndNotify(this, showAlertToast_, value, &ContentViewModel::showAlertToastChanged);
}

void ContentViewModel::setShowActionSheet(bool value) {
    assignAndNotify(this, showActionSheet_, value, &ContentViewModel::showActionSheetChanged);
}

void ContentViewModel::setShowReviewPopup(bool value) {
    assignAndNotify(this, showReviewPopup_, value, &ContentViewModel::showReviewPopupChanged);
}

void ContentViewModel::setShowAnonymousToast(bool value) {
    assignAndNotify(this, showAnonymousToast_, value, &ContentViewModel::showAnonymousToastChanged);
}
