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

// The first launch over a fresh profile: the pager first, then one root view that loads the store
// once.
Item {
    id: window
    width: 390
    height: 844

    Component {
        id: startComponent
        StartView { width: 390; height: 844 }
    }

    TestCase {
        name: "StartView"
        when: windowShown

        function test_firstLaunchLoadsTheStoreOnceAfterThePager() {
            const start = createTemporaryObject(startComponent, window)
            const skip = findChild(start, "skipButton")
            verify(skip !== null && skip.visible, "the pager shows on the first launch")
            verify(findChild(start, "pageIndicator") !== null)
            compare(findChild(start, "shoppingTab"), null, "no root view behind the pager")
            TestClock.runUntilIdle()
            compare(Services.store.undoDepth, 0, "nothing is loaded while the pager shows")
            waitForRendering(start)

            // Page 5 asks for no review: a first run has not used the app yet.
            TestUrlOpener.clear()
            for (let page = 1; page < 5; ++page)
                mouseClick(findChild(start, "nextButton"))
            TestClock.advance(60 * 1000)
            compare(TestUrlOpener.opened.length, 0, "no review request from the pager")

            mouseClick(findChild(start, "nextButton"))
            TestClock.runUntilIdle()
            verify(findChild(start, "shoppingTab") !== null, "the root view after the pager")
            compare(Services.store.undoDepth, 1, "the local files were loaded once")
        }
    }
}
