import QtQuick
import Kestrova
import Kestrova.Platform
import Kestrova.Lists
import Kestrova.Shopping
import Kestrova.Home
import Kestrova.Lookup
import Kestrova.Account

// One entry of the bottom tab bar: an icon above its label.
Item {
    id: item
    property bool selected: false
    property string label
    property string symbol
    property url image
    signal tapped()

    Column {
        anchors.centerIn: parent
        spacing: 2
        Item {
            width: 30; height: 28
            anchors.horizontalCenter: parent.horizontalCenter
            Image {
                anchors.centerIn: parent
                visible: item.image.toString() !== ""
                source: item.image
                sourceSize: Qt.size(28, 28)
            }
            Icon {
                anchors.centerIn: parent
                visible: item.image.toString() === ""
                name: item.symbol
                size: 26
                color: item.selected ? Theme.tint : Theme.secondaryText
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: item.label
            font.pixelSize: 11
            color: item.selected ? Theme.tint : Theme.secondaryText
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: item.tapped()
    }
}
