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

// The at-home tab, driven through its real views: add through the entry row, swipe to delete,
// move to the shopping list, the editor, the section sheet and the suggestion list.
TestCase {
    id: test
    name: "IngredientsAtHome"
    width: 390
    height: 844
    when: windowShown
    visible: true

    SignalSpy {
        id: saves
        signalName: "isDownloadingChanged"
    }

    Component {
        id: contentComponent
        ContentView { width: 390; height: 844 }
    }

    // The root view on the at-home tab, its files loaded, with `rows` at home.
    function openHome(rows) {
        const view = createTemporaryObject(contentComponent, test)
        TestClock.runUntilIdle()
        const store = Services.store
        store.fridgeList = rows || []
        view.model.showTab(1)
        const home = findChild(view, "ingredientsAtHome")
        tryVerify(() => home.visible)
        TestClock.runUntilIdle()
        waitForRendering(view)
        return { view: view, store: store, home: home, model: home.model }
    }

    function rowOf(home, name) {
        const row = findChild(home, "fridgeRow_" + name)
        verify(row, "a row for " + name)
        return row
    }

    function typeInto(field, text) {
        mouseClick(field)
        verify(field.activeFocus)
        typeKeys(text)
    }

    function typeKeys(text) {
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    function tapAction(row, key) {
        row.swipeOpen()
        tryCompare(row, "offset", -row.revealWidth) // the buttons slide in
        mouseClick(findChild(row, "swipeAction_" + key))
        TestClock.runUntilIdle()
    }

    function test_addThroughTheEntryRow() {
        const t = openHome([])
        t.model.entry.selectedCategory = 1 // Fridge
        typeInto(findChild(t.home, "itemField"), "Milk")
        typeInto(findChild(t.home, "quantityField"), "1 l")
        mouseClick(findChild(t.home, "addButton"))
        TestClock.runUntilIdle()
        compare(t.store.fridgeList, [["Milk", "1 l", "Fridge"]])
        compare(findChild(t.home, "itemField").text, "", "the entry row is emptied")
        verify(findChild(t.home, "itemField").activeFocus, "ready for the next item")
        waitForRendering(t.view)
        verify(findChild(t.home, "fridgeGroupHeader_Fridge").visible)
        verify(rowOf(t.home, "Milk").visible)
    }

    function test_emptyNameAddsNothing() {
        const t = openHome([])
        mouseClick(findChild(t.home, "addButton"))
        TestClock.runUntilIdle()
        compare(t.store.fridgeList, [])
    }

    function test_fullSwipeDeletes() {
        const t = openHome([["eggs", "6", "Fridge"], ["salt", ""]])
        const row = rowOf(t.home, "eggs")
        mouseDrag(row, row.width - 10, row.height / 2, -row.width * 0.8, 0)
        TestClock.runUntilIdle()
        compare(t.store.fridgeList, [["salt", ""]])
        waitForRendering(t.view)
        compare(findChild(t.home, "fridgeRow_eggs"), null)
    }

    function test_moveToTheShoppingList() {
        const t = openHome([["Milk", "1 l"]])
        t.store.shoppingList = []
        tapAction(rowOf(t.home, "Milk"), "toList")
        compare(t.store.fridgeList, [])
        compare(t.store.shoppingList, [["Milk", "", "1 l", ""]])
        verify(t.store.shoppingSuggestions.indexOf("Milk") >= 0)
    }

    function test_editInThePopover() {
        const t = openHome([["salt", ""], ["eggs", "6"]])
        tapAction(rowOf(t.home, "eggs"), "edit")
        const editor = findChild(t.home, "fridgeEdit")
        tryVerify(() => editor.opened)
        compare(t.model.editor.index, 1)
        const quantity = findChild(editor, "fridgeEditQuantity")
        compare(findChild(editor, "fridgeEditItem").text, "eggs")
        compare(quantity.text, "6")
        mouseClick(quantity.input)
        keySequence(StandardKey.SelectAll)
        typeKeys("12")
        findChild(editor, "fridgeEditSection").chosen(3) // Pantry
        mouseClick(findChild(editor, "editSave"))
        TestClock.runUntilIdle()
        compare(t.store.fridgeList, [["salt", ""], ["eggs", "12", "Pantry"]])
        tryVerify(() => !editor.visible)
        verify(!t.model.editor.shown)
        tryVerify(() => findChild(t.home, "fridgeGroupHeader_Pantry") !== null, 1000,
                  "regrouped on close")
        verify(findChild(t.home, "fridgeGroupHeader_Pantry").visible)
    }

    // The list's own sections are offered; changing only the quantity keeps the section.
    function test_editKeepsACustomSection() {
        const t = openHome([["Shampoo", "1", "Bathroom"]])
        const defaults = t.store.fridgeSections
        t.store.fridgeSections = ["[none]", "Fridge", "Bathroom", "Cellar"]
        tapAction(rowOf(t.home, "Shampoo"), "edit")
        const editor = findChild(t.home, "fridgeEdit")
        tryVerify(() => editor.opened)
        const picker = findChild(editor, "fridgeEditSection")
        compare(picker.model.map(e => e.text), ["No section", "Fridge", "Bathroom", "Cellar"])
        compare(picker.displayText, "Bathroom")
        const quantity = findChild(editor, "fridgeEditQuantity")
        mouseClick(quantity.input)
        keySequence(StandardKey.SelectAll)
        typeKeys("2")
        mouseClick(findChild(editor, "editSave"))
        TestClock.runUntilIdle()
        compare(t.store.fridgeList, [["Shampoo", "2", "Bathroom"]])
        // The sections saved with the edit would come back with the next test's files.
        t.store.fridgeSections = defaults
        t.store.saveLocally()
        TestClock.runUntilIdle()
    }

    function test_editClosedWithoutSaveDiscards() {
        const t = openHome([["eggs", "6"]])
        tapAction(rowOf(t.home, "eggs"), "edit")
        const editor = findChild(t.home, "fridgeEdit")
        tryVerify(() => editor.opened)
        typeInto(findChild(editor, "fridgeEditItem").input, "x")
        editor.close()
        TestClock.runUntilIdle()
        tryVerify(() => !t.model.editor.shown)
        compare(t.store.fridgeList, [["eggs", "6"]])
    }

    function test_sectionSheetAddsRemovesAndSavesWhenItGoesAway() {
        const t = openHome([])
        t.model.entry.selectedCategory = 2 // Freezer
        mouseClick(findChild(t.home, "editSectionsButton"))
        const sheet = findChild(t.home, "sectionSheet")
        tryVerify(() => sheet.opened)
        compare(t.model.entry.categoryText, "Freezer")
        typeInto(findChild(sheet, "sectionSheetField"), "Cellar")
        mouseClick(findChild(sheet, "sectionSheetAdd"))
        compare(t.store.fridgeSections, ["[none]", "Fridge", "Freezer", "Pantry", "Cellar"])
        // "[none]" is not listed: the first entry shown is Fridge.
        const list = findChild(sheet, "sectionSheetList")
        tryVerify(() => findChild(list, "removeSection_0") !== null)
        mouseClick(findChild(list, "removeSection_0"))
        compare(t.store.fridgeSections, ["[none]", "Freezer", "Pantry", "Cellar"])
        TestClock.runUntilIdle()
        saves.target = t.store
        compare(saves.count, 0, "nothing saved while the sheet is open")
        mouseClick(findChild(sheet, "sectionSheetSave"))
        TestClock.runUntilIdle()
        verify(saves.count > 0, "the store saved when the sheet went away")
        tryVerify(() => !sheet.visible)
        verify(!t.model.entry.showCategoriesSheet)
        compare(t.model.entry.selectedCategory, 1, "Freezer, found again by name after the save")
        compare(t.model.entry.sectionIdices, [0, 1, 2, 3])
    }

    function test_sectionSheetRefusesASemicolonWithAMessage() {
        const t = openHome([])
        mouseClick(findChild(t.home, "editSectionsButton"))
        const sheet = findChild(t.home, "sectionSheet")
        tryVerify(() => sheet.opened)
        const before = t.store.fridgeSections
        const message = findChild(sheet, "sectionSheetRefusal")
        verify(!message.visible)
        typeInto(findChild(sheet, "sectionSheetField"), "Fish;Meat")
        mouseClick(findChild(sheet, "sectionSheetAdd"))
        compare(t.store.fridgeSections, before, "nothing added")
        verify(message.visible)
        compare(message.text, Texts.tr("section_name_refused"))
        compare(findChild(sheet, "sectionSheetField").text, "Fish;Meat", "kept for correcting")
        keyClick(Qt.Key_Backspace)
        verify(!message.visible, "typing clears the message")
        sheet.close()
        tryVerify(() => !sheet.visible)
    }

    function test_suggestionsShowWhileTypingAndATapFillsTheField() {
        const t = openHome([])
        t.store.shoppingSuggestions = ["Tomatoes", "Potatoes", "tofu"]
        const field = findChild(t.home, "itemField")
        const list = findChild(t.home, "homeSuggestions")
        typeInto(field, "to")
        TestClock.runUntilIdle()
        compare(t.model.entry.filteredIngredients, ["Tomatoes", "tofu"])
        tryVerify(() => list.visible)
        waitForRendering(t.view)
        mouseClick(findChild(list, "suggestion_1"))
        compare(field.text, "tofu")
        verify(!list.visible, "hidden after a tap")
        verify(!t.model.entry.newIngredientFocused)
    }

    function test_scanFailureToastStaysTwoSeconds() {
        const t = openHome([])
        const toast = findChild(t.home, "homeBarcodeToast")
        verify(!toast.visible)
        t.model.scan.showBarcodeToast = true
        verify(toast.visible)
        TestClock.advance(1900)
        verify(t.model.scan.showBarcodeToast)
        TestClock.advance(100)
        verify(!t.model.scan.showBarcodeToast)
        verify(!toast.visible)
    }

    function test_scanButtonAsksForTheScanner() {
        const t = openHome([])
        mouseClick(findChild(t.home, "scanButton"))
        verify(t.model.scan.isShowingScanner)
        t.model.scan.isShowingScanner = false
    }
}
