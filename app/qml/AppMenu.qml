import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrova
import Kestrova.Platform

// The menu of the shopping tab, top to bottom: the signed-in e-mail (plain text), the account
// entries (signed in: logout, link_partner or manage_sharing, delete_account; signed out: login,
// link_partner), then share_app, rate_this_app, privacy_policy and feedback. Each entry is its
// localized title with its symbol; "delete_account" is destructive, "logout" has the cancel role.
Menu {
    id: menu
    property AppController root
    readonly property bool signedIn: Services.session.signedIn
    readonly property bool connected: Services.session.connections.length > 0

    // One entry: title, symbol and role ("", "cancel" or "destructive"); hidden entries take no
    // space.
    component Entry: MenuItem {
        id: entry
        property string titleKey
        property string symbol
        property string role: ""
        readonly property color tint: role === "destructive" ? Theme.destructive : Theme.text
        text: Texts.tr(titleKey)
        height: visible ? implicitHeight : 0
        // The arrow keys pass over hidden entries.
        enabled: visible
        implicitWidth: 280
        contentItem: RowLayout {
            spacing: 12
            Text {
                Layout.fillWidth: true
                text: entry.text
                color: entry.tint
                font.pixelSize: Theme.textSize(17)
                elide: Text.ElideRight
            }
            Icon {
                name: entry.symbol
                color: entry.tint
                size: 20
            }
        }
        background: Rectangle {
            color: entry.highlighted ? Theme.separator : "transparent"
            opacity: 0.6
        }
    }

    background: Rectangle {
        implicitWidth: 280
        radius: 12
        color: Theme.surfaceRaised
        border.color: Theme.separator
    }

    MenuItem {
        objectName: "menuEmail"
        text: Services.session.email
        enabled: false
        visible: Services.session.email !== ""
        height: visible ? implicitHeight : 0
        contentItem: Text {
            text: Services.session.email
            color: Theme.secondaryText
            font.pixelSize: Theme.textSize(15)
            elide: Text.ElideMiddle
        }
    }
    Entry {
        objectName: "menuLogout"
        titleKey: "logout"
        symbol: "rectangle.portrait.and.arrow.right"
        role: "cancel"
        visible: menu.signedIn
        onTriggered: AppActions.signOutUser()
    }
    Entry {
        objectName: "menuManageSharing"
        titleKey: "manage_sharing"
        symbol: "link"
        visible: menu.signedIn && menu.connected
        onTriggered: menu.root.openConnections()
    }
    Entry {
        objectName: "menuLinkPartner"
        titleKey: "link_partner"
        symbol: "link"
        visible: menu.signedIn && !menu.connected
        onTriggered: menu.root.openConnections()
    }
    Entry {
        objectName: "menuDeleteAccount"
        titleKey: "delete_account"
        symbol: "trash"
        role: "destructive"
        visible: menu.signedIn
        onTriggered: menu.root.actionSheet.confirmDeletion()
    }
    Entry {
        objectName: "menuLogin"
        titleKey: "login"
        symbol: "square.and.pencil"
        visible: !menu.signedIn
        onTriggered: menu.root.openSignIn(false)
    }
    Entry {
        objectName: "menuLinkPartnerSignedOut"
        titleKey: "link_partner"
        symbol: "link"
        visible: !menu.signedIn
        onTriggered: menu.root.openSignIn(true)
    }
    Entry {
        objectName: "menuShareApp"
        titleKey: "share_app"
        symbol: "square.and.arrow.up.on.square"
        onTriggered: AppActions.shareApp()
    }
    Entry {
        objectName: "menuRateApp"
        titleKey: "rate_this_app"
        symbol: "star"
        onTriggered: AppActions.rateApp()
    }
    Entry {
        objectName: "menuPrivacyPolicy"
        titleKey: "privacy_policy"
        symbol: "checkerboard.shield"
        onTriggered: AppActions.openPrivacyPolicy()
    }
    Entry {
        objectName: "menuFeedback"
        titleKey: "feedback"
        symbol: "text.bubble"
        onTriggered: AppActions.openFeedbackMail()
    }
}
