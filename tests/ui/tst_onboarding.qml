import QtQuick
import QtTest
import Kestrova
import Kestrova.Platform
import Kestrova.Onboarding
import KestrovaTest

// The first-launch pager: next and skip, swiping back, the arrow keys, the colours, the highlight
// cards, and the last page, which asks for no review (on the virtual clock).
Item {
    id: window
    width: 390
    height: 844

    Component {
        id: onboardingComponent
        Onboarding { width: 390; height: 844 }
    }
    Component {
        id: spyComponent
        SignalSpy { signalName: "finished" }
    }

    TestCase {
        name: "Onboarding"
        when: windowShown

        function init() {
            // A request an earlier test scheduled is not this test's.
            TestClock.runUntilIdle()
            TestUrlOpener.accepts = true
            TestUrlOpener.clear()
        }

        // A finger swipe across the pager by `dx`, in small steps as a hand moves.
        function swipe(pager, dx) {
            const y = pager.height / 2
            const x0 = dx < 0 ? pager.width - 30 : 30
            mousePress(pager, x0, y)
            for (let i = 1; i <= 12; ++i)
                mouseMove(pager, x0 + dx * i / 12, y, 10)
            mouseRelease(pager, x0 + dx, y)
        }

        // Waits until the pager has scrolled to page `index` (0-based).
        function settle(pager, index) {
            tryVerify(() => Math.abs(pager.contentItem.contentX - index * pager.width) < 1
                      && !pager.contentItem.moving, 2000, "settled on " + index)
        }

        function make() {
            const pager = createTemporaryObject(onboardingComponent, window)
            const finished = createTemporaryObject(spyComponent, window, { target: pager })
            waitForRendering(pager)
            return { pager: pager, finished: finished }
        }

        function test_nextWalksThePagesAndTheLastEndsOnboarding() {
            const o = make()
            const skip = findChild(o.pager, "skipButton")
            const next = findChild(o.pager, "nextButton")
            compare(o.pager.selection, 1)
            for (let page = 2; page <= 5; ++page) {
                verify(skip.visible, "skip on page " + (page - 1))
                mouseClick(next)
                compare(o.pager.selection, page)
                tryCompare(findChild(o.pager, "pager"), "currentIndex", page - 1)
            }
            verify(!skip.visible, "no skip on the last page")
            compare(o.finished.count, 0)
            mouseClick(next)
            compare(o.finished.count, 1, "next on the last page ends onboarding")
        }

        function test_skipEndsOnboardingFromAnyEarlierPage() {
            const o = make()
            mouseClick(findChild(o.pager, "nextButton"))
            mouseClick(findChild(o.pager, "skipButton"))
            compare(o.finished.count, 1)
            compare(TestUrlOpener.opened.length, 0, "no review request before the last page")
        }

        // The last page says in words that a rating comes later, and asks for none.
        function test_theLastPageAsksForNoReview() {
            const o = make()
            o.pager.selection = 4
            mouseClick(findChild(o.pager, "nextButton"))
            compare(o.pager.selection, 5)
            const page = findChild(o.pager, "ratePage")
            for (const t of [Texts.tr("rate_this_app"), Texts.tr("onboarding_rate")])
                verify(t !== "" && t !== "onboarding_rate", "a text for " + t)
            verify(findChildWithText(page, Texts.tr("onboarding_rate")) !== null, "the page's text")
            TestClock.advance(60 * 1000)
            compare(TestUrlOpener.opened.length, 0, "no review request")
            mouseClick(findChild(o.pager, "nextButton"))
            TestClock.advance(60 * 1000)
            compare(o.finished.count, 1)
            compare(TestUrlOpener.opened.length, 0, "no review request on leaving either")
        }

        function findChildWithText(item, text) {
            if (item.text === text && item.visible)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findChildWithText(item.children[i], text)
                if (found)
                    return found
            }
            return null
        }

        // The Left and Right arrows page, also while a button has the focus; they stop at the
        // ends.
        function test_arrowKeysPage() {
            const o = make()
            const pager = findChild(o.pager, "pager")
            o.pager.forceActiveFocus()
            keyClick(Qt.Key_Right)
            compare(o.pager.selection, 2)
            tryCompare(pager, "currentIndex", 1)
            findChild(o.pager, "nextButton").forceActiveFocus()
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Right)
            compare(o.pager.selection, 5)
            compare(o.finished.count, 0, "the arrows never end onboarding")
            keyClick(Qt.Key_Left)
            compare(o.pager.selection, 4)
            tryCompare(pager, "currentIndex", 3)
            o.pager.selection = 1
            keyClick(Qt.Key_Left)
            compare(o.pager.selection, 1)
        }

        function test_swipingBackFromTheLastPageBringsBackSkip() {
            const o = make()
            o.pager.selection = 5
            const pager = findChild(o.pager, "pager")
            tryCompare(pager, "currentIndex", 4)
            settle(pager, 4)
            const skip = findChild(o.pager, "skipButton")
            verify(!skip.visible)
            swipe(pager, pager.width - 80)
            tryCompare(o.pager, "selection", 4)
            verify(skip.visible)
            settle(pager, 3)
            // And swiping forward reaches the last page again.
            swipe(pager, -(pager.width - 80))
            tryCompare(o.pager, "selection", 5)
        }

        function test_coloursAndCards() {
            const o = make()
            compare(o.pager.accent, OnboardingColors.colorFromHex("#E19F65"))
            compare(Qt.colorEqual(o.pager.accent, Qt.rgba(225 / 255, 159 / 255, 101 / 255, 1)), true)
            compare(Qt.colorEqual(o.pager.color, Theme.dark ? "#222222" : "#F2F2F2"), true)
            compare(Qt.colorEqual(o.pager.textColor, Theme.dark ? "#F2F2F2" : "#222222"), true)
            compare(Qt.colorEqual(OnboardingColors.textColor(true), "#F2F2F2"), true)
            compare(Qt.colorEqual(OnboardingColors.textColorReversed(true), "#222222"), true)
            compare(Qt.colorEqual(OnboardingColors.textColorReversed(false), "#F2F2F2"), true)
            // Both cards carry a heading and what the app does; no stars, no invented reviewer.
            const headings = ["onboarding_highlight1", "onboarding_highlight2"]
            const texts = ["onboardingReview1", "onboardingReview2"]
            const pager = findChild(o.pager, "pager")
            for (let i = 0; i < 2; ++i) {
                const card = pager.itemAt(1 + 2 * i)
                compare(findChild(card, "highlightHeading").text, Texts.tr(headings[i]))
                compare(findChild(card, "highlightText").text, Texts.tr(texts[i]))
                verify(findChild(card, "highlightText").text.indexOf("\u2B50") < 0)
                const box = findChild(card, "highlightCard")
                compare(Qt.colorEqual(box.color, "#80A7F4"), true)
                compare(Qt.colorEqual(box.border.color, "#0054fc"), true)
                compare(box.width, pager.width * 0.8)
            }
        }
    }
}
