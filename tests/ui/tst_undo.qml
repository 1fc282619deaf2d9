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

// The undo button, over a store that only this root view has loaded (each test file gets its own
// profile and services).
Item {
    id: window
    width: 390
    height: 844

    Component {
        id: contentComponent
        ContentView { width: 390; height: 844 }
    }

    TestCase {
        name: "UndoButton"
        when: windowShown

        function test_undoButtonNeedsTwoStatesAndGoesBackAfterReceivedChanges() {
            const view = createTemporaryObject(contentComponent, window)
            TestClock.runUntilIdle()
            const store = Services.store
            const undo = findChild(view, "undoButton")
            compare(store.undoDepth, 1)
            verify(!undo.visible)

            // A second loaded state, with a changed list saved in between.
            store.stores = ["Market"]
            store.saveLocally()
            TestClock.runUntilIdle()
            TestClock.reloadStore(store)
            compare(store.undoDepth, 2)
            compare(store.stores, ["Market"])
            waitForRendering(view)
            verify(undo.visible)

            mouseClick(undo)
            compare(store.undoDepth, 1, "the restored state stays on top")
            compare(store.stores, [])
            verify(!undo.visible)
        }
    }
}
