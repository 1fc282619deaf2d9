import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrova
import Kestrova.Platform

// A notice with a title, a message and "ok", which only closes it (and has the focus, so Enter
// closes it too): by default the one for a user whose e-mail is a private relay address. Shown
// while `shown` is true; closing reports `dismissed`.
Popup {
    id: notice
    property bool shown: false
    property string titleKey: "anonymous_login"
    property string messageKey: "anonymous_login_message"
    signal dismissed()

    visible: shown
    onClosed: if (shown) dismissed()
    onOpened: okButton.forceActiveFocus()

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
            text: Texts.tr(notice.titleKey)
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
            text: Texts.tr(notice.messageKey)
            font.pixelSize: Theme.textSize(13)
            color: Theme.text
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }
        TextButton {
            id: okButton
            objectName: "privateRelayOkButton"
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            text: Texts.tr("ok")
            bold: true
            onClicked: notice.close()
        }
    }
}
