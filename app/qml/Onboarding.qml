import QtQuick
import Kestrova
import QtQuick.Controls

// The first-launch welcome (the full pager comes later); ends by calling `finished`.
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
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: Services.tr("onboarding")
            font.pixelSize: 17
            color: Theme.secondaryText
        }
        Rectangle {
            objectName: "startButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 200
            height: 50
            radius: 25
            color: Theme.tint
            Text {
                anchors.centerIn: parent
                text: Services.tr("next")
                color: "white"
                font.pixelSize: 17
                font.bold: true
            }
            MouseArea {
                anchors.fill: parent
                onClicked: onboarding.finished()
            }
        }
    }
}
