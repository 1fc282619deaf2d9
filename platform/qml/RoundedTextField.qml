import QtQuick
import QtQuick.Controls
import Kestrova.Platform

// A text field with a rounded border, in the colours of the theme (light and dark). Assistive
// technology reads its placeholder as its name unless the owner names it.
TextField {
    id: field
    Accessible.name: placeholderText
    font.pixelSize: Theme.textSize(17)
    color: Theme.text
    placeholderTextColor: Theme.secondaryText
    selectByMouse: true
    leftPadding: 8
    rightPadding: 8
    topPadding: 6
    bottomPadding: 6
    background: Rectangle {
        radius: 6
        color: Theme.surfaceRaised
        border.width: 1
        border.color: field.activeFocus ? Theme.tint : Theme.separator
    }
}
