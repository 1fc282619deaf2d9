import QtQuick
import QtQuick.Controls
import Kestrova.Platform

// A caption in the title font, bold, above a text field with a rounded border: one field of an
// edit popover (shopping and at home). `text` follows the owner's value; edits come back
// through `edited`; Enter in the field emits `accepted`.
//
//   CaptionedField { caption: Texts.tr("item"); text: editor.item; onEdited: t => editor.item = t }
Column {
    id: field
    property string caption
    property string text
    property string placeholder: caption
    property alias input: input
    signal edited(string text)
    signal accepted()

    width: parent ? parent.width : 300
    spacing: 4
    Text {
        text: field.caption
        color: Theme.text
        font.pixelSize: Theme.textSize(22)
        font.bold: true
    }
    RoundedTextField {
        id: input
        width: field.width
        text: field.text
        placeholderText: field.placeholder
        Accessible.name: field.caption
        onTextEdited: field.edited(text)
        onAccepted: field.accepted()
    }
}
