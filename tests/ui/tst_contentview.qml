import QtQuick
import QtTest
import Kestrova
import Kestrova.Platform
import Kestrova.Lists
import Kestrova.Shopping
import Kestrova.Home
import Kestrova.Lookup
import Kestrova.Account
import KestrovaTest

// The root view: the startup load and the tabs.
Item {
    id: window
    width: 390
    height: 844

    Component {
        id: contentComponent
        ContentView { width: 390; height: 844 }
    }

    TestCase {
        name: "ContentView"
        when: windowShown

        function test_startupLoadsOnceAndShowsDefaults() {
            const view = createTemporaryObject(contentComponent, window)
            verify(Services.store.isDownloading, "the initial load marks the store busy")
            TestClock.runDue()
            compare(Services.store.isDownloading, false)
            compare(view.model.downloadCompleted, true)
            compare(Services.store.shoppingSections[0], "[none]")
            compare(Services.store.shoppingSections.length, 18)
            // The pulse that makes the screens regroup lasts one second.
            verify(Services.store.shoppingUpdated)
            TestClock.advance(1000)
            verify(!Services.store.shoppingUpdated)
            // Showing the shopping tab again does not load again.
            view.model.showTab(1)
            view.model.showTab(0)
            compare(Services.store.isDownloading, false)
            compare(Services.store.undoDepth, 1)
        }

        function test_toastTellsThatAConnectionEnded() {
            const view = createTemporaryObject(contentComponent, window)
            TestClock.runUntilIdle()
            Services.store.connections = ["anna"]
            Services.store.connections = []
            const toast = findChild(view, "connectionEndedToast")
            tryVerify(() => toast.visible)
            compare(toast.message, "The connection with a connected user has ended.")
            waitForRendering(view)
            // It goes after two seconds, and stays gone.
            TestClock.advance(2000)
            tryVerify(() => !toast.visible)
            compare(view.model.endedConnection.text, "")
        }

        function test_tabsSwitch() {
            const view = createTemporaryObject(contentComponent, window)
            TestClock.runUntilIdle()
            waitForRendering(view)
            const shopping = findChild(view, "shoppingTab")
            // The shopping icon is "shopping_active" only while its tab is selected.
            verify(String(shopping.image).endsWith("/shopping_active.svg"), shopping.image)
            mouseClick(findChild(view, "homeTab"))
            compare(view.model.selection, 1)
            verify(!String(shopping.image).endsWith("/shopping_active.svg"), shopping.image)
            verify(findChild(view, "homeTab").selected)
            mouseClick(shopping)
            compare(view.model.selection, 0)
            verify(String(shopping.image).endsWith("/shopping_active.svg"))
        }
    }
}
