import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrova
import Kestrova.Platform
import Kestrova.Lists
import Kestrova.Shopping
import Kestrova.Home
import Kestrova.Lookup
import Kestrova.Account

// The shopping screen's action sheet, shown while the root view's `actionSheet` prompt is. What it
// asks (the guess question of a pending scanned code, the delete-account confirmation or the
// incoming connection request) is the prompt's choice. Any button closes it.
Popup {
    id: sheet
    objectName: "shoppingActionSheet"
    property AppController root
    readonly property ActionSheetPrompt prompt: root ? root.actionSheet : null

    parent: Overlay.overlay
    modal: true
    dim: true
    x: 8
    width: parent ? parent.width - 16 : 370
    y: parent ? parent.height - height - 16 : 0
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // Escape reaches the sheet while it is open.
    focus: true
    readonly property bool shown: prompt !== null && prompt.shown
    onShownChanged: shown ? open() : close()
    onClosed: if (shown) prompt.dismissed()

    background: Rectangle { radius: 14; color: Theme.dark ? "#2c2c2e" : "#ffffff" }

    contentItem: ColumnLayout {
        spacing: 0
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 14
            visible: sheet.prompt !== null && sheet.prompt.title !== ""
            text: sheet.prompt ? sheet.prompt.title : ""
            horizontalAlignment: Text.AlignHCenter
            color: Theme.secondaryText
            font.pixelSize: Theme.textSize(14)
            font.bold: true
        }
        Text {
            Layout.fillWidth: true
            Layout.margins: 14
            text: sheet.prompt ? sheet.prompt.message : ""
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.secondaryText
            font.pixelSize: Theme.textSize(14)
        }
        Repeater {
            model: [
                { key: "yes", yes: true, destructive: sheet.prompt && sheet.prompt.yesDestructive },
                { key: "no", yes: false, destructive: sheet.prompt && sheet.prompt.noDestructive }
            ]
            delegate: Rectangle {
                required property var modelData
                objectName: "actionSheet_" + modelData.key
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(54, answerText.implicitHeight + 20)
                color: "transparent"
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: answerText.text
                Accessible.focusable: true
                Accessible.onPressAction: sheet.prompt.answer(modelData.yes)
                Keys.onReturnPressed: sheet.prompt.answer(modelData.yes)
                Keys.onEnterPressed: sheet.prompt.answer(modelData.yes)
                Keys.onSpacePressed: sheet.prompt.answer(modelData.yes)
                FocusRing { inset: 2 }
                Rectangle { width: parent.width; height: 1; color: Theme.separator }
                Text {
                    id: answerText
                    anchors.centerIn: parent
                    text: Texts.tr(modelData.key)
                    color: modelData.destructive ? Theme.destructive : Theme.tint
                    font.pixelSize: Theme.textSize(19)
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: sheet.prompt.answer(modelData.yes)
                }
            }
        }
    }
}
