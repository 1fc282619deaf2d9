import QtQuick
import Kestrova

// The editor of one at-home item: "save", then name, quantity and a section among the fixed
// sections it is given. It loads the row when it opens; closing it without "save" discards the
// edits.
EditPopover {
    id: popover
    property alias store: editor.store
    property alias index: editor.index
    property alias sections: editor.sections
    property alias nrOfSections: editor.nrOfSections
    readonly property alias model: editor

    FridgeEditModel {
        id: editor
        onCloseRequested: popover.close()
    }

    onOpened: editor.loadFridgeEdit()
    onSaveClicked: editor.saveFridgeEdit()

    CaptionedField {
        objectName: "fridgeEditItem"
        caption: Services.tr("item")
        text: editor.item
        onEdited: text => editor.item = text
    }
    CaptionedField {
        objectName: "fridgeEditQuantity"
        caption: Services.tr("quantity")
        text: editor.quantity
        onEdited: text => editor.quantity = text
    }
    Column {
        width: parent.width
        spacing: 4
        Text {
            text: Services.tr("category")
            color: Theme.text
            font.pixelSize: 22
            font.bold: true
        }
        SectionPickerBox {
            objectName: "fridgeEditSection"
            width: parent.width
            names: editor.offeredSections
            indices: [...Array(editor.offeredSections.length).keys()]
            selected: editor.selectedCategory
            onChosen: index => editor.selectedCategory = index
        }
    }
}
