import QtQuick
import QtTest
import Kestrova
import KestrovaTest

// The root view: the startup load, the tabs and the undo button.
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
            verify(view.model.mealPlan.isDownloading, "the initial load marks the store busy")
            TestClock.runDue()
            compare(view.model.mealPlan.isDownloading, false)
            compare(view.model.downloadCompleted, true)
            compare(view.model.mealPlan.shoppingSections[0], "[none]")
            compare(view.model.mealPlan.shoppingSections.length, 18)
            // The pulse that makes the screens regroup lasts one second.
            verify(view.model.mealPlan.shoppingUpdated)
            TestClock.advance(1000)
            verify(!view.model.mealPlan.shoppingUpdated)
            // Showing the shopping tab again does not load again.
            view.model.runStartupSequence()
            compare(view.model.mealPlan.isDownloading, false)
            compare(view.model.mealPlan.undoDepth, 1)
        }

        function test_tabsSwitch() {
            const view = createTemporaryObject(contentComponent, window)
            TestClock.runUntilIdle()
            waitForRendering(view)
            mouseClick(findChild(view, "homeTab"))
            compare(view.model.selection, 1)
            mouseClick(findChild(view, "shoppingTab"))
            compare(view.model.selection, 0)
        }

        function test_undoButtonNeedsTwoStatesAndGoesBack() {
            const view = createTemporaryObject(contentComponent, window)
            TestClock.runUntilIdle()
            const store = view.model.mealPlan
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
            compare(store.undoDepth, 0)
            compare(store.stores, [])
            verify(!undo.visible)
        }
    }
}
