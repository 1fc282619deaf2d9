#pragma once

#include "account/LoginViewModel.h"
#include "app/ActionSheetPrompt.h"
#include "home/IngredientsAtHomeModel.h"
#include "sharing/ConnectionViewModel.h"
#include "sharing/EndedConnectionNotice.h"
#include "shopping/ShoppingListModel.h"
#include "store/MealPlanSnapshot.h"

#include <QObject>

#include <memory>

class AppServices;
class ConnectionRecords;
class ScanFlow;

// The root view's controller. It knows where the window is (`screen`: one of the two tabs, or the
// sign-in or connections screen pushed over the shopping tab), runs the startup sequence each time
// the shopping tab's content appears, hands the signed-in user to the store, and holds the notices
// shown over the tabs. It builds the root view's parts: the two tabs with their scan flows, the
// action sheet, and the sign-in and connections screens' models. One controller per root view: a
// new root view (after onboarding) has a new one, and its own startup load.
class AppController : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("app/AppServices.h")
    Q_PROPERTY(AppServices* services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(Screen screen READ screen NOTIFY screenChanged)
    // The selected tab (0 shopping, 1 at home); a screen is pushed over the shopping tab.
    Q_PROPERTY(int selection READ selection NOTIFY screenChanged)
    Q_PROPERTY(bool startLogin READ startLogin NOTIFY screenChanged)
    Q_PROPERTY(bool requestLinkPartner READ requestLinkPartner NOTIFY screenChanged)
    // The connections screen opens after the next sign-in.
    Q_PROPERTY(bool linkPartnerRequested READ linkPartnerRequested NOTIFY afterSignInChanged)
    Q_PROPERTY(bool downloadCompleted READ downloadCompleted NOTIFY loadChanged)
    Q_PROPERTY(Notices notices READ notices NOTIFY noticesChanged)
    Q_PROPERTY(ShoppingListModel* shopping READ shopping NOTIFY servicesChanged)
    Q_PROPERTY(IngredientsAtHomeModel* home READ home NOTIFY servicesChanged)
    Q_PROPERTY(ActionSheetPrompt* actionSheet READ actionSheet NOTIFY servicesChanged)
    Q_PROPERTY(LoginViewModel* login READ login NOTIFY servicesChanged)
    Q_PROPERTY(ConnectionViewModel* connectionView READ connectionView NOTIFY servicesChanged)
    Q_PROPERTY(EndedConnectionNotice* endedConnection READ endedConnection NOTIFY servicesChanged)

public:
    enum Screen { ShoppingTab, HomeTab, SignIn, Connections };
    Q_ENUM(Screen)
    // What is shown over the tabs; several at a time.
    enum Notice {
        ReviewPopup = 0x1,
        PrivateRelayNotice = 0x2,
        AccountDeletedNotice = 0x4,
        ErrorToast = 0x8,
        // Lists from a connected phone were just applied.
        ListsUpdatedNotice = 0x10,
    };
    Q_DECLARE_FLAGS(Notices, Notice)
    Q_FLAG(Notices)
    // The initial load of the local files: once per root view.
    enum class Load { NotStarted, Running, Finished };
    // What a sign-in that the user was sent to is for.
    enum class AfterSignIn { Nothing, DeleteAccount, OpenConnections };

    explicit AppController(QObject* parent = nullptr);
    ~AppController() override;

    AppServices* services() const { return services_; }
    // A root view gets its services once; its parts are built then.
    void setServices(AppServices* services);

    Screen screen() const { return screen_; }
    int selection() const { return screen_ == HomeTab ? 1 : 0; }
    bool startLogin() const { return screen_ == SignIn; }
    bool requestLinkPartner() const { return screen_ == Connections; }
    bool downloadPerformed() const { return load_ != Load::NotStarted; }
    bool downloadCompleted() const { return load_ == Load::Finished; }
    bool requestUserDelete() const { return afterSignIn_ == AfterSignIn::DeleteAccount; }
    bool linkPartnerRequested() const { return afterSignIn_ == AfterSignIn::OpenConnections; }
    Notices notices() const { return notices_; }
    bool shows(Notice notice) const { return notices_.testFlag(notice); }

    ShoppingListModel* shopping() const { return shopping_; }
    IngredientsAtHomeModel* home() const { return home_; }
    ActionSheetPrompt* actionSheet() const { return actionSheet_; }
    LoginViewModel* login() const { return login_; }
    ConnectionViewModel* connectionView() const { return connectionView_; }
    EndedConnectionNotice* endedConnection() const { return endedConnection_; }
    // The signed-in user's connection records; nothing without a backend.
    ConnectionRecords* connectionRecords() const { return connectionRecords_.get(); }

    // Where the views ask to go. Coming back to the shopping tab's content (a tab tap, a pushed
    // screen popped) runs the startup sequence.
    Q_INVOKABLE void showTab(int tab);
    // The sign-in screen; `thenConnections`: the connections screen opens once signed in.
    Q_INVOKABLE void openSignIn(bool thenConnections = false);
    Q_INVOKABLE void openConnections();
    // Pops the sign-in or connections screen.
    Q_INVOKABLE void closeScreen();

    Q_INVOKABLE void showNotice(AppController::Notice notice);
    Q_INVOKABLE void dismissNotice(AppController::Notice notice);

    // Runs when the root view appears and each time the shopping tab's content shows again.
    void runStartupSequence();
    // Brings the store's user in line with the signed-in one.
    void handOverSignedInUser();
    // Completion of the initial load: takes the loaded lists over into the live store.
    void initialLoadFinished(const MealPlanSnapshot& loaded);
    // An incoming connection request, reported by the connections watcher.
    Q_INVOKABLE void presentConnectionRequest(const QString& uid, const QString& email);
    // The app went to the background: upload the backup.
    Q_INVOKABLE void enteredBackground();
    // The account deletion that the action sheet confirms; `retry` when it follows a fresh
    // sign-in that it asked for.
    void deleteAccount(bool retry);

Q_SIGNALS:
    void servicesChanged();
    void screenChanged();
    void afterSignInChanged();
    void loadChanged();
    void noticesChanged();

private:
    void setScreen(Screen screen);
    void setAfterSignIn(AfterSignIn next);
    void setLoad(Load load);
    void setNotice(Notice notice, bool shown);
    void buildTabs();
    void buildScreens();
    void watchConnections();

    AppServices* services_ = nullptr;
    ShoppingListModel* shopping_ = nullptr;
    IngredientsAtHomeModel* home_ = nullptr;
    ScanFlow* shoppingScanFlow_ = nullptr;
    ScanFlow* homeScanFlow_ = nullptr;
    ActionSheetPrompt* actionSheet_ = nullptr;
    LoginViewModel* login_ = nullptr;
    std::unique_ptr<ConnectionRecords> connectionRecords_;
    ConnectionViewModel* connectionView_ = nullptr;
    EndedConnectionNotice* endedConnection_ = nullptr;

    Screen screen_ = ShoppingTab;
    Load load_ = Load::NotStarted;
    AfterSignIn afterSignIn_ = AfterSignIn::Nothing;
    Notices notices_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(AppController::Notices)
