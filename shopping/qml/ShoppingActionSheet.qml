import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrova

// The shopping screen's action sheet, shown while the root view's `showActionSheet` is true. Its
// content is chosen when it opens: the guess question of a pending scanned code, else the
// delete-account confirmation, else the incoming connection request. Any button closes it.
Popup {
    id: sheet
    objectName: "shoppingActionSheet"
    property ContentViewModel root
    property ShoppingListModel shopping
    // "guess", "delete" or "connection", fixed when the sheet opens.
    property string content: ""
    signal guessAnswered(bool accepted)
    signal connectionAnswered(bool approved)

    parent: Overlay.overlay
    modal: true
    dim: true
    x: 8
    width: parent ? parent.width - 16 : 370
    y: parent ? parent.height - height - 16 : 0
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    readonly property bool shown: root !== null && root.showActionSheet
    onShownChanged: shown ? open() : close()

    onAboutToShow: content = shopping.showProductGuess ? "guess"
                            : root.confirmDelete ? "delete" : "connection"
    onClosed: if (root) root.showActionSheet = false

    readonly property string title: content === "guess" ? ""
                                   : content === "delete" ? Services.tr("delete_account")
                                   : Services.tr("connection_requested")
    readonly property string message: content === "guess"
                                      ? Services.tr("guess_check") + " " + shopping.productGuess
                                      : content === "delete" ? Services.tr("delete_confirm")
                                      : (root ? root.connectionRequestEMail : "") + " " + Services.tr("do_you_approve")

    function answer(yes) {
        if (content === "guess") {
            shopping.showProductGuess = false
            sheet.guessAnswered(yes)
        } else if (content === "delete") {
            root.confirmDelete = false
            if (yes)
                root.deleteAccount(false)
        } else {
            sheet.connectionAnswered(yes)
        }
        close()
    }

    background: Rectangle { radius: 14; color: Theme.dark ? "#2c2c2e" : "#ffffff" }

    contentItem: ColumnLayout {
        spacing: 0
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 14
            visible: sheet.title !== ""
            text: sheet.title
            horizontalAlignment: Text.AlignHCenter
            color: Theme.secondaryText
            font.pixelSize: 14
            font.bold: true
        }
        Text {
            Layout.fillWidth: true
            Layout.margins: 14
            text: sheet.message
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.secondaryText
            font.pixelSize: 14
        }
        Repeater {
            model: [
                { key: "yes", yes: true, destructive: sheet.content === "delete" },
                { key: "no", yes: false, destructive: sheet.content === "connection" }
            ]
            delegate: Rectangle {
                required property var modelData
                objectName: "actionSheet_" + modelData.key
                Layout.fillWidth: true
                Layout.preferredHeight: 54
                color: "transparent"
                Rectangle { width: parent.width; height: 1; color: Theme.separator }
                Text {
                    anchors.centerIn: parent
                    text: Services.tr(modelData.key)
                    color: modelData.destructive ? Theme.destructive : Theme.tint
                    font.pixelSize: 19
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: sheet.answer(modelData.yes)
                }
            }
        }
    }
}
