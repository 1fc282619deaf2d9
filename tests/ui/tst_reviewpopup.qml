import QtQuick
import QtTest
import Kestrova
import Kestrova.Platform
import KestrovaTest

// The review popup over the shopping tab: shown by the schedule a day after the first launch,
// closed by the close button and "no", and "yes" asks for a review.
Item {
    id: window
    width: 390
    height: 844

    Component {
        id: startComponent
        StartView { width: 390; height: 844 }
    }

    TestCase {
        name: "ReviewPopup"
        when: windowShown

        function popupOf(root) {
            const loader = findChild(root, "reviewPopupLoader")
            return loader ? loader.item : null
        }

        function test_theScheduleShowsThePopupAndEachAnswerHidesIt() {
            TestUrlOpener.accepts = true
            TestUrlOpener.clear()
            // The first launch: the pager, skipped at once; the root view on day 0 shows nothing.
            const start = createTemporaryObject(startComponent, window)
            waitForRendering(start)
            mouseClick(findChild(start, "skipButton"))
            TestClock.runUntilIdle()
            const shopping = findChild(start, "shoppingTab")
            verify(shopping !== null)
            compare(popupOf(start), null, "day 0: no popup")

            // A day later the shopping tab is shown again: stage 1.
            TestClock.advance(24 * 3600 * 1000)
            mouseClick(findChild(start, "homeTab"))
            mouseClick(shopping)
            tryVerify(() => popupOf(start) !== null, 1000, "day 1: the popup")
            waitForRendering(start)

            mouseClick(findChild(popupOf(start), "reviewNoButton"))
            compare(popupOf(start), null, "no hides it")

            // The same stage is not shown twice.
            mouseClick(findChild(start, "homeTab"))
            mouseClick(shopping)
            compare(popupOf(start), null)

            // The close button hides it too; "yes" hides it and asks for a review.
            const root = findChild(start, "contentView").model
            root.showNotice(AppController.ReviewPopup)
            tryVerify(() => popupOf(start) !== null)
            waitForRendering(start)
            mouseClick(findChild(popupOf(start), "reviewCloseButton"))
            compare(root.notices & AppController.ReviewPopup, 0, "close hides it")
            compare(TestUrlOpener.opened.length, 0)

            root.showNotice(AppController.ReviewPopup)
            tryVerify(() => popupOf(start) !== null)
            waitForRendering(start)
            mouseClick(findChild(popupOf(start), "reviewYesButton"))
            compare(root.notices & AppController.ReviewPopup, 0, "yes hides it")
            compare(TestUrlOpener.opened, ["https://apps.kestrova.app/app/kestrova?action=write-review"])
        }
    }
}
