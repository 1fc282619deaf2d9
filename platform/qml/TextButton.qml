import QtQuick
import Kestrova.Platform

// A borderless text button in the tint colour ("save", "+"), the same in light and dark. It is in
// the tab order (unless `focusable` is false), Enter and Space press it, and assistive technology
// reads `accessibleName` (its text unless given: "+" says what it adds).
//   TextButton { text: Texts.tr("save"); bold: true; onClicked: ... }
Text {
    id: button
    property bool bold: false
    property int size: 17
    property bool focusable: true
    property string accessibleName: text
    signal clicked()

    color: tap.pressed ? Qt.darker(Theme.tint, 1.3) : Theme.tint
    font.pixelSize: Theme.textSize(size)
    font.bold: bold
    padding: 6
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    activeFocusOnTab: focusable && visible && enabled
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.focusable: focusable
    Accessible.onPressAction: button.clicked()
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    Keys.onSpacePressed: button.clicked()
    FocusRing { inset: 0 }
    MouseArea {
        id: tap
        anchors.fill: parent
        anchors.margins: -4
        onClicked: button.clicked()
    }
}
