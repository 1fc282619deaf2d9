import QtQuick
import QtQuick.Controls
import QtTest
import Kestrova
import Kestrova.Platform
import Kestrova.Lists
import Kestrova.Shopping
import Kestrova.Home
import Kestrova.Lookup
import Kestrova.Account
import KestrovaTest

// The app with the keyboard alone: Tab walks each tab in the order it is drawn, every stop has a
// name for assistive technology, Enter and Space press, Escape closes every sheet and screen.
TestCase {
    id: test
    name: "Keyboard"
    width: 390
    height: 844
    when: windowShown
    visible: true

    Component {
        id: contentComponent
        ContentView { width: 390; height: 844 }
    }

    function init() {
        TestAuth.forgetUser()
    }

    // The root view over two items to buy, one in the history and two at home.
    function openView(selection) {
        const view = createTemporaryObject(contentComponent, test)
        TestClock.runUntilIdle()
        const store = Services.store
        store.shoppingList = [["Milk", "", "", ""], ["Bread", "", "", ""]]
        store.oldShoppingList = [["Salt", "", "", ""]]
        store.fridgeList = [["Eggs", "6", ""], ["Rice", "", ""]]
        view.model.showTab(selection)
        TestClock.runUntilIdle()
        waitForRendering(view)
        // The current row follows its item when the list regroups: start at the top.
        findChild(view, "internalShoppingList").currentIndex = 0
        return view
    }

    function focused() {
        return test.Window.window.activeFocusItem
    }

    // Tab from the first stop until the focus comes back to it: every stop on the way.
    function tabStops() {
        keyClick(Qt.Key_Tab)
        const first = focused()
        verify(first !== null, "Tab gives something the focus")
        const stops = [first]
        for (let i = 0; i < 80; ++i) {
            keyClick(Qt.Key_Tab)
            waitForRendering(test)
            if (focused() === first)
                return stops
            stops.push(focused())
        }
        fail("the tab order does not come back to its start: " + describe(stops))
    }

    function nameOf(item) {
        return item.Accessible.name
    }

    function describe(stops) {
        return stops.map(item => (item.objectName || String(item)) + " '" + nameOf(item) + "'")
                    .join(", ")
    }

    // Where an item is drawn in the window.
    function rectOf(item) {
        const topLeft = item.mapToItem(null, 0, 0)
        return { x: topLeft.x, y: topLeft.y, bottom: topLeft.y + item.height }
    }

    // Reading order: a stop on the same line lies to the right of the one before, otherwise
    // below it.
    function verifyVisualOrder(stops) {
        for (let i = 1; i < stops.length; ++i) {
            const before = rectOf(stops[i - 1])
            const after = rectOf(stops[i])
            const sameLine = after.y < before.bottom && before.y < after.bottom
            const what = describe([stops[i - 1]]) + " then " + describe([stops[i]])
            if (sameLine)
                verify(after.x > before.x, "same line, left to right: " + what)
            else
                verify(after.y >= before.bottom - 1, "top to bottom: " + what)
        }
    }

    function verifyNamed(stops) {
        for (const item of stops)
            verify(nameOf(item) !== undefined && nameOf(item) !== "",
                   "a name for assistive technology: " + describe([item]))
    }

    function objectNames(stops) {
        return stops.map(item => item.objectName)
    }

    function test_shoppingTabInReadingOrder() {
        openView(0)
        const stops = tabStops()
        verifyNamed(stops)
        verifyVisualOrder(stops)
        // The undo button (setting the lists made undo states), the menu, the store switch, the
        // list's current row and its photo control, the insert bar, the history, the tabs.
        compare(objectNames(stops), ["undoButton", "menuButton", "storeSwitch", "shoppingRow_0",
                                     "photoMenuButton", "scanButton", "sectionPicker",
                                     "editSectionsButton", "itemField", "quantityField",
                                     "addButton", "oldRow_0", "shoppingTab", "homeTab"],
                describe(stops))
    }

    function test_homeTabInReadingOrder() {
        openView(1)
        const stops = tabStops()
        verifyNamed(stops)
        verifyVisualOrder(stops)
        compare(objectNames(stops), ["fridgeRow_Eggs", "scanButton", "sectionPicker",
                                     "editSectionsButton", "itemField", "quantityField",
                                     "addButton", "shoppingTab", "homeTab"], describe(stops))
    }

    function focusOn(objectName) {
        for (let i = 0; i < 40 && focused().objectName !== objectName; ++i)
            keyClick(Qt.Key_Tab)
        compare(focused().objectName, objectName)
    }

    function test_tabsSwitchWithEnterAndSpace() {
        const view = openView(0)
        focusOn("homeTab")
        keyClick(Qt.Key_Return)
        compare(view.model.selection, 1)
        focusOn("shoppingTab")
        keyClick(Qt.Key_Space)
        compare(view.model.selection, 0)
    }

    function test_rowsWithTheArrowKeys() {
        const view = openView(0)
        focusOn("shoppingRow_0")
        keyClick(Qt.Key_Down)
        compare(focused().objectName, "shoppingRow_1")
        verify(focused().Accessible.name === "Bread" || focused().Accessible.name === "Milk")
        const name = focused().Accessible.name
        // Space checks the row off: it goes into the history.
        keyClick(Qt.Key_Space)
        TestClock.advance(1000)
        TestClock.runUntilIdle()
        verify(!Services.store.shoppingList.some(row => row[0] === name), name + " was bought")
        verify(Services.store.oldShoppingList.some(row => row[0] === name))
    }

    // The current row stays on its item when rows come before it or come back with an undo:
    // Space then checks off the row the user chose.
    function test_theCurrentRowFollowsItsItem() {
        const view = openView(0)
        const shopping = view.model.shopping
        const list = findChild(view, "internalShoppingList")
        focusOn("shoppingRow_0")
        keyClick(Qt.Key_Down)
        const chosen = focused().Accessible.name
        const other = chosen === "Milk" ? "Bread" : "Milk"
        Services.store.shoppingList = [["Apples", "", "", ""], ["Coffee", "", "", ""]]
                                      .concat(Services.store.shoppingList)
        shopping.regroupShoppingItems()
        TestClock.runUntilIdle()
        waitForRendering(view)
        compare(focused().Accessible.name, chosen, "after rows came before it")
        // The other item checked off with the mouse and taken back with Ctrl+Z.
        let otherIndex = -1
        for (let i = 0; i < list.count; ++i)
            if (list.model.get(i).product === other)
                otherIndex = i
        const otherRow = findChild(list, "shoppingRow_" + otherIndex)
        mouseClick(otherRow, 40, otherRow.height / 2)
        TestClock.advance(1000)
        TestClock.runUntilIdle()
        verify(!Services.store.shoppingList.some(row => row[0] === other), other + " was bought")
        compare(focused().Accessible.name, chosen, "after a row before it left")
        Services.store.undo()
        TestClock.runUntilIdle()
        waitForRendering(view)
        verify(list.activeFocus)
        compare(focused().Accessible.name, chosen, "after an undo")
        keyClick(Qt.Key_Space)
        TestClock.advance(1000)
        TestClock.runUntilIdle()
        verify(!Services.store.shoppingList.some(row => row[0] === chosen), chosen + " was bought")
        verify(Services.store.shoppingList.some(row => row[0] === other))
        verify(Services.store.shoppingList.some(row => row[0] === "Apples"))
    }

    // A tap on a row takes the keyboard from the text field, so Ctrl+Z takes the check-off back
    // and leaves the typed text alone.
    function test_undoKeysAfterATapUndoTheCheckOff() {
        const view = openView(0)
        focusOn("itemField")
        keyClick("x")
        const list = findChild(view, "internalShoppingList")
        const row = findChild(list, "shoppingRow_0")
        const name = row.Accessible.name
        mouseClick(row, 40, row.height / 2)
        TestClock.advance(1000)
        TestClock.runUntilIdle()
        verify(!Services.store.shoppingList.some(r => r[0] === name), name + " was bought")
        keySequence(StandardKey.Undo)
        TestClock.runUntilIdle()
        verify(Services.store.shoppingList.some(r => r[0] === name), name + " is back")
        compare(view.model.shopping.entry.newIngredient, "x")
    }

    // The at-home editor from the keyboard: Enter on a row opens it with the name field in focus,
    // Enter saves, and the current row stays on the edited item.
    function test_homeEditorByKeyboard() {
        const view = openView(1)
        Services.store.fridgeList = [["Apples", "", ""], ["Eggs", "6", ""], ["Rice", "", ""]]
        view.model.home.regroupFridgeItems()
        TestClock.runUntilIdle()
        waitForRendering(view)
        // Tab enters the list at its top; Down goes to Eggs.
        focusOn("fridgeRow_Apples")
        keyClick(Qt.Key_Down)
        compare(focused().objectName, "fridgeRow_Eggs")
        keyClick(Qt.Key_Return)
        const editor = findChild(view, "fridgeEdit")
        tryVerify(() => editor.opened)
        compare(focused().parent.objectName, "fridgeEditItem", "the name field has the focus")
        keyClick(Qt.Key_Tab)
        compare(focused().parent.objectName, "fridgeEditQuantity")
        keySequence(StandardKey.SelectAll)
        keyClick("1")
        keyClick("2")
        keyClick(Qt.Key_Return)
        TestClock.runUntilIdle()
        tryVerify(() => !editor.visible)
        verify(Services.store.fridgeList.some(r => r[0] === "Eggs" && r[1] === "12"),
               JSON.stringify(Services.store.fridgeList))
        waitForRendering(view)
        tryVerify(() => focused() && focused().objectName === "fridgeRow_Eggs", 1000,
                  "the current row stays on Eggs")
    }

    // The section picker finds a name by the letters typed so far.
    function test_sectionPickerTypeToFind() {
        const view = openView(0)
        Services.store.shoppingSections = ["[none]", "Deli", "Dairy", "Drinks"]
        view.model.shopping.entry.insertBarShown()
        TestClock.runUntilIdle()
        focusOn("sectionPicker")
        keyClick("d")
        keyClick("a")
        compare(view.model.shopping.entry.selectedCategory, 2, "da: Dairy, not Deli")
        keyClick("x")
        compare(view.model.shopping.entry.selectedCategory, 2, "no name goes on with dax")
    }

    function test_rowActionsWithTheKeyboard() {
        const view = openView(0)
        focusOn("shoppingRow_0")
        const row = focused()
        const name = row.Accessible.name
        // The Left arrow shows the actions, the leftmost (edit) first; Tab goes right.
        keyClick(Qt.Key_Left)
        verify(row.isOpen)
        compare(focused().objectName, "swipeAction_edit")
        compare(focused().Accessible.name, "Edit")
        keyClick(Qt.Key_Tab)
        compare(focused().objectName, "swipeAction_home")
        // Escape closes them and gives the focus back to the row.
        keyClick(Qt.Key_Escape)
        verify(!row.isOpen)
        compare(focused(), row)
        // Enter on "home" moves the item home.
        keyClick(Qt.Key_Left)
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Return)
        TestClock.runUntilIdle()
        verify(Services.store.fridgeList.some(r => r[0] === name), name + " is at home")
    }

    function test_suggestionsWithTheArrowKeys_data() {
        return [{ tag: "shopping", tab: 0, list: "suggestionList" },
                { tag: "at home", tab: 1, list: "homeSuggestions" }]
    }
    function test_suggestionsWithTheArrowKeys(data) {
        const view = openView(data.tab)
        const entry = data.tab === 0 ? view.model.shopping.entry : view.model.home.entry
        Services.store.shoppingSuggestions = ["Tomatoes", "Potatoes", "tofu"]
        focusOn("itemField")
        keyClick("t")
        keyClick("o")
        TestClock.runUntilIdle()
        const suggestions = findChild(view, data.list)
        tryVerify(() => suggestions.visible)
        compare(entry.filteredIngredients, ["Tomatoes", "tofu"])
        // Nothing is highlighted at first: Down highlights "Tomatoes", Down again "tofu", Up goes
        // back to "Tomatoes", Enter adds it and the item field keeps the focus.
        compare(suggestions.currentIndex, -1)
        keyClick(Qt.Key_Down)
        compare(suggestions.currentIndex, 0)
        keyClick(Qt.Key_Down)
        compare(suggestions.currentIndex, 1)
        keyClick(Qt.Key_Up)
        keyClick(Qt.Key_Return)
        TestClock.runUntilIdle()
        const list = () => data.tab === 0 ? Services.store.shoppingList : Services.store.fridgeList
        verify(list().some(row => row[0] === "Tomatoes"), "Tomatoes was added")
        compare(entry.newIngredient, "")
        compare(focused().objectName, "itemField")
        // With nothing highlighted Enter adds what was typed.
        keyClick("P")
        keyClick("o")
        TestClock.runUntilIdle()
        tryVerify(() => suggestions.visible)
        compare(suggestions.currentIndex, -1)
        keyClick(Qt.Key_Return)
        TestClock.runUntilIdle()
        verify(list().some(row => row[0] === "Po"), "what was typed was added")
        compare(focused().objectName, "itemField")
    }

    function test_menuWithTheKeyboard() {
        const view = openView(0)
        focusOn("menuButton")
        const menu = findChild(view, "appMenu")
        keyClick(Qt.Key_Return)
        tryVerify(() => menu.opened)
        // Signed out: Log In, Connect a Partner, Share App, ...: the third entry shares.
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Down)
        compare(menu.itemAt(menu.currentIndex).objectName, "menuShareApp")
        keyClick(Qt.Key_Return)
        tryVerify(() => !menu.visible)
        const share = findChild(view, "shareDialog")
        tryVerify(() => share.opened)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !share.visible)
        // Escape closes the menu itself too.
        focusOn("menuButton")
        keyClick(Qt.Key_Space)
        tryVerify(() => menu.opened)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !menu.visible)
    }

    // Each sheet and screen: how it opens and whether it is up.
    function test_escapeCloses_data() {
        return [
            { tag: "shopping section sheet", tab: 0,
              open: v => { focusOn("editSectionsButton"); keyClick(Qt.Key_Return) },
              isOpen: v => v.model.shopping.entry.showCategoriesSheet },
            { tag: "at-home section sheet", tab: 1,
              open: v => { focusOn("editSectionsButton"); keyClick(Qt.Key_Space) },
              isOpen: v => v.model.home.entry.showCategoriesSheet },
            { tag: "shopping item editor", tab: 0,
              open: v => { focusOn("shoppingRow_0"); keyClick(Qt.Key_Left);
                           keyClick(Qt.Key_Return) },
              isOpen: v => v.model.shopping.editor.shown },
            { tag: "at-home item editor", tab: 1,
              open: v => { focusOn("fridgeRow_Eggs"); keyClick(Qt.Key_Return) },
              isOpen: v => findChild(v, "fridgeEdit").opened },
            { tag: "history tip", tab: 0,
              open: v => { v.model.shopping.firstShoppingItemAdded = true },
              isOpen: v => v.model.shopping.firstShoppingItemAdded },
            { tag: "delete confirmation", tab: 0,
              open: v => { v.model.actionSheet.confirmDeletion() },
              isOpen: v => v.model.actionSheet.shown },
            { tag: "private relay notice", tab: 0,
              open: v => { v.model.showNotice(AppController.PrivateRelayNotice) },
              isOpen: v => (v.model.notices & AppController.PrivateRelayNotice) !== 0 },
            { tag: "review popup", tab: 0,
              open: v => { v.model.showNotice(AppController.ReviewPopup) },
              isOpen: v => (v.model.notices & AppController.ReviewPopup) !== 0 },
            { tag: "sign-in screen", tab: 0,
              open: v => { v.model.openSignIn(false) },
              isOpen: v => v.model.startLogin },
            { tag: "connections screen", tab: 0,
              open: v => { v.model.openConnections() },
              isOpen: v => v.model.requestLinkPartner },
            { tag: "shopping scanner", tab: 0,
              open: v => { focusOn("scanButton"); keyClick(Qt.Key_Return) },
              isOpen: v => v.model.shopping.scan.isShowingScanner },
            { tag: "at-home scanner", tab: 1,
              open: v => { focusOn("scanButton"); keyClick(Qt.Key_Return) },
              isOpen: v => v.model.home.scan.isShowingScanner },
        ]
    }

    function test_escapeCloses(data) {
        const view = openView(data.tab)
        data.open(view)
        TestClock.runUntilIdle()
        waitForRendering(view)
        tryVerify(() => data.isOpen(view), 5000, data.tag + " opens")
        keyClick(Qt.Key_Escape)
        TestClock.runUntilIdle()
        tryVerify(() => !data.isOpen(view), 5000, "Escape closes the " + data.tag)
    }

    // Every stop shows that it has the focus: its ring, or the focus frame of a control that
    // draws its own (text fields, the section picker).
    function test_focusIsVisible_data() {
        return [{ tag: "shopping", tab: 0 }, { tag: "at home", tab: 1 }]
    }
    function test_focusIsVisible(data) {
        openView(data.tab)
        for (const item of tabStops()) {
            item.forceActiveFocus(Qt.TabFocusReason)
            waitForRendering(test)
            const ring = findChild(item, "focusRing")
            if (ring)
                verify(ring.visible, "the ring shows: " + describe([item]))
            else
                verify(item.background && Qt.colorEqual(item.background.border.color, Theme.tint),
                       "its frame takes the tint colour: " + describe([item]))
        }
        // A button without the focus shows no ring.
        focusOn("shoppingTab")
        verify(!findChild(findChild(test, "homeTab"), "focusRing").visible)
    }
}
