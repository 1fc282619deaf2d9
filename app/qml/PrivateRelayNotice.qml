import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrova
import Kestrova.Platform

// The notice for a user whose e-mail is a private relay address: title, message and "ok", which
// only closes it. Shown while `shown` is true; closing reports `dismissed`.
Popup {
    id: notice
    property bool shown: false
    signal dismissed()

    visible: shown
    onClosed: if (shown) dismissed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 64 : 300, 320)
    modal: true
    focus: true
    padding: 0
    background: Rectangle {
        radius: 14
        color: Theme.surfaceRaised
        border.color: Theme.separator
    }

    contentItem: ColumnLayout {
        spacing: 0
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 18
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: Texts.tr("anonymous_login")
            font.pixelSize: Theme.textSize(17)
            font.bold: true
            color: Theme.text
        }
        Text {
            Layout.fillWidth: true
            Layout.margins: 16
            Layout.topMargin: 6
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: Texts.tr("anonymous_login_message")
            font.pixelSize: Theme.textSize(13)
            color: Theme.text
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }
        TextButton {
            objectName: "privateRelayOkButton"
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            text: Texts.tr("ok")
            bold: true
            onClicked: notice.close()
        }
    }
}
