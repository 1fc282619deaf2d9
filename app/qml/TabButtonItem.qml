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

    activeFocusOnTab: true
    Accessible.role: Accessible.PageTab
    Accessible.name: label
    Accessible.focusable: true
    Accessible.selectable: true
    Accessible.selected: selected
    Accessible.onPressAction: item.tapped()
    Keys.onReturnPressed: item.tapped()
    Keys.onEnterPressed: item.tapped()
    Keys.onSpacePressed: item.tapped()
    FocusRing { inset: 4 }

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
                Accessible.ignored: true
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
            font.pixelSize: Theme.textSize(11)
            color: item.selected ? Theme.tint : Theme.secondaryText
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: item.tapped()
    }
}
