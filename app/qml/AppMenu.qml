import QtQuick
import QtQuick.Controls
import Kestrova
import Kestrova.Platform
import Kestrova.Lists
import Kestrova.Shopping
import Kestrova.Home
import Kestrova.Lookup
import Kestrova.Account

// The menu of the shopping tab: account, sharing and app entries.
Menu {
    id: menu
    property ContentViewModel root
    readonly property bool signedIn: Services.session.signedIn
    readonly property bool connected: Services.session.connections.length > 0

    MenuItem {
        text: Services.session.email
        enabled: false
        visible: Services.session.email !== ""
        height: visible ? implicitHeight : 0
    }
    MenuItem {
        text: Texts.tr("logout")
        visible: menu.signedIn
        height: visible ? implicitHeight : 0
        onTriggered: AppActions.signOutUser()
    }
    MenuItem {
        text: Texts.tr(menu.connected ? "manage_sharing" : "link_partner")
        visible: menu.signedIn
        height: visible ? implicitHeight : 0
        onTriggered: menu.root.requestLinkPartner = true
    }
    MenuItem {
        text: Texts.tr("delete_account")
        visible: menu.signedIn
        height: visible ? implicitHeight : 0
        onTriggered: { menu.root.confirmDelete = true; menu.root.showActionSheet = true }
    }
    MenuItem {
        text: Texts.tr("login")
        visible: !menu.signedIn
        height: visible ? implicitHeight : 0
        onTriggered: menu.root.startLogin = true
    }
    MenuItem {
        text: Texts.tr("link_partner")
        visible: !menu.signedIn
        height: visible ? implicitHeight : 0
        onTriggered: { menu.root.startLogin = true; menu.root.linkPartnerRequested = true }
    }
    MenuItem {
        text: Texts.tr("share_app")
        onTriggered: AppActions.shareApp()
    }
    MenuItem {
        text: Texts.tr("rate_this_app")
        onTriggered: AppActions.rateApp()
    }
    MenuItem {
        text: Texts.tr("privacy_policy")
        onTriggered: AppActions.openPrivacyPolicy()
    }
    MenuItem {
        text: Texts.tr("feedback")
        onTriggered: AppActions.openFeedbackMail()
    }
}
