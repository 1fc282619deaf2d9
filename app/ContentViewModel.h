#pragma once

#include "account/LoginViewModel.h"
#include "app/ActionSheetPrompt.h"
#include "home/IngredientsAtHomeModel.h"
#include "sharing/ConnectionViewModel.h"
#include "sharing/EndedConnectionNotice.h"
#include "shopping/ShoppingListModel.h"
#include "store/MealPlanSnapshot.h"

#include <QObject>
#include <QPointer>

#include <memory>

class AppServices;
class ConnectionRecords;
class ScanFlow;

// The root view's own state and its startup sequence, and the root view's parts: its two tabs
// with their scan flows, the shopping screen's action sheet and the sign-in screen. The store and
// the signed-in user belong to the service graph; the startup sequence runs every time the shopping
// tab's content appears, hands the user to the store, and loads the local files once per root view.
class ContentViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppServices* services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(ShoppingListModel* shopping READ shopping NOTIFY servicesChanged)
    Q_PROPERTY(IngredientsAtHomeModel* home READ home NOTIFY servicesChanged)
    Q_PROPERTY(ActionSheetPrompt* actionSheet READ actionSheet NOTIFY servicesChanged)
    // The sign-in screen pushed over the shopping tab while `startLogin` is true.
    Q_PROPERTY(LoginViewModel* login READ login NOTIFY servicesChanged)
    // The connections screen pushed over the shopping tab while `requestLinkPartner` is true.
    Q_PROPERTY(ConnectionViewModel* connectionView READ connectionView NOTIFY servicesChanged)
    // Lists from a connected phone were just applied: both tabs show a short notice.
    Q_PROPERTY(bool showListsUpdated READ showListsUpdated NOTIFY showListsUpdatedChanged)
    Q_PROPERTY(bool downloadPerformed READ downloadPerformed WRITE setDownloadPerformed NOTIFY
                   downloadPerformedChanged)
    Q_PROPERTY(bool downloadCompleted READ downloadCompleted WRITE setDownloadCompleted NOTIFY
                   downloadCompletedChanged)
    Q_PROPERTY(int selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(bool startLogin READ startLogin WRITE setStartLogin NOTIFY startLoginChanged)
    Q_PROPERTY(bool requestUserDelete READ requestUserDelete WRITE setRequestUserDelete NOTIFY
                   requestUserDeleteChanged)
    Q_PROPERTY(
        bool confirmDelete READ confirmDelete WRITE setConfirmDelete NOTIFY confirmDeleteChanged)
    Q_PROPERTY(bool linkPartnerRequested READ linkPartnerRequested WRITE setLinkPartnerRequested
                   NOTIFY linkPartnerRequestedChanged)
    Q_PROPERTY(bool requestLinkPartner READ requestLinkPartner WRITE setRequestLinkPartner NOTIFY
                   requestLinkPartnerChanged)
    Q_PROPERTY(bool connectionRequest READ connectionRequest WRITE setConnectionRequest NOTIFY
                   connectionRequestChanged)
    Q_PROPERTY(QString connectionRequestEMail READ connectionRequestEMail WRITE
                   setConnectionRequestEMail NOTIFY connectionRequestEMailChanged)
    Q_PROPERTY(QString connectionRequestUid READ connectionRequestUid WRITE setConnectionRequestUid
                   NOTIFY connectionRequestUidChanged)
    Q_PROPERTY(bool showAlertToast READ showAlertToast WRITE setShowAlertToast NOTIFY
                   showAlertToastChanged)
    // The account was deleted: a notice says so, and that the lists stay on this phone.
    Q_PROPERTY(bool showAccountDeleted READ showAccountDeleted WRITE setShowAccountDeleted NOTIFY
                   showAccountDeletedChanged)
    Q_PROPERTY(bool showActionSheet READ showActionSheet WRITE setShowActionSheet NOTIFY
                   showActionSheetChanged)
    Q_PROPERTY(bool showReviewPopup READ showReviewPopup WRITE setShowReviewPopup NOTIFY
                   showReviewPopupChanged)
    Q_PROPERTY(bool showAnonymousToast READ showAnonymousToast WRITE setShowAnonymousToast NOTIFY
                   showAnonymousToastChanged)
    Q_PROPERTY(EndedConnectionNotice* endedConnection READ endedConnection NOTIFY servicesChanged)

public:
    explicit ContentViewModel(QObject* parent = nullptr);
    ~ContentViewModel() override;

    AppServices* services() const { return services_; }
    // A root view gets its services once; its tabs are built then.
    void setServices(AppServices* services);
    ShoppingListModel* shopping() const { return shopping_; }
    IngredientsAtHomeModel* home() const { return home_; }
    ActionSheetPrompt* actionSheet() const { return actionSheet_; }
    LoginViewModel* login() const { return login_; }
    ConnectionViewModel* connectionView() const { return connectionView_; }
    bool showListsUpdated() const { return showListsUpdated_; }

    // The initial load of the local files has been started.
    bool downloadPerformed() const { return downloadPerformed_; }
    void setDownloadPerformed(bool value);
    // The initial load has finished.
    bool downloadCompleted() const { return downloadCompleted_; }
    void setDownloadCompleted(bool value);
    // The selected tab: 0 shopping, 1 at home.
    int selection() const { return selection_; }
    void setSelection(int value);
    // While true, the sign-in screen is pushed over the shopping tab.
    bool startLogin() const { return startLogin_; }
    void setStartLogin(bool value);
    // An account deletion waits for a fresh sign-in.
    bool requestUserDelete() const { return requestUserDelete_; }
    void setRequestUserDelete(bool value);
    // The delete-account confirmation is wanted.
    bool confirmDelete() const { return confirmDelete_; }
    void setConfirmDelete(bool value);
    // Open the connections screen after the next sign-in.
    bool linkPartnerRequested() const { return linkPartnerRequested_; }
    void setLinkPartnerRequested(bool value);
    // While true, the connections screen is pushed over the shopping tab.
    bool requestLinkPartner() const { return requestLinkPartner_; }
    void setRequestLinkPartner(bool value);
    // An incoming connection request waits for an answer.
    bool connectionRequest() const { return connectionRequest_; }
    void setConnectionRequest(bool value);
    // E-mail of the requesting user.
    QString connectionRequestEMail() const { return connectionRequestEMail_; }
    void setConnectionRequestEMail(const QString& value);
    // User id of the requesting user.
    QString connectionRequestUid() const { return connectionRequestUid_; }
    void setConnectionRequestUid(const QString& value);
    // Shows the error toast.
    bool showAlertToast() const { return showAlertToast_; }
    bool showAccountDeleted() const { return showAccountDeleted_; }
    void setShowAccountDeleted(bool value);
    void setShowAlertToast(bool value);
    // Shows the shopping screen's action sheet.
    bool showActionSheet() const { return showActionSheet_; }
    void setShowActionSheet(bool value);
    // Shows the review popup.
    bool showReviewPopup() const { return showReviewPopup_; }
    void setShowReviewPopup(bool value);
    // The notice that a connection ended; null before the services are set.
    EndedConnectionNotice* endedConnection() const { return endedConnection_; }
    // Shows the private-relay notice.
    bool showAnonymousToast() const { return showAnonymousToast_; }
    void setShowAnonymousToast(bool value);

    // Runs each time the shopping tab's main content appears.
    Q_INVOKABLE void runStartupSequence();
    // Brings the store's user in line with the root view's.
    Q_INVOKABLE void handOverSignedInUser();
    // Completion of the initial load: takes the loaded lists over into the live store.
    void initialLoadFinished(const MealPlanSnapshot& loaded);
    // An incoming connection request, reported by the connections watcher.
    Q_INVOKABLE void presentConnectionRequest(const QString& uid, const QString& email);
    // The two answers to the request in `connectionRequestUid` and `connectionRequestEMail`.
    Q_INVOKABLE void approveConnectionRequest();
    Q_INVOKABLE void declineConnectionRequest();
    // The signed-in user's connection records; nothing without a backend.
    ConnectionRecords* connectionRecords() const { return connectionRecords_.get(); }
    // The app went to the background: upload the backup.
    Q_INVOKABLE void enteredBackground();
    // The account deletion that the shopping screen's action sheet confirms; `retry` when it
    // follows a fresh sign-in that it asked for.
    Q_INVOKABLE void deleteAccount(bool retry);

Q_SIGNALS:
    void servicesChanged();
    void downloadPerformedChanged();
    void downloadCompletedChanged();
    void selectionChanged();
    void startLoginChanged();
    void requestUserDeleteChanged();
    void confirmDeleteChanged();
    void linkPartnerRequestedChanged();
    void requestLinkPartnerChanged();
    void connectionRequestChanged();
    void connectionRequestEMailChanged();
    void connectionRequestUidChanged();
    void showAccountDeletedChanged();
    void showAlertToastChanged();
    void showActionSheetChanged();
    void showReviewPopupChanged();
    void showAnonymousToastChanged();
    void showListsUpdatedChanged();

private:
    AppServices* services_ = nullptr;
    ShoppingListModel* shopping_ = nullptr;
    IngredientsAtHomeModel* home_ = nullptr;
    ScanFlow* shoppingScanFlow_ = nullptr;
    ScanFlow* homeScanFlow_ = nullptr;
    // The names typed for scanned codes, shared by both tabs' scan flows.
    ActionSheetPrompt* actionSheet_ = nullptr;
    LoginViewModel* login_ = nullptr;
    std::unique_ptr<ConnectionRecords> connectionRecords_;
    ConnectionViewModel* connectionView_ = nullptr;
    EndedConnectionNotice* endedConnection_ = nullptr;
    bool showListsUpdated_ = false;
    bool downloadPerformed_ = false;
    bool downloadCompleted_ = false;
    int selection_ = 0;
    bool startLogin_ = false;
    bool requestUserDelete_ = false;
    bool confirmDelete_ = false;
    bool linkPartnerRequested_ = false;
    bool requestLinkPartner_ = false;
    bool connectionRequest_ = false;
    QString connectionRequestEMail_;
    QString connectionRequestUid_;
    bool showAccountDeleted_ = false;
    bool showAlertToast_ = false;
    bool showActionSheet_ = false;
    bool showReviewPopup_ = false;
    bool showAnonymousToast_ = false;
};
