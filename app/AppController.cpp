/*
 * Drives the root view: once services arrive it builds both list tabs with their scan flows, the
 * action sheet and the sign-in and connections models, then moves between screens and keeps the
 * notices. Screen, notice, load and after-sign-in state each change only through a setter that
 * emits its signal when the value really changes. Coming back to the shopping tab runs the startup
 * sequence, which reads the session, hands the signed-in user to the store (now and once more
 * after a delay) and starts the one local load. Deferred callbacks hold a QPointer, so a
 * controller destroyed in the meantime is skipped.
 */
#include "app/AppController.h"

#include <QPointer>

#include "app/AppServices.h"
#include "app/Session.h"
#include "lookup/ScanFlow.h"
#include "platform/Delays.h"
#include "sharing/ConnectionRecords.h"
#include "store/MealPlan.h"
#include "store/TextHelpers.h"

AppController::AppController(QObject* parent) : QObject(parent) {}

AppController::~AppController() = default;

void AppController::setServices(AppServices* services) {
    // Only the first non-null services are taken; a second call or a null is ignored, so the tabs
    // and screens are built once and the signal fires once.
    if (services_ || !services) {
        return;
    }
    services_ = services;
    // buildTabs must run first: buildScreens builds the action sheet over shopping_'s scan.
    buildTabs();
    buildScreens();
    MealPlan& store = services_->store();
    connect(&store, &MealPlan::saveFailed, this, [this] { showNotice(ErrorToast); });
    // The pulse after the initial load regroups silently; later pulses come from other phones.
    connect(&store, &MealPlan::shoppingUpdatedChanged, this, [this] {
        // Worked out again at each change of the flag, so clearing the flag also hides the notice.
        setNotice(ListsUpdatedNotice, services_->store().shoppingUpdated() && downloadCompleted());
    });
    // Sign-in, sign-out and deletion reach the store at once, so the old user's sync stops then.
    connect(&services_->session(), &Session::userChanged, this,
            &AppController::handOverSignedInUser);
    // The model properties (shopping, home, actionSheet, login, connectionView, endedConnection)
    // share this notify signal, so bound views read them all again now that they are set.
    Q_EMIT servicesChanged();
}

void AppController::buildTabs() {
    const ListContext context = services_->listContext();
    // Both tab models share one ListContext and are owned by this controller through Qt parenting.
    shopping_ = new ShoppingListModel(context, this);
    home_ = new IngredientsAtHomeModel(context, this);
    // photoUploads may be null here, since AppServices only creates it when a file store was
    // given.
    shopping_->setPhotos(new ShoppingPhotos({services_->store(), services_->scheduler(),
                                             services_->documents(), services_->fileStore(),
                                             services_->photoUploads(), services_->photoEncoder()},
                                            shopping_));
    // Each tab gets its own scan flow over its own model's entry and scan; barcodeLookup builds a
    // new lookup value for each call.
    shoppingScanFlow_ = new ScanFlow(*shopping_->entry(), *shopping_->scan(),
                                     services_->barcodeLookup(), services_->scheduler(), this);
    homeScanFlow_ = new ScanFlow(*home_->entry(), *home_->scan(), services_->barcodeLookup(),
                                 services_->scheduler(), this);
    // A scanned product already on the tab's list is not added a second time (names compared
    // as the lists compare them, case aside).
    const auto listedIn = [](const Table& rows, const QString& name) {
        // Only the first column of each row is compared.
        const QString key = lowercaseKey(name);
        return std::any_of(rows.cbegin(), rows.cend(),
                           [&key](const Row& row) { return lowercaseKey(row.value(0)) == key; });
    };
    shoppingScanFlow_->setLearnedCodes(&services_->learnedCodes());
    homeScanFlow_->setLearnedCodes(&services_->learnedCodes());
    MealPlan& store = services_->store();
    shoppingScanFlow_->setListedCheck(
        [listedIn, &store](const QString& name) { return listedIn(store.shoppingList(), name); });
    homeScanFlow_->setListedCheck(
        [listedIn, &store](const QString& name) { return listedIn(store.fridgeList(), name); });
}

void AppController::buildScreens() {
    // The shopping tab asks its guess question in the root view's action sheet; the at-home tab
    // asks in its own.
    actionSheet_ = new ActionSheetPrompt(*shopping_->scan(), services_->texts(), this);
    // A yes starts a first deletion attempt, not a retry.
    connect(actionSheet_, &ActionSheetPrompt::deletionAnswered, this, [this](bool yes) {
        if (yes) {
            deleteAccount(false);
        }
    });
    login_ = new LoginViewModel(services_->auth(), services_->database(), this);
    login_->setProviderSignIn(services_->providerSignIn(), services_->config().signInProviders());
    // Without a database connectionRecords_ stays null, the connection answer is not connected,
    // and the connections model is given a null pointer.
    if (services_->database()) {
        connectionRecords_ =
            std::make_unique<ConnectionRecords>(*services_->database(), services_->store());
        connect(actionSheet_, &ActionSheetPrompt::connectionAnswered, this,
                [this](const QString& uid, const QString& email, bool yes) {
                    // An approval passes the email as well; a decline passes only the uid.
                    yes ? connectionRecords_->approveConnectionRequest(uid, email)
                        : connectionRecords_->declineConnectionRequest(uid);
                });
    }
    connectionView_ = new ConnectionViewModel(connectionRecords_.get(), services_->store(),
                                              services_->texts(), this);
    endedConnection_ = new EndedConnectionNotice(services_->store(), services_->texts(), this);
}

void AppController::showTab(int tab) {
    // Any tab other than 1 selects the shopping tab. Selecting it again while it is already shown
    // does nothing, so the startup sequence runs only when its content comes back.
    if (tab == 1) {
        setScreen(HomeTab);
    } else if (screen_ != ShoppingTab) {
        setScreen(ShoppingTab);
        runStartupSequence();
    }
}

void AppController::openSignIn(bool thenConnections) {
    // Without thenConnections an earlier OpenConnections request is left in place.
    if (thenConnections) {
        setAfterSignIn(AfterSignIn::OpenConnections);
    }
    setScreen(SignIn);
}

void AppController::openConnections() {
    setScreen(Connections);
}

void AppController::closeScreen() {
    // Only the pushed screens pop; on either tab this does nothing.
    if (screen_ == SignIn || screen_ == Connections) {
        setScreen(ShoppingTab);
        runStartupSequence();
    }
}

void AppController::runStartupSequence() {
    if (!services_) {
        return;
    }
    if (services_->review().checkReviewSchedule()) {
        showNotice(ReviewPopup);
    }

    Session& session = services_->session();
    session.readCurrentUser();

    // The notice shows once per settings file: the key is written before it is shown, so later
    // startups skip it. An empty domain is excluded, since contains would match it in any address.
    const QString relayDomain = services_->config().privateRelayDomain();
    const QString relayKey = QStringLiteral("privaterelay");
    if (session.email() && !relayDomain.isEmpty() && session.email()->contains(relayDomain) &&
        !services_->settings().contains(relayKey)) {
        services_->settings().setValue(relayKey, true);
        showNotice(PrivateRelayNotice);
    }

    // Handed over now and again after a delay, so a user that the session only reports later is
    // still taken up; if the store already has that user, the second call returns at once.
    handOverSignedInUser();
    QPointer<AppController> self(this);
    services_->scheduler().onMainAfter(Delays::repeatedUserHandOver, [self] {
        if (self) {
            self->handOverSignedInUser();
        }
    });

    // A deletion that asked for a fresh sign-in repeats here as a retry, and the flag is cleared
    // so it runs once.
    if (afterSignIn_ == AfterSignIn::DeleteAccount) {
        deleteAccount(true);
        setAfterSignIn(AfterSignIn::Nothing);
    }

    // Load only moves NotStarted, Running, Finished, so only the first startup sequence of this
    // controller starts the load.
    if (load_ == Load::NotStarted) {
        setLoad(Load::Running);
        services_->store().loadLocalData([self](const MealPlanSnapshot& loaded) {
            if (self) {
                self->initialLoadFinished(loaded);
            }
        });
    }
}

void AppController::handOverSignedInUser() {
    MealPlan& store = services_->store();
    const Session& session = services_->session();
    if (session.uid() == store.uid()) {
        return;
    }
    store.changeUser(session.uid(), session.email());
    // Before the initial load has finished these watchers are not started here;
    // initialLoadFinished starts the connections watcher itself.
    if (downloadCompleted()) {
        store.watchBackupTimestamp();
        watchConnections();
    }
    // A pending request to open connections is used up by the first change of user, and the screen
    // opens after a delay rather than at once.
    if (afterSignIn_ == AfterSignIn::OpenConnections) {
        setAfterSignIn(AfterSignIn::Nothing);
        QPointer<AppController> self(this);
        services_->scheduler().onMainAfter(Delays::deferredConnectionsScreen, [self] {
            if (self) {
                self->openConnections();
            }
        });
    }
}

void AppController::watchConnections() {
    QPointer<AppController> self(this);
    services_->store().watchConnections([self](const QString& uid, const QString& email) {
        if (self) {
            self->presentConnectionRequest(uid, email);
        }
    });
}

void AppController::initialLoadFinished(const MealPlanSnapshot& loaded) {
    MealPlan& store = services_->store();
    // Order matters: the lists are taken over and the flag raised while load is still Running, so
    // the shoppingUpdatedChanged handler sees downloadCompleted false and this pulse shows no
    // notice.
    store.takeOverLists(loaded);
    store.setShoppingUpdated(true);
    // The delayed reset holds the store, not this controller, so the flag still falls back to
    // false if the controller is gone by then.
    QPointer<MealPlan> pulsed(&store);
    services_->scheduler().onMainAfter(Delays::shoppingUpdatedPulse, [pulsed] {
        if (pulsed) {
            pulsed->setShoppingUpdated(false);
        }
    });
    watchConnections();
    setLoad(Load::Finished);
}

void AppController::presentConnectionRequest(const QString& uid, const QString& email) {
    actionSheet_->askAboutConnection(uid, email);
}

void AppController::enteredBackground() {
    if (services_) {
        services_->store().uploadBackup();
    }
}

void AppController::deleteAccount(bool retry) {
    if (!services_) {
        return;
    }
    QPointer<AppController> self(this);
    services_->account().deleteAccount(retry, [self](AccountActions::Outcome outcome) {
        // services_ is checked as well as self before the outcome is handled.
        if (!self || !self->services_) {
            return;
        }
        switch (outcome) {
        case AccountActions::Outcome::Deleted:
            self->services_->session().clear();
            self->showNotice(AccountDeletedNotice);
            break;
        case AccountActions::Outcome::SignInAgain:
            // Signed out; the deletion repeats once the same user has signed in again.
            self->services_->session().clear();
            // The next runStartupSequence, for example after closeScreen brings back the shopping
            // tab, calls deleteAccount(true) and clears this.
            self->setAfterSignIn(AfterSignIn::DeleteAccount);
            self->setScreen(SignIn);
            break;
        case AccountActions::Outcome::Failed:
            self->showNotice(ErrorToast);
            break;
        case AccountActions::Outcome::NobodySignedIn:
            break;
        }
    });
}

void AppController::showNotice(Notice notice) {
    setNotice(notice, true);
}

void AppController::dismissNotice(Notice notice) {
    setNotice(notice, false);
}

void AppController::setNotice(Notice notice, bool shown) {
    // Setting a notice to the state it already has emits nothing.
    if (notices_.testFlag(notice) != shown) {
        notices_.setFlag(notice, shown);
        Q_EMIT noticesChanged();
    }
}

void AppController::setScreen(Screen screen) {
    if (screen_ != screen) {
        screen_ = screen;
        Q_EMIT screenChanged();
    }
}

void AppController::setAfterSignIn(AfterSignIn next) {
    if (afterSignIn_ != next) {
        afterSignIn_ = next;
        Q_EMIT afterSignInChanged();
    }
}

void AppController::setLoad(Load load) {
    if (load_ != load) {
        load_ = load;
        Q_EMIT loadChanged();
    }
}
