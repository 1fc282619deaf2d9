import QtQuick
import Kestrova.Platform

// A borderless text button in the tint colour ("save", "+"), the same in light and dark.
//   TextButton { text: Texts.tr("save"); bold: true; onClicked: ... }
Text {
    id: button
    property bool bold: false
    property int size: 17
    signal clicked()

    color: tap.pressed ? Qt.darker(Theme.tint, 1.3) : Theme.tint
    font.pixelSize: size
    font.bold: bold
    padding: 6
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    MouseArea {
        id: tap
        anchors.fill: parent
        anchors.margins: -4
        onClicked: button.clicked()
    }
}
