import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrova.Lookup
import Kestrova.Platform
import Kestrova.Lists

// Barcode scanning for one tab, over its scan state: the scanner sheet while `isShowingScanner`
// is true, reporting what it reads back to the scan state (where the tab's scan flow takes it
// up), and the guess question for a tab that asks it here (the at-home tab; the shopping tab asks
// in the root view's action sheet).
Item {
    id: scanning
    property ScanState scan: null
    property bool asksGuessQuestion: true

    BarcodeScanner {
        id: sheet
        anchors.fill: parent
        shown: scanning.scan !== null && scanning.scan.isShowingScanner
        onScanned: code => scanning.scan.reportCode(code)
        onFailed: description => scanning.scan.reportFailure(description)
        onCancelled: scanning.scan.isShowingScanner = false
    }

    Popup {
        id: question
        objectName: "guessQuestion"
        parent: Overlay.overlay
        modal: true
        dim: true
        x: 8
        width: parent ? parent.width - 16 : 370
        y: parent ? parent.height - height - 16 : 0
        padding: 0
        // It waits for an answer; the keyboard reaches its buttons with Tab.
        closePolicy: Popup.NoAutoClose
        focus: true
        readonly property bool wanted: scanning.asksGuessQuestion && scanning.scan !== null
                                       && scanning.scan.showProductGuess
        onWantedChanged: wanted ? open() : close()

        background: Rectangle { radius: 14; color: Theme.dark ? "#2c2c2e" : "#ffffff" }
        contentItem: ColumnLayout {
            spacing: 0
            Text {
                Layout.fillWidth: true
                Layout.margins: 14
                text: Texts.tr("guess_check") + " " + (scanning.scan ? scanning.scan.productGuess : "")
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.secondaryText
                font.pixelSize: Theme.textSize(14)
            }
            Repeater {
                model: [{ key: "yes", yes: true }, { key: "no", yes: false }]
                delegate: Rectangle {
                    required property var modelData
                    objectName: "guess_" + modelData.key
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.max(54, answerText.implicitHeight + 20)
                    color: "transparent"
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: answerText.text
                    Accessible.focusable: true
                    Accessible.onPressAction: scanning.scan.answerGuess(modelData.yes)
                    Keys.onReturnPressed: scanning.scan.answerGuess(modelData.yes)
                    Keys.onEnterPressed: scanning.scan.answerGuess(modelData.yes)
                    Keys.onSpacePressed: scanning.scan.answerGuess(modelData.yes)
                    FocusRing { inset: 2 }
                    Rectangle { width: parent.width; height: 1; color: Theme.separator }
                    Text {
                        id: answerText
                        anchors.centerIn: parent
                        text: Texts.tr(modelData.key)
                        color: Theme.tint
                        font.pixelSize: Theme.textSize(19)
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: scanning.scan.answerGuess(modelData.yes)
                    }
                }
            }
        }
    }
}
