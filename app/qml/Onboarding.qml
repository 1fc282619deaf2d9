import QtQuick
import Kestrova.Platform
import Kestrova.Lists
import Kestrova.Shopping
import Kestrova.Home
import Kestrova.Lookup
import Kestrova.Account
import QtQuick.Controls
import Kestrova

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
            source: Theme.image("shopping_active")
            sourceSize: Qt.size(96, 96)
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Texts.tr("app_name")
            font.pixelSize: 32
            font.bold: true
            color: Theme.text
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: Texts.tr("onboarding")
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
                text: Texts.tr("next")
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
