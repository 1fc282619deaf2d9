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

// The shopping tab driven through its real views, offscreen, on the virtual clock.
Item {
    id: window
    width: 390
    height: 844

    TestCase {
        id: test
        name: "ShoppingTab"
        when: windowShown

        Component {
            id: contentComponent
            ContentView { width: 390; height: 844 }
        }

        SignalSpy { id: busySpy; signalName: "isDownloadingChanged" }

        property var view: null
        property var model: null
        property var store: null

        // A root view over an empty shopping list and history, the default sections, switch off.
        function openTab() {
            view = createTemporaryObject(contentComponent, window)
            TestClock.runUntilIdle()
            store = Services.store
            model = view.model.shopping
            verify(model !== null)
            model.switchStore(false)
            store.shoppingList = []
            store.oldShoppingList = []
            store.shoppingSuggestions = []
            settle()
            return view
        }
        function settle() {
            TestClock.runUntilIdle()
            waitForRendering(view)
        }
        function typeInto(item, text) {
            waitForRendering(view)
            mouseClick(item)
            verify(item.activeFocus)
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }
        function rowTexts() {
            const texts = []
            for (let i = 0; i < model.sectionGrouping.count; ++i)
                texts.push(model.sectionGrouping.get(i).display)
            return texts
        }
        function fullSwipe(row) {
            mouseDrag(row, row.width - 10, row.height / 2, -row.width * 0.8, 0)
        }

        function test_addThroughInsertBar() {
            openTab()
            store.shoppingSections = ["[none]", "Bakery", "Dairy"]
            model.entry.insertBarShown()
            model.entry.selectedCategory = 2
            typeInto(findChild(view, "itemField"), "Milk")
            typeInto(findChild(view, "quantityField"), "2 l")
            mouseClick(findChild(view, "addButton"))
            settle()
            compare(store.shoppingList.length, 1)
            compare(store.shoppingList[0], ["Milk", "", "2 l", "null;Dairy"])
            compare(findChild(view, "itemField").text, "", "the fields are emptied")
            verify(findChild(view, "itemField").activeFocus, "the item field keeps the focus")
            compare(rowTexts(), ["Milk (2 l)"])
            verify(findChild(view, "shoppingRow_0") !== null, "the row is drawn")
        }

        function test_rowsKeepTheirDelegatesWhenListsArrive() {
            openTab()
            const rows = []
            for (let i = 0; i < 20; ++i)
                rows.push(["Item " + i, "", "", ""])
            store.shoppingList = rows
            model.regroupShoppingItems()
            settle()
            const list = findChild(view, "internalShoppingList")
            list.contentY = 300
            waitForRendering(view)
            const row = findChild(list, "shoppingRow_10")
            verify(row !== null)
            const y = row.mapToItem(list, 0, 0).y

            // Another phone's change: an item above the visible rows gone, one added at the end.
            store.shoppingList = rows.filter((r, i) => i !== 2).concat([["Item 20", "", "", ""]])
            store.shoppingUpdated = true
            settle()
            store.shoppingUpdated = false
            compare(rowTexts()[2], "Item 3")
            compare(findChild(list, "shoppingRow_9"), row, "the same delegate, one place up")
            compare(row.mapToItem(list, 0, 0).y, y, "and where it was on the screen")
        }

        function test_swipeChecksOffAndShowsTip() {
            openTab()
            store.shoppingList = [["Bread", "", "", ""], ["Eggs", "", "6", ""]]
            model.regroupShoppingItems()
            settle()
            fullSwipe(findChild(view, "shoppingRow_0"))
            settle()
            compare(store.shoppingList, [["Eggs", "", "6", ""]])
            compare(store.oldShoppingList[0][0], "Bread")
            const tip = findChild(view, "historyTip")
            tryCompare(tip, "opened", true, 1000, "first check-off into an empty history")
            tip.accept()
            tryCompare(tip, "visible", false)
            verify(!model.firstShoppingItemAdded)
            compare(model.oldShoppingItems.count, 1)
            verify(findChild(view, "oldRow_0") !== null)

            // A short drag only opens the buttons; the house moves the item home.
            const row = findChild(view, "shoppingRow_0")
            mouseDrag(row, row.width - 10, row.height / 2, -150, 0)
            tryCompare(row, "offset", -row.revealWidth)
            mouseClick(findChild(row, "swipeAction_home"))
            settle()
            compare(store.shoppingList.length, 0)
            compare(store.fridgeList[store.fridgeList.length - 1], ["Eggs", "6"])
        }

        function test_editInPopover() {
            openTab()
            model.switchStore(true)
            store.shoppingList = [["Milk", "Aldi", "1 l", ""]]
            model.regroupShoppingItems()
            settle()
            const row = findChild(view, "shoppingRow_0")
            row.swipeOpen()
            tryCompare(row, "offset", -row.revealWidth)
            mouseClick(findChild(row, "swipeAction_edit"))
            const popover = findChild(view, "shoppingEdit")
            tryCompare(popover, "opened", true)
            const editor = model.editor
            compare(editor.item, "Milk")
            compare(editor.store, "Aldi")
            verify(findChild(view, "editStoreField").visible)
            const field = findChild(view, "editItemField").input
            field.forceActiveFocus()
            field.selectAll()
            for (const c of "Oat milk")
                keyClick(c)
            editor.selectedCategory = 2
            mouseClick(findChild(view, "editSave"))
            settle()
            tryCompare(popover, "visible", false)
            compare(store.shoppingList[0], ["Oat milk", "Aldi", "1 l", ";" + editor.sections[2]])
            compare(rowTexts(), ["Oat milk (1 l)"])
        }

        function test_sectionSheetAddsRemovesAndSavesOnClose() {
            openTab()
            store.shoppingSections = ["[none]", "Bakery", "Dairy"]
            model.entry.insertBarShown()
            model.entry.selectedCategory = 2
            mouseClick(findChild(view, "editSectionsButton"))
            const sheet = findChild(view, "sectionSheet")
            tryCompare(sheet, "opened", true)
            compare(model.entry.categoryText, "Dairy")
            compare(sheet.model.entries, ["Bakery", "Dairy"], "[none] is not listed")
            typeInto(findChild(sheet.contentItem, "sectionSheetField"), "Apples")
            mouseClick(findChild(sheet.contentItem, "sectionSheetAdd"))
            compare(store.shoppingSections, ["[none]", "Bakery", "Dairy", "Apples"])
            mouseClick(findChild(sheet.contentItem, "removeSection_0"))
            compare(store.shoppingSections, ["[none]", "Dairy", "Apples"])
            busySpy.target = store
            busySpy.clear()
            mouseClick(findChild(sheet.contentItem, "sectionSheetSave"))
            tryCompare(sheet, "visible", false)
            verify(!model.entry.showCategoriesSheet)
            settle()
            compare(busySpy.count, 2, "closing the sheet saves")
            compare(model.entry.selectedCategory, 1, "the remembered section stays selected by name")
        }

        function test_historyPlusAndDelete() {
            openTab()
            store.shoppingSections = ["[none]", "Bakery"]
            store.oldShoppingList = [["Bread", "", "", "null;Bakery"], ["Salt", "", "", ""]]
            model.refreshOldShoppingItems()
            settle()
            const scroll = findChild(view, "shoppingScroll")
            scroll.contentY = scroll.contentHeight - scroll.height
            waitForRendering(view)
            mouseClick(findChild(view, "oldAdd_0"))
            settle()
            compare(store.shoppingList, [["Bread", "", "", "null;Bakery"]])
            compare(model.oldShoppingItems.count, 2, "the entry stays in the history")
            fullSwipe(findChild(view, "oldRow_1"))
            settle()
            compare(store.oldShoppingList, [["Bread", "", "", "null;Bakery"]])
        }

        function test_storeSwitchSurvivesRestart() {
            openTab()
            const toggle = findChild(view, "storeSwitch")
            mouseClick(toggle)
            verify(model.showStore)
            verify(findChild(view, "storeFilterField").visible)
            verify(findChild(view, "storeCaption").visible)
            verify(findChild(view, "storeField").visible)
            view.destroy()
            const again = createTemporaryObject(contentComponent, window)
            TestClock.runUntilIdle()
            verify(again.model.shopping.showStore)
            verify(findChild(again, "storeSwitch").checked)
            again.model.shopping.switchStore(false)
        }

        function test_suggestionListVisibility() {
            openTab()
            store.shoppingSuggestions = ["Tomatoes", "Potatoes", "tofu"]
            const field = findChild(view, "itemField")
            const suggestions = findChild(view, "suggestionList")
            typeInto(field, "to")
            settle()
            compare(model.entry.filteredIngredients, ["Tomatoes", "tofu"])
            verify(suggestions.visible)
            mouseClick(findChild(suggestions, "suggestion_1"))
            compare(model.entry.newIngredient, "tofu")
            verify(!suggestions.visible, "hidden after a tap")
            verify(!field.activeFocus)

            typeInto(field, "x")
            settle()
            compare(model.entry.newIngredient, "tofux")
            verify(!suggestions.visible, "no matches")
            model.entry.newIngredient = "to"
            settle()
            compare(field.text, "to")
            verify(suggestions.visible)
            field.focus = false
            verify(!model.entry.newIngredientFocused)
            verify(!suggestions.visible, "hidden when the field loses focus, matches or not")
        }

        function test_barcodeToastStaysTwoSecondsOnTheClock() {
            openTab()
            const toast = findChild(view, "barcodeToast")
            const scan = model.scan
            scan.showBarcodeToast = true
            verify(toast.visible)
            TestClock.advance(1999)
            verify(scan.showBarcodeToast)
            TestClock.advance(1)
            verify(!scan.showBarcodeToast)
            verify(!toast.visible)
            // A tap dismisses it earlier.
            scan.showBarcodeToast = true
            waitForRendering(view)
            mouseClick(toast)
            verify(!scan.showBarcodeToast)
        }

        function test_escapeClosesTheActionSheetWithoutAnswering() {
            openTab()
            const sheet = findChild(view, "shoppingActionSheet")
            const prompt = view.model.actionSheet
            model.scan.barcode = "4000000000006"
            model.scan.productGuess = "Oat milk"
            model.scan.showProductGuess = true
            view.model.showActionSheet = true
            tryCompare(sheet, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(sheet, "visible", false)
            verify(!view.model.showActionSheet)
            verify(!model.scan.showProductGuess, "the dismissed question is cleared")
            compare(model.scan.barcode, "4000000000006", "the code stays pending")

            // The next sheet asks what waits then, not the old guess.
            view.model.confirmDelete = true
            view.model.showActionSheet = true
            tryCompare(sheet, "opened", true)
            compare(prompt.question, ActionSheetPrompt.DeleteAccount)
            keyClick(Qt.Key_Escape)
            tryCompare(sheet, "visible", false)
            verify(!view.model.confirmDelete)
        }

        function test_actionSheetAsksTheGuessFirst() {
            openTab()
            const sheet = findChild(view, "shoppingActionSheet")
            const prompt = view.model.actionSheet
            model.scan.productGuess = "Oat milk"
            model.scan.showProductGuess = true
            view.model.confirmDelete = true
            view.model.showActionSheet = true
            tryCompare(sheet, "opened", true)
            compare(prompt.question, ActionSheetPrompt.ProductGuess)
            waitForRendering(view)
            mouseClick(findChild(sheet.contentItem, "actionSheet_no"))
            tryCompare(sheet, "visible", false)
            verify(!view.model.showActionSheet)
            verify(!model.scan.showProductGuess)
            verify(view.model.confirmDelete, "the delete confirmation still waits")

            view.model.showActionSheet = true
            tryCompare(sheet, "opened", true)
            compare(prompt.question, ActionSheetPrompt.DeleteAccount)
            waitForRendering(view)
            mouseClick(findChild(sheet.contentItem, "actionSheet_no"))
            tryCompare(sheet, "visible", false)
            verify(!view.model.confirmDelete)

            view.model.connectionRequestEMail = "sam@example.org"
            view.model.showActionSheet = true
            tryCompare(sheet, "opened", true)
            compare(prompt.question, ActionSheetPrompt.ConnectionRequest)
            waitForRendering(view)
            mouseClick(findChild(sheet.contentItem, "actionSheet_yes"))
            tryCompare(sheet, "visible", false)
            verify(!view.model.showActionSheet)
        }
    }
}
