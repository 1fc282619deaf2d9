import QtQuick
import QtTest
import Kestrova
import KestrovaTest

// The root view: tabs, the undo button and the loading overlay.
TestCase {
    id: test
    name: "ContentView"
    width: 390
    height: 844
    when: windowShown

    Component {
        id: contentComponent
        ContentView { width: 390; height: 844 }
    }

    function test_startupLoadsOnceAndShowsDefaults() {
        const view = createTemporaryObject(contentComponent, test)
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
    }

    function test_tabsSwitch() {
        const view = createTemporaryObject(contentComponent, test)
        TestClock.runUntilIdle()
        waitForRendering(view)
        mouseClick(findChild(view, "homeTab"))
        compare(view.model.selection, 1)
        mouseClick(findChild(view, "shoppingTab"))
        compare(view.model.selection, 0)
    }

    function test_undoButtonNeedsTwoStates() {
        const view = createTemporaryObject(contentComponent, test)
        TestClock.runUntilIdle()
        const undo = findChild(view, "undoButton")
        compare(view.model.mealPlan.undoDepth, 1)
        verify(!undo.visible)
    }
}
