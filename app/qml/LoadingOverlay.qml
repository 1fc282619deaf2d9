import QtQuick
import Kestrova.Platform
import Kestrova.Lists
import Kestrova.Shopping
import Kestrova.Home
import Kestrova.Lookup
import Kestrova.Account
import QtQuick.Controls
import Kestrova

// Shown while the store reads or writes its files.
Rectangle {
    color: Qt.rgba(0, 0, 0, Theme.dark ? 0.35 : 0.08)
    z: 50
    Column {
        anchors.centerIn: parent
        spacing: 10
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Texts.tr("loading")
            font.pixelSize: Theme.textSize(22)
            font.bold: true
            color: Theme.text
        }
    }
    MouseArea { anchors.fill: parent }
}
