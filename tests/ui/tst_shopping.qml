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
            model.historyTipSeen = false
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
        // Starts left of the photo control at the row's end.
        function fullSwipe(row) {
            mouseDrag(row, row.width - 80, row.height / 2, -row.width * 0.8, 0)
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

        function test_enterInEitherFieldAddsAndKeepsTheFocusForTheNextItem() {
            openTab()
            model.entry.insertBarShown()
            typeInto(findChild(view, "itemField"), "Milk")
            keyClick(Qt.Key_Return)
            settle()
            compare(store.shoppingList.map(r => r[0]), ["Milk"])
            verify(findChild(view, "itemField").activeFocus, "the next item can be typed at once")
            keyClick("T"); keyClick("e"); keyClick("a")
            typeInto(findChild(view, "quantityField"), "2")
            keyClick(Qt.Key_Enter)
            settle()
            compare(store.shoppingList.map(r => r[0] + "/" + r[2]), ["Milk/", "Tea/2"])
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
            mouseDrag(row, row.width - 80, row.height / 2, -150, 0)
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
            store.oldShoppingList = [["Bread", "", "2 loaves", "null;Bakery"], ["Salt", "", "", ""]]
            model.refreshOldShoppingItems()
            settle()
            // A half-typed item in the insert bar.
            model.entry.newIngredient = "Chee"
            model.entry.newQuantity = "3"
            const scroll = findChild(view, "shoppingScroll")
            scroll.contentY = scroll.contentHeight - scroll.height
            waitForRendering(view)
            compare(findChild(view, "oldRow_0").Accessible.name, "Bread (2 loaves)")
            mouseClick(findChild(view, "oldAdd_0"))
            settle()
            compare(store.shoppingList, [["Bread", "", "2 loaves", "null;Bakery"]])
            compare(model.entry.newIngredient, "Chee", "the insert bar keeps what was typed")
            compare(model.entry.newQuantity, "3")
            compare(model.oldShoppingItems.count, 2, "the entry stays in the history")
            fullSwipe(findChild(view, "oldRow_1"))
            settle()
            compare(store.oldShoppingList, [["Bread", "", "2 loaves", "null;Bakery"]])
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
            prompt.open()
            tryCompare(sheet, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(sheet, "visible", false)
            verify(!prompt.shown)
            verify(!model.scan.showProductGuess, "the dismissed question is cleared")
            compare(model.scan.barcode, "4000000000006", "the code stays pending")

            // The next sheet asks what waits then, not the old guess.
            prompt.confirmDeletion()
            tryCompare(sheet, "opened", true)
            compare(prompt.question, ActionSheetPrompt.DeleteAccount)
            keyClick(Qt.Key_Escape)
            tryCompare(sheet, "visible", false)
            verify(!prompt.deletionWaits)
        }

        function test_actionSheetAsksTheGuessFirst() {
            openTab()
            const sheet = findChild(view, "shoppingActionSheet")
            const prompt = view.model.actionSheet
            model.scan.productGuess = "Oat milk"
            model.scan.showProductGuess = true
            prompt.confirmDeletion()
            tryCompare(sheet, "opened", true)
            compare(prompt.question, ActionSheetPrompt.ProductGuess)
            waitForRendering(view)
            mouseClick(findChild(sheet.contentItem, "actionSheet_no"))
            tryCompare(sheet, "visible", false)
            verify(!prompt.shown)
            verify(!model.scan.showProductGuess)
            verify(prompt.deletionWaits, "the delete confirmation still waits")

            prompt.open()
            tryCompare(sheet, "opened", true)
            compare(prompt.question, ActionSheetPrompt.DeleteAccount)
            waitForRendering(view)
            mouseClick(findChild(sheet.contentItem, "actionSheet_no"))
            tryCompare(sheet, "visible", false)
            verify(!prompt.deletionWaits)

            view.model.presentConnectionRequest("u7", "sam@example.org")
            tryCompare(sheet, "opened", true)
            compare(prompt.question, ActionSheetPrompt.ConnectionRequest)
            waitForRendering(view)
            mouseClick(findChild(sheet.contentItem, "actionSheet_yes"))
            tryCompare(sheet, "visible", false)
            verify(!prompt.shown)
            verify(!prompt.connectionWaits)
        }

        // --- checking off, undo, unknown codes, sheets -----------------------------------

        function test_aTapChecksOffAfterAShortTransitionAndTheBarUndoes() {
            openTab()
            store.shoppingList = [["Bread", "", "", ""], ["Eggs", "", "6", ""]]
            model.regroupShoppingItems()
            settle()
            const depth = store.undoDepth
            const row = findChild(view, "shoppingRow_0")
            mouseClick(row, row.width / 2, row.height / 2)
            // The row shows as checked for a moment before it leaves the list.
            compare(findChild(row, "checkCircle").name, "checkmark.circle.fill")
            verify(findChild(row, "rowText").font.strikeout)
            compare(store.shoppingList.length, 2, "not yet")
            TestClock.advance(findChild(view, "internalShoppingList").checkOffDelay)
            // Only what is due now: running the clock until idle would also end the bar's time.
            TestClock.runDue()
            waitForRendering(view)
            compare(store.shoppingList, [["Eggs", "", "6", ""]])
            compare(store.oldShoppingList[0][0], "Bread")
            verify(findChild(view, "undoButton").visible, "the undo button takes it back too")
            const tip = findChild(view, "historyTip")
            tryCompare(tip, "opened", true)

            // The tip leaves the bar in view and in reach.
            const bar = findChild(view, "boughtBar")
            verify(bar.visible)
            compare(findChild(bar, "boughtText").text, Texts.tr("bought_item").arg("Bread"))
            waitForRendering(view)
            verify(tip.y + tip.height < bar.mapToItem(null, 0, 0).y, "the tip is above the bar")
            mouseClick(findChild(bar, "boughtUndo"))
            verify(!bar.visible, "the bar goes with its undo")
            settle()
            compare(store.shoppingList, [["Bread", "", "", ""], ["Eggs", "", "6", ""]])
            compare(store.oldShoppingList, [])
            compare(rowTexts(), ["Bread", "Eggs (6)"])
            // Enter closes the tip: its OK has the focus.
            verify(tip.opened)
            keyClick(Qt.Key_Return)
            tryCompare(tip, "visible", false)
            verify(!model.firstShoppingItemAdded)

            // The history is empty again: no second tip.
            fullSwipe(findChild(view, "shoppingRow_0"))
            settle()
            compare(store.oldShoppingList.length, 1)
            verify(!model.firstShoppingItemAdded)
            verify(!tip.visible)
        }

        function test_theBoughtBarLeavesAfterFourSecondsOnTheClock() {
            openTab()
            store.shoppingList = [["Bread", "", "", ""]]
            model.regroupShoppingItems()
            settle()
            fullSwipe(findChild(view, "shoppingRow_0"))
            TestClock.runDue()
            compare(store.shoppingList, [])
            const bar = findChild(view, "boughtBar")
            verify(bar.visible, "a swipe check-off shows the bar too")
            TestClock.advance(3999)
            verify(bar.visible)
            TestClock.advance(1)
            verify(!bar.visible)
        }

        function test_theSwipeButtonsSayWhatTheyDo() {
            openTab()
            store.shoppingList = [["Bread", "", "", ""]]
            model.regroupShoppingItems()
            settle()
            const row = findChild(view, "shoppingRow_0")
            row.swipeOpen()
            waitForRendering(view)
            compare(findChild(row, "swipeAction_check").Accessible.name, Texts.tr("bought"))
            verify(Texts.tr("bought") !== "bought", "a localized text")
            compare(findChild(row, "swipeAction_home").Accessible.name,
                    Texts.tr("ingredients_at_home"))
        }

        function test_ctrlZGoesBackOneOwnChangeAtATime() {
            openTab()
            model.entry.insertBarShown()
            typeInto(findChild(view, "itemField"), "Milk")
            mouseClick(findChild(view, "addButton"))
            typeInto(findChild(view, "itemField"), "Tea")
            mouseClick(findChild(view, "addButton"))
            settle()
            compare(store.shoppingList.map(r => r[0]), ["Milk", "Tea"])
            verify(findChild(view, "undoButton").visible, "the undo button shows in normal use")
            // Out of the text field, Ctrl+Z is the app's undo.
            model.entry.newIngredientFocused = false
            keyClick(Qt.Key_Z, Qt.ControlModifier)
            settle()
            compare(store.shoppingList.map(r => r[0]), ["Milk"])
            keyClick(Qt.Key_Z, Qt.ControlModifier)
            settle()
            compare(store.shoppingList, [])
        }

        function test_anUnknownCodeSaysWhatToDoAndFocusesTheItemField() {
            openTab()
            model.entry.insertBarShown()
            const hint = findChild(view, "unknownCodeHint")
            verify(!hint.visible)
            // What the scan flow does when no source and no guess knows the code.
            model.scan.barcode = "4000000000006"
            model.scan.showBarcodeToast = true
            waitForRendering(view)
            verify(findChild(view, "barcodeToast").visible, "the toast stays")
            verify(hint.visible)
            compare(hint.text, Texts.tr("unknown_code_hint"))
            const field = findChild(view, "itemField")
            verify(field.activeFocus, "the item field has the focus")
            keyClick("T"); keyClick("e"); keyClick("a")
            mouseClick(findChild(view, "addButton"))
            settle()
            compare(store.shoppingList[store.shoppingList.length - 1][0], "Tea")
            compare(model.scan.barcode, "", "the name became the code's guess")
            verify(!hint.visible)
        }

        function test_theSectionSheetClosesBySwipeDownAndEscapeAndSaves() {
            openTab()
            store.shoppingSections = ["[none]", "Bakery"]
            model.entry.insertBarShown()
            const sheet = findChild(view, "sectionSheet")
            busySpy.target = store

            // A short drag springs back; a long one closes the sheet and saves.
            mouseClick(findChild(view, "editSectionsButton"))
            tryCompare(sheet, "opened", true)
            const grabber = findChild(sheet.contentItem, "sectionSheetGrabber")
            mouseDrag(grabber, grabber.width / 2, 10, 0, 40)
            tryCompare(sheet, "dragOffset", 0)
            verify(sheet.opened)
            busySpy.clear()
            mouseDrag(grabber, grabber.width / 2, 10, 0, 300)
            tryCompare(sheet, "visible", false)
            verify(!model.entry.showCategoriesSheet)
            settle()
            compare(busySpy.count, 2, "closing by swipe saves")

            mouseClick(findChild(view, "editSectionsButton"))
            tryCompare(sheet, "opened", true)
            busySpy.clear()
            keyClick(Qt.Key_Escape)
            tryCompare(sheet, "visible", false)
            verify(!model.entry.showCategoriesSheet)
            settle()
            compare(busySpy.count, 2, "closing by Escape saves")
        }

        function test_sectionHeadersAreDrawnAsWritten() {
            openTab()
            store.shoppingList = [["Rolls", "", "", "null;Bakery"], ["Buns", "", "", "null;bakery"]]
            model.regroupShoppingItems()
            settle()
            const list = findChild(view, "internalShoppingList")
            const headers = []
            for (let i = 0; i < 2; ++i) {
                const header = findChild(list, "sectionHeader_" + i)
                verify(header !== null)
                compare(header.font.capitalization, Font.MixedCase)
                headers.push(header.text)
            }
            compare(headers, ["Bakery", "bakery"])
        }

        function test_sectionsDragIntoShopOrderAndTheListFollows() {
            openTab()
            store.shoppingSections = ["[none]", "Bakery", "Dairy", "Fruit"]
            store.shoppingList = [["Milk", "", "", "null;Dairy"], ["Rolls", "", "", "null;Bakery"],
                                  ["Pears", "", "", "null;Fruit"]]
            model.entry.insertBarShown()
            mouseClick(findChild(view, "editSectionsButton"))
            const sheet = findChild(view, "sectionSheet")
            tryCompare(sheet, "opened", true)
            const list = findChild(sheet.contentItem, "sectionSheetList")
            mouseClick(findChild(sheet.contentItem, "groupBySectionOrder"))
            verify(model.entry.sectionSheet.groupBySectionOrder)
            waitForRendering(view)

            // Fruit's handle dragged two rows up.
            const handle = findChild(list, "sectionHandle_2")
            mouseDrag(handle, handle.width / 2, handle.height / 2, 0, -2 * list.rowHeight)
            compare(store.shoppingSections, ["[none]", "Fruit", "Bakery", "Dairy"])
            settle()
            const order = []
            for (let i = 0; i < model.sectionGrouping.count; ++i)
                order.push(model.sectionGrouping.get(i).section)
            compare(order, ["Fruit", "Bakery", "Dairy"])

            mouseClick(findChild(sheet.contentItem, "groupAlphabetical"))
            settle()
            compare(model.sectionGrouping.get(0).section, "Bakery", "A-Z again")
            keyClick(Qt.Key_Escape)
            tryCompare(sheet, "visible", false)
        }

        // A choice whose label wraps (French on a narrow phone: "Mon ordre des rayons") makes
        // both choices as tall as it, and no taller.
        function test_theSortChoicesAreEquallyTallWhenOneWraps() {
            openTab()
            model.entry.insertBarShown()
            mouseClick(findChild(view, "editSectionsButton"))
            const sheet = findChild(view, "sectionSheet")
            tryCompare(sheet, "opened", true)
            const byOrder = findChild(sheet.contentItem, "groupBySectionOrder")
            const alphabetical = findChild(sheet.contentItem, "groupAlphabetical")
            const label = findChild(byOrder, "groupChoiceText")
            label.text = "My own order of the sections"
            waitForRendering(view)
            compare(label.lineCount, 2)
            compare(alphabetical.height, byOrder.height)
            verify(byOrder.height >= label.implicitHeight, "the label fits: " + byOrder.height)
            verify(byOrder.height <= label.implicitHeight + 10, "no taller: " + byOrder.height)
            keyClick(Qt.Key_Escape)
            tryCompare(sheet, "visible", false)
        }

        // Enter in the field adds the name and keeps the field for the next one; the Up and Down
        // arrows on a handle move its section one place per press, the focus staying on it.
        function test_sectionSheetByKeyboard() {
            openTab()
            store.shoppingSections = ["[none]", "Bakery", "Dairy"]
            model.entry.insertBarShown()
            mouseClick(findChild(view, "editSectionsButton"))
            const sheet = findChild(view, "sectionSheet")
            tryCompare(sheet, "opened", true)
            const field = findChild(sheet.contentItem, "sectionSheetField")
            typeInto(field, "Cellar")
            keyClick(Qt.Key_Return)
            verify(field.activeFocus)
            compare(field.text, "")
            for (const c of "Bathroom")
                keyClick(c)
            keyClick(Qt.Key_Enter)
            keyClick(Qt.Key_Return) // blank: nothing more
            compare(store.shoppingSections, ["[none]", "Bakery", "Dairy", "Cellar", "Bathroom"])

            const list = findChild(sheet.contentItem, "sectionSheetList")
            waitForRendering(view)
            findChild(list, "sectionHandle_0").forceActiveFocus()
            for (let i = 0; i < 3; ++i) {
                keyClick(Qt.Key_Down)
                waitForRendering(view)
            }
            compare(store.shoppingSections, ["[none]", "Dairy", "Cellar", "Bathroom", "Bakery"])
            tryVerify(() => findChild(list, "sectionHandle_3").activeFocus, 1000,
                      "the moved section keeps the focus")
            keyClick(Qt.Key_Up)
            waitForRendering(view)
            compare(store.shoppingSections, ["[none]", "Dairy", "Cellar", "Bakery", "Bathroom"])
            tryVerify(() => findChild(list, "sectionHandle_2").activeFocus)
            keyClick(Qt.Key_Escape)
            tryCompare(sheet, "visible", false)
        }

        // Dragging a handle moves the section, also while the page behind can still scroll.
        function test_sectionDragDoesNotScrollThePage() {
            openTab()
            store.shoppingSections = ["[none]", "Bakery", "Dairy", "Fruit"]
            const rows = []
            for (let i = 0; i < 40; ++i)
                rows.push(["Item " + i, "", "", ""])
            store.shoppingList = rows
            model.entry.insertBarShown()
            settle()
            const scroll = findChild(view, "shoppingScroll")
            scroll.contentY = 0
            mouseClick(findChild(view, "editSectionsButton"))
            const sheet = findChild(view, "sectionSheet")
            tryCompare(sheet, "opened", true)
            const list = findChild(sheet.contentItem, "sectionSheetList")
            waitForRendering(view)
            const handle = findChild(list, "sectionHandle_0")
            mouseDrag(handle, handle.width / 2, handle.height / 2, 0, 2 * list.rowHeight)
            compare(store.shoppingSections, ["[none]", "Dairy", "Fruit", "Bakery"])
            compare(scroll.contentY, 0)
            keyClick(Qt.Key_Escape)
            tryCompare(sheet, "visible", false)
        }

        // A move near the end of a long section list leaves the list scrolled where it was.
        function test_sectionMoveKeepsTheSheetScrolled() {
            openTab()
            const names = ["[none]"]
            for (let i = 0; i < 30; ++i)
                names.push("Section " + i)
            store.shoppingSections = names
            model.entry.insertBarShown()
            mouseClick(findChild(view, "editSectionsButton"))
            const sheet = findChild(view, "sectionSheet")
            tryCompare(sheet, "opened", true)
            const list = findChild(sheet.contentItem, "sectionSheetList")
            list.positionViewAtEnd()
            waitForRendering(view)
            const y = list.contentY
            verify(y > 0)
            // Dragged one row up, in the list's coordinates (the row moves under the pointer).
            const handle = findChild(list, "sectionHandle_29")
            const at = handle.mapToItem(list, handle.width / 2, handle.height / 2)
            mousePress(list, at.x, at.y)
            for (let step = 1; step <= 6; ++step)
                mouseMove(list, at.x, at.y - list.rowHeight * step / 6)
            mouseRelease(list, at.x, at.y - list.rowHeight)
            compare(store.shoppingSections.slice(-2), ["Section 29", "Section 28"])
            waitForRendering(view)
            compare(list.contentY, y, "still at the end")
            // Not left in the files for the next test.
            store.shoppingSections = ["[none]"]
            keyClick(Qt.Key_Escape)
            tryCompare(sheet, "visible", false)
        }

        // Lists from another phone: the notice shows over the tab bar, clear of the titles and of
        // the insert bar.
        function test_listsUpdatedNoticeLeavesTheTitleFree() {
            openTab()
            const notice = findChild(view, "listsUpdatedNotice")
            verify(notice !== null)
            store.shoppingUpdated = true
            tryVerify(() => notice.visible)
            const top = notice.mapToItem(null, 0, 0).y
            verify(top >= window.height - 56 && top + notice.height <= window.height,
                   "within the tab bar: " + top)
            store.shoppingUpdated = false
        }

        function test_thePickerShowsNamesAsWrittenAndNoneLocalized() {
            openTab()
            store.shoppingSections = ["[none]", "Chips & Snacks"]
            model.entry.insertBarShown()
            settle()
            const picker = findChild(view, "sectionPicker")
            compare(picker.displayText, Texts.tr("no_section"))
            verify(Texts.tr("no_section") !== "[none]")
            model.entry.selectedCategory = 1
            waitForRendering(view)
            compare(picker.displayText, "Chips & Snacks")
            compare(picker.contentItem.textFormat, Text.PlainText)
            compare(store.shoppingSections[0], "[none]", "the stored value stays")
        }
    }
}
