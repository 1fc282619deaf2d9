import QtQuick
import Kestrova.Home
import Kestrova.Platform
import Kestrova.Lists

// The editor of one at-home item: "save", then name, quantity and a section among the sections
// the at-home list has. It loads the row when it opens; closing it without "save" discards the
// edits.
EditPopover {
    id: popover
    property FridgeEditModel editor

    shown: editor.shown
    onOpened: editor.load()
    firstField: firstInput.input
    onSaveClicked: editor.save()
    onDismissed: editor.shown = false

    CaptionedField {
        id: firstInput
        objectName: "fridgeEditItem"
        onAccepted: popover.saveClicked()
        caption: Texts.tr("item")
        text: popover.editor.item
        onEdited: text => popover.editor.item = text
    }
    CaptionedField {
        objectName: "fridgeEditQuantity"
        onAccepted: popover.saveClicked()
        caption: Texts.tr("quantity")
        text: popover.editor.quantity
        onEdited: text => popover.editor.quantity = text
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
            objectName: "fridgeEditSection"
            width: parent.width
            names: popover.editor.sections
            indices: [...Array(popover.editor.sections.length).keys()]
            selected: popover.editor.selectedCategory
            onChosen: index => popover.editor.selectedCategory = index
        }
    }
}
