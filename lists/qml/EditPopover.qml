import QtQuick
import QtQuick.Controls
import Kestrova.Platform
import Kestrova.Lists

// The frame of an item editor (shopping and at home): a popover with a "save" button on top and
// the editor's fields below (CaptionedField, SectionPickerBox, ...). It opens while `shown` is
// true; `opened` is the moment to load the row, `saveClicked` the "save" button; closing it any
// other way discards the edits. `dismissed` tells the owner it went away. When it opens,
// `firstField` takes the focus; Enter in a CaptionedField saves (the owner connects its
// `accepted` to `saveClicked`).
//
//   EditPopover {
//       shown: model.showEditPopover
//       onOpened: editor.load()
//       onSaveClicked: editor.save()
//       onDismissed: model.showEditPopover = false
//       CaptionedField { ... }
//   }
Popup {
    id: popover
    property bool shown: false
    property Item firstField: null
    // The list the editor was opened from: when it had the keyboard then, it gets it back on
    // closing (its current row follows the edited item).
    property Item returnFocusTo: null
    property bool returnFocus: false
    default property alias fields: fieldColumn.data
    signal saveClicked()
    signal dismissed()

    parent: Overlay.overlay
    modal: true
    dim: true
    width: parent ? Math.min(parent.width - 40, 360) : 350
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round(parent.height * 0.12) : 80
    padding: 18
    // Escape reaches the popover only while it has the focus.
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onShownChanged: shown ? open() : close()
    onAboutToShow: {
        let item = parent && parent.Window.window ? parent.Window.window.activeFocusItem : null
        while (item && item !== returnFocusTo)
            item = item.parent
        returnFocus = returnFocusTo !== null && item === returnFocusTo
    }
    onOpened: if (firstField) firstField.forceActiveFocus()
    onClosed: {
        if (returnFocus && returnFocusTo)
            returnFocusTo.forceActiveFocus()
        returnFocus = false
        popover.dismissed()
    }

    background: Rectangle {
        radius: 14
        color: Theme.dark ? "#2c2c2e" : "#ffffff"
        border.width: 1
        border.color: Theme.separator
    }

    contentItem: Column {
        spacing: 12
        TextButton {
            objectName: "editSave"
            anchors.horizontalCenter: parent.horizontalCenter
            text: Texts.tr("save")
            bold: true
            onClicked: popover.saveClicked()
        }
        Column {
            id: fieldColumn
            width: parent.width
            spacing: 12
        }
    }
}
