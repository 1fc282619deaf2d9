import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrova
import Kestrova.Platform

// A text to take elsewhere, with a "copy" button that puts it on the clipboard and then says what
// it copied: the share text on the desktop, which has no share sheet, and an address that nothing
// on the device could open. A mail address ("mailto:to?subject=…") is shown and copied as the
// address on one line and the subject on the next, decoded, as a person would type them.
Popup {
    id: dialog
    property string title
    property string shareText
    property string copiedText: ""
    readonly property string shownText: readable(shareText)

    function readable(text) {
        if (!text.startsWith("mailto:"))
            return text
        const rest = text.substring(7)
        const query = rest.indexOf("?")
        const decode = part => {
            try {
                return decodeURIComponent(part.replace(/\+/g, " "))
            } catch (e) {
                return part
            }
        }
        const to = decode(query < 0 ? rest : rest.substring(0, query))
        let subject = ""
        if (query >= 0) {
            for (const field of rest.substring(query + 1).split("&")) {
                if (field.startsWith("subject="))
                    subject = decode(field.substring(8))
            }
        }
        return subject !== "" ? to + "\n" + subject : to
    }

    function show(text) {
        shareText = text
        copiedText = ""
        open()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 340, 400)
    modal: true
    focus: true
    padding: 20
    background: Rectangle {
        radius: 14
        color: Theme.surfaceRaised
        border.color: Theme.separator
    }

    contentItem: ColumnLayout {
        spacing: 14
        Text {
            Layout.fillWidth: true
            text: dialog.title
            wrapMode: Text.Wrap
            font.pixelSize: Theme.textSize(18)
            font.bold: true
            color: Theme.text
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: shareLabel.implicitHeight + 20
            radius: 8
            color: Theme.background
            Text {
                id: shareLabel
                objectName: "dialogText"
                anchors.fill: parent
                anchors.margins: 10
                text: dialog.shownText
                color: Theme.text
                font.pixelSize: Theme.textSize(15)
                wrapMode: Text.WrapAnywhere
                textFormat: Text.PlainText
            }
        }
        Text {
            objectName: "copiedConfirmation"
            Layout.fillWidth: true
            visible: dialog.copiedText !== ""
            text: Texts.tr("copied") + "\n" + dialog.copiedText
            color: Theme.accent
            font.pixelSize: Theme.textSize(14)
            wrapMode: Text.WrapAnywhere
            textFormat: Text.PlainText
        }
        RowLayout {
            Layout.fillWidth: true
            TextButton {
                objectName: "closeButton"
                text: Texts.tr("close")
                onClicked: dialog.close()
            }
            Item { Layout.fillWidth: true }
            TextButton {
                objectName: "copyButton"
                text: Texts.tr("copy")
                bold: true
                onClicked: {
                    if (AppActions.copyText(dialog.shownText))
                        dialog.copiedText = dialog.shownText
                }
            }
        }
    }
}
