import QtQuick
import Kestrova.Shopping
import Kestrova.Platform
import Kestrova.Lists

// The item editor as a popover: name, quantity, store (while the store switch is on) and one of
// the default sections. "save" writes the row; closing it otherwise discards the edits.
EditPopover {
    id: popover
    objectName: "shoppingEdit"
    property ShoppingEditModel editor

    shown: editor.shown
    onOpened: editor.load()
    firstField: firstInput.input
    onSaveClicked: editor.save()
    onDismissed: editor.shown = false

    CaptionedField {
        id: firstInput
        objectName: "editItemField"
        onAccepted: popover.saveClicked()
        caption: Texts.tr("item")
        text: popover.editor.item
        onEdited: text => popover.editor.item = text
    }
    CaptionedField {
        objectName: "editQuantityField"
        onAccepted: popover.saveClicked()
        caption: Texts.tr("quantity")
        placeholder: ""
        text: popover.editor.quantity
        onEdited: text => popover.editor.quantity = text
    }
    CaptionedField {
        objectName: "editStoreField"
        onAccepted: popover.saveClicked()
        visible: popover.editor.showStore
        caption: Texts.tr("store")
        placeholder: ""
        text: popover.editor.store
        onEdited: text => popover.editor.store = text
    }
    Column {
        width: parent.width
        spacing: 4
        Text {
            text: Texts.tr("category")
            color: Theme.text
            font.pixelSize: Theme.textSize(22)
            font.bold: true
        }
        SectionPickerBox {
            objectName: "editSectionPicker"
            width: parent.width
            names: popover.editor.sections
            indices: [...Array(popover.editor.sections.length).keys()]
            selected: popover.editor.selectedCategory
            onChosen: index => popover.editor.selectedCategory = index
        }
    }
}
