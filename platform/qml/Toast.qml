import QtQuick
import Kestrova.Platform

// A short message by localization key (or as text in `message`), shown for two seconds in the
// centre; a tap dismisses it.
Rectangle {
    id: toast
    property string messageKey
    property string message
    property bool error: true
    property bool shown: false
    signal dismissed()

    visible: shown
    anchors.centerIn: parent
    width: Math.min(parent.width - 80, Math.max(180, label.implicitWidth + 48))
    height: column.implicitHeight + 32
    radius: 14
    color: Theme.dark ? "#2c2c2e" : "#f9f9f9"
    border.color: Theme.separator
    z: 100
    Accessible.role: Accessible.AlertMessage
    Accessible.name: label.text

    // Two seconds on the app's clock; a toast shown again meanwhile gets its full two seconds.
    readonly property int duration: 2000
    property int showing: 0
    onShownChanged: {
        if (!shown)
            return
        const current = ++showing
        ViewClock.after(duration, toast, () => {
            if (toast.shown && toast.showing === current)
                toast.dismissed()
        })
    }
    Column {
        id: column
        anchors.centerIn: parent
        spacing: 8
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: toast.error ? "xmark.circle.fill" : "checkmark.circle"
            color: toast.error ? Theme.destructive : Theme.accent
            size: 40
        }
        Text {
            id: label
            anchors.horizontalCenter: parent.horizontalCenter
            text: toast.message !== "" ? toast.message : Texts.tr(toast.messageKey)
            color: Theme.text
            font.pixelSize: Theme.textSize(16)
            font.bold: true
            width: Math.min(implicitWidth, toast.parent ? toast.parent.width - 120 : implicitWidth)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: toast.dismissed()
    }
}
