import QtQuick
import Kestrova
import QtQuick.Controls

// The first-launch welcome; ends by calling `finished`.
Rectangle {
    id: onboarding
    signal finished()
    color: Theme.background

    Column {
        anchors.centerIn: parent
        width: parent.width - 64
        spacing: 24
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/qt/qml/Kestrova/shopping_active.svg"
            sourceSize: Qt.size(96, 96)
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Services.tr("app_name")
            font.pixelSize: 32
            font.bold: true
            color: Theme.text
        }
        Button {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Services.tr("continue")
            onClicked: onboarding.finished()
        }
    }
}
