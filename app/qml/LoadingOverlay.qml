import QtQuick
import Kestrova
import QtQuick.Controls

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
            text: Services.tr("loading")
            font.pixelSize: 22
            font.bold: true
            color: Theme.text
        }
    }
    MouseArea { anchors.fill: parent }
}
