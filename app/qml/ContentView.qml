import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrova
import Kestrova.Platform
import Kestrova.Lists
import Kestrova.Shopping
import Kestrova.Home
import Kestrova.Lookup
import Kestrova.Account
import Kestrova.Onboarding
import Kestrova.Sharing

// The root view: the shopping tab with its navigation bar (undo, menu) and the at-home tab, the
// loading overlay, the review popup, the error toast, and the dialogs of the menu's share and
// address entries. The store and the signed-in user come from the service
// graph (`Services`).
Rectangle {
    id: content
    color: Theme.background

    property alias model: rootModel
    function shows(notice) { return (rootModel.notices & notice) !== 0 }

    // Where the window is, the startup sequence and the notices; the views below only show it.
    AppController {
        id: rootModel
        services: Services
    }

    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationSuspended
                    || Qt.application.state === Qt.ApplicationHidden)
                rootModel.enteredBackground()
        }
    }

    // A screen over the root view (sign-in, connections, a scanner) keeps the keyboard: the tabs
    // beneath take no focus meanwhile.
    readonly property bool covered: rootModel.screen === AppController.SignIn
                                    || rootModel.screen === AppController.Connections
                                    || rootModel.shopping.scan.isShowingScanner
                                    || rootModel.home.scan.isShowingScanner

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        enabled: !content.covered

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: rootModel.selection

            // Tab 0: the shopping list under its navigation bar.
            Item {
                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0
                    NavigationBar {
                        id: navigationBar
                        objectName: "navigationBar"
                        Layout.fillWidth: true
                        root: rootModel
                    }
                    ShoppingList {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        model: rootModel.shopping
                    }
                }
                LoadingOverlay {
                    anchors.fill: parent
                    visible: Services.store.isDownloading
                }
                // The review popup over the shopping tab while the schedule asks for it.
                Loader {
                    objectName: "reviewPopupLoader"
                    anchors.fill: parent
                    anchors.margins: 20
                    anchors.topMargin: 64
                    z: 60
                    active: content.shows(AppController.ReviewPopup)
                    sourceComponent: ReviewPopup {
                        objectName: "reviewPopup"
                        reviewPrompt: Services.reviewPrompt
                        showReviewPopup: content.shows(AppController.ReviewPopup)
                        onShowReviewPopupEdited: value => value
                            ? rootModel.showNotice(AppController.ReviewPopup)
                            : rootModel.dismissNotice(AppController.ReviewPopup)
                    }
                }
            }

            // Tab 1: what is at home.
            Item {
                IngredientsAtHome {
                    anchors.fill: parent
                    model: rootModel.home
                }
                LoadingOverlay {
                    anchors.fill: parent
                    visible: Services.store.isDownloading
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            color: Theme.tabBar
            Rectangle { width: parent.width; height: 1; color: Theme.separator; opacity: 0.5 }
            RowLayout {
                anchors.fill: parent
                spacing: 0
                TabButtonItem {
                    objectName: "shoppingTab"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    selected: rootModel.selection === 0
                    image: Theme.image(rootModel.selection === 0 ? "shopping_active"
                                       : Theme.dark ? "shopping_dark" : "shopping")
                    label: Texts.tr("shopping_list")
                    onTapped: rootModel.showTab(0)
                }
                TabButtonItem {
                    objectName: "homeTab"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    selected: rootModel.selection === 1
                    symbol: "house"
                    label: Texts.tr("ingredients_at_home")
                    onTapped: rootModel.showTab(1)
                }
            }
        }
    }

    // The shopping screen's action sheet: the guess question, the delete confirmation and
    // connection requests.
    ShoppingActionSheet {
        root: rootModel
    }

    // Barcode scanning of both tabs: the scanner sheet covers the window while a tab's scan
    // button has asked for it. The shopping tab asks its guess question in its action sheet; the
    // at-home tab in the scanner's own.
    TabScanner {
        objectName: "shoppingScanning"
        anchors.fill: parent
        scan: rootModel.shopping.scan
        asksGuessQuestion: false
    }
    TabScanner {
        objectName: "homeScanning"
        anchors.fill: parent
        scan: rootModel.home.scan
    }

    // The sign-in screen, pushed over the window. When it is popped the shopping tab's content
    // shows again, which runs the startup sequence.
    Loader {
        objectName: "loginLoader"
        anchors.fill: parent
        active: rootModel.screen === AppController.SignIn
        sourceComponent: Item {
            // The screen covers the root view: taps never reach the bar and menu beneath it.
            MouseArea {
                anchors.fill: parent
            }
            LoginView {
                anchors.fill: parent
                model: rootModel.login
                onFinished: rootModel.closeScreen()
            }
        }
    }

    // The desktop's share dialog, and the address that nothing could open (no browser or mail
    // program): each with a copy button.
    CopyTextDialog {
        id: shareDialog
        objectName: "shareDialog"
        title: Texts.tr("share_app")
    }
    CopyTextDialog {
        id: addressDialog
        objectName: "addressDialog"
        title: Texts.tr("open_failed")
    }
    Connections {
        target: AppActions
        function onShareRequested(text) { shareDialog.show(text) }
        function onAddressNotOpened(address) { addressDialog.show(address) }
    }

    // The private-relay notice, once per installation (the startup sequence decides).
    PrivateRelayNotice {
        objectName: "privateRelayNotice"
        shown: content.shows(AppController.PrivateRelayNotice)
        onDismissed: rootModel.dismissNotice(AppController.PrivateRelayNotice)
    }

    // The account was deleted: said, with what happens to the lists on this phone.
    PrivateRelayNotice {
        objectName: "accountDeletedNotice"
        titleKey: "account_deleted"
        messageKey: "account_deleted_message"
        shown: content.shows(AppController.AccountDeletedNotice)
        onDismissed: rootModel.dismissNotice(AppController.AccountDeletedNotice)
    }

    // Ctrl+Z (the platform's undo keys) goes back one step, as the undo button does. A text field
    // with the focus keeps the keys for its own text.
    Shortcut {
        objectName: "undoShortcut"
        sequences: [StandardKey.Undo]
        enabled: Services.store.undoDepth >= 2
        onActivated: Services.store.undo()
    }

    // The connections screen, pushed over the window (the menu's "link_partner" and
    // "manage_sharing"); each push is a new visit.
    Loader {
        objectName: "connectionLoader"
        anchors.fill: parent
        active: rootModel.screen === AppController.Connections
        sourceComponent: ConnectionView {
            model: rootModel.connectionView
            onClosed: rootModel.closeScreen()
        }
    }

    // Lists from a connected phone were applied: a short notice over the tab bar, where it covers
    // neither a screen's title nor the insert bar (it takes no taps; the tabs stay usable).
    Rectangle {
        objectName: "listsUpdatedNotice"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Math.round((56 - height) / 2)
        width: Math.min(parent.width - 48, noticeText.implicitWidth + 40)
        height: 36
        radius: height / 2
        z: 90
        color: Theme.tint
        opacity: content.shows(AppController.ListsUpdatedNotice) ? 0.95 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
        Text {
            id: noticeText
            anchors.centerIn: parent
            text: Texts.tr("lists_updated")
            color: "white"
            font.pixelSize: Theme.textSize(14)
            font.bold: true
        }
    }

    Toast {
        objectName: "connectionEndedToast"
        message: rootModel.endedConnection ? rootModel.endedConnection.text : ""
        error: false
        shown: message !== ""
        onDismissed: rootModel.endedConnection.dismiss()
    }

    Toast {
        messageKey: "something_went_wrong"
        shown: content.shows(AppController.ErrorToast)
        onDismissed: rootModel.dismissNotice(AppController.ErrorToast)
    }
}
