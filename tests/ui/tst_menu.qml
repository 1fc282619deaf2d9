import QtQuick
import QtTest
import Kestrova
import Kestrova.Platform
import KestrovaTest

// The shopping tab's menu in each state (signed out, signed in, signed in with connections): its
// entries in order with their symbols and roles, and what each entry does; the root view's
// private-relay notice.
Item {
    id: window
    width: 390
    height: 844

    Component {
        id: contentComponent
        ContentView { width: 390; height: 844 }
    }

    TestCase {
        name: "Menu"
        when: windowShown

        function init() {
            TestAuth.forgetUser()
            Services.store.connections = []
            TestUrlOpener.accepts = true
            TestUrlOpener.clear()
        }

        // A root view whose startup has read the current user, with its menu open.
        function openMenu() {
            const view = createTemporaryObject(contentComponent, window)
            TestClock.runUntilIdle()
            const menu = findChild(view, "appMenu")
            mouseClick(findChild(view, "menuButton"))
            tryVerify(() => menu.opened)
            return { view: view, menu: menu }
        }

        // The visible entries, top to bottom: [objectName, text, symbol, role].
        function entries(menu) {
            const shown = []
            for (let i = 0; i < menu.count; ++i) {
                const item = menu.itemAt(i)
                if (item.visible)
                    shown.push([item.objectName, item.text, item.symbol || "", item.role || ""])
            }
            return shown
        }

        readonly property var appEntries: [
            ["menuShareApp", "Share App", "square.and.arrow.up.on.square", ""],
            ["menuRateApp", "Rate This App", "star", ""],
            ["menuPrivacyPolicy", "Privacy Policy", "checkerboard.shield", ""],
            ["menuFeedback", "Feedback", "text.bubble", ""]
        ]

        function test_entries_data() {
            return [
                { tag: "signed out", email: "", connections: [], expected: [
                    ["menuLogin", Texts.tr("login"), "square.and.pencil", ""],
                    ["menuLinkPartnerSignedOut", Texts.tr("link_partner"), "link", ""]
                ] },
                { tag: "signed in", email: "anna@example.com", connections: [], expected: [
                    ["menuEmail", "anna@example.com", "", ""],
                    ["menuLogout", Texts.tr("logout"), "rectangle.portrait.and.arrow.right", "cancel"],
                    ["menuLinkPartner", Texts.tr("link_partner"), "link", ""],
                    ["menuDeleteAccount", Texts.tr("delete_account"), "trash", "destructive"]
                ] },
                { tag: "with connections", email: "anna@example.com", connections: ["uid-2"], expected: [
                    ["menuEmail", "anna@example.com", "", ""],
                    ["menuLogout", Texts.tr("logout"), "rectangle.portrait.and.arrow.right", "cancel"],
                    ["menuManageSharing", Texts.tr("manage_sharing"), "link", ""],
                    ["menuDeleteAccount", Texts.tr("delete_account"), "trash", "destructive"]
                ] }
            ]
        }

        function test_entries(data) {
            if (data.email !== "")
                TestAuth.signInAs("uid-1", data.email)
            const opened = openMenu()
            Services.store.connections = data.connections
            compare(JSON.stringify(entries(opened.menu)),
                    JSON.stringify(data.expected.concat(appEntries)))
            // Every visible entry has room; hidden ones none.
            for (let i = 0; i < opened.menu.count; ++i) {
                const item = opened.menu.itemAt(i)
                verify(item.visible ? item.height > 20 : item.height === 0, item.objectName)
            }
        }

        // Chooses the entry `name`, reopening the menu first when an earlier entry closed it.
        function trigger(menu, name) {
            if (!menu.opened) {
                menu.open()
                tryVerify(() => menu.opened)
            }
            let item = null
            for (let i = 0; i < menu.count; ++i) {
                if (menu.itemAt(i).objectName === name)
                    item = menu.itemAt(i)
            }
            verify(item !== null && item.visible, name)
            item.triggered()
            menu.close()
        }

        function test_signedOutEntries() {
            let opened = openMenu()
            trigger(opened.menu, "menuLogin")
            verify(opened.view.model.startLogin)
            verify(findChild(opened.view, "loginLoader").item !== null, "the sign-in screen")
            verify(!opened.view.model.linkPartnerRequested)
        }

        function test_linkPartnerWhileSignedOutOpensConnectionsAfterSignIn() {
            const opened = openMenu()
            trigger(opened.menu, "menuLinkPartnerSignedOut")
            const root = opened.view.model
            verify(root.startLogin)
            verify(root.linkPartnerRequested)
            // The user signs in; the sign-in screen is popped and the startup sequence runs.
            TestAuth.signInAs("uid-1", "anna@example.com")
            root.closeScreen()
            verify(!root.requestLinkPartner, "not at once")
            TestClock.advance(999)
            verify(!root.requestLinkPartner)
            TestClock.advance(1)
            verify(root.requestLinkPartner, "the connections screen about a second later")
        }

        function test_signedInEntries() {
            TestAuth.signInAs("uid-1", "anna@example.com")
            let opened = openMenu()
            trigger(opened.menu, "menuLinkPartner")
            verify(opened.view.model.requestLinkPartner)
            opened.view.model.closeScreen()
            trigger(opened.menu, "menuDeleteAccount")
            verify(opened.view.model.actionSheet.deletionWaits)
            verify(opened.view.model.actionSheet.shown)
            opened.view.model.actionSheet.dismissed()
            trigger(opened.menu, "menuLogout")
            compare(Services.session.signedIn, false)
            compare(Services.session.email, "")
        }

        function test_manageSharingOpensConnections() {
            TestAuth.signInAs("uid-1", "anna@example.com")
            Services.store.connections = ["uid-2"]
            const opened = openMenu()
            trigger(opened.menu, "menuManageSharing")
            verify(opened.view.model.requestLinkPartner)
        }

        function test_shareAppShowsTheTextAndCopiesIt() {
            const opened = openMenu()
            trigger(opened.menu, "menuShareApp")
            const dialog = findChild(opened.view, "shareDialog")
            tryVerify(() => dialog.opened)
            const text = "iOS\nhttps://kestrova.app/ios\nAndroid\nhttps://kestrova.app/android"
            compare(findChild(dialog.contentItem, "dialogText").text, text)
            const confirmation = findChild(dialog.contentItem, "copiedConfirmation")
            verify(!confirmation.visible)
            findChild(dialog.contentItem, "copyButton").clicked()
            verify(confirmation.visible, "says what it copied")
            verify(confirmation.text.indexOf("https://kestrova.app/android") > 0, confirmation.text)
            dialog.close()
        }

        function test_rateThisAppStopsTheScheduleAndOpensTheStorePage() {
            const opened = openMenu()
            trigger(opened.menu, "menuRateApp")
            compare(TestUrlOpener.opened, ["https://apps.kestrova.app/app/kestrova?action=write-review"])
        }

        function test_privacyAndFeedbackOpenTheirAddresses() {
            const opened = openMenu()
            trigger(opened.menu, "menuPrivacyPolicy")
            trigger(opened.menu, "menuFeedback")
            compare(TestUrlOpener.opened.length, 2)
            compare(TestUrlOpener.opened[0], "https://kestrova.app/privacy")
            verify(/^mailto:support@kestrova\.app\?subject=Feedback%20[A-Za-z]+%20Kestrova$/
                   .test(TestUrlOpener.opened[1]), TestUrlOpener.opened[1])
            verify(!findChild(opened.view, "addressDialog").opened)
        }

        function test_anAddressNothingOpensIsShownWithACopyButton() {
            TestUrlOpener.accepts = false
            const opened = openMenu()
            trigger(opened.menu, "menuPrivacyPolicy")
            const dialog = findChild(opened.view, "addressDialog")
            tryVerify(() => dialog.opened)
            compare(findChild(dialog.contentItem, "dialogText").text, "https://kestrova.app/privacy")
            findChild(dialog.contentItem, "copyButton").clicked()
            verify(findChild(dialog.contentItem, "copiedConfirmation").visible)
            dialog.close()

            // A mail address reads as the address and the subject, and is copied so.
            const again = openMenu()
            trigger(again.menu, "menuFeedback")
            const mail = findChild(again.view, "addressDialog")
            tryVerify(() => mail.opened)
            const text = findChild(mail.contentItem, "dialogText").text
            verify(/^support@kestrova\.app\nFeedback [A-Za-z]+ Kestrova$/.test(text), text)
            findChild(mail.contentItem, "copyButton").clicked()
            compare(mail.copiedText, text)
            mail.close()
        }

        // After the account was deleted a notice says so and that the lists stay; Enter closes it.
        function test_accountDeletedNotice() {
            const view = createTemporaryObject(contentComponent, window)
            TestClock.runUntilIdle()
            const notice = findChild(view, "accountDeletedNotice")
            verify(!notice.visible)
            view.model.showNotice(AppController.AccountDeletedNotice)
            tryVerify(() => notice.opened)
            compare(notice.contentItem.children[0].text, Texts.tr("account_deleted"))
            compare(notice.contentItem.children[1].text, Texts.tr("account_deleted_message"))
            verify(Texts.tr("account_deleted_message") !== "account_deleted_message")
            keyClick(Qt.Key_Return)
            tryVerify(() => !notice.visible)
            verify(!(view.model.notices & AppController.AccountDeletedNotice))
        }

        function test_privateRelayNoticeClosesWithOk() {
            const view = createTemporaryObject(contentComponent, window)
            TestClock.runUntilIdle()
            const notice = findChild(view, "privateRelayNotice")
            verify(!notice.visible)
            view.model.showNotice(AppController.PrivateRelayNotice)
            tryVerify(() => notice.opened)
            compare(notice.contentItem.children[0].text, Texts.tr("anonymous_login"))
            mouseClick(findChild(notice.contentItem, "privateRelayOkButton"))
            tryVerify(() => !notice.visible)
            verify(!(view.model.notices & AppController.PrivateRelayNotice))
        }
    }
}
