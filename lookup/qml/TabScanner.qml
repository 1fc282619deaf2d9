import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrova

// Barcode scanning for one tab: the scan flow over the tab's model, the scanner sheet while the
// model's `isShowingScanner` is true, and the guess question for a tab that has no action sheet
// of its own (the at-home tab). The shopping tab asks in the root view's action sheet: it sets
// `actionSheetHost` and hands the answer to `answerGuess`.
Item {
    id: scanning
    property QtObject tab: null
    property ContentViewModel actionSheetHost: null
    readonly property alias flow: flow

    function answerGuess(yes) { flow.answerGuess(yes) }

    BarcodeScanFlow {
        id: flow
        services: Services
        tab: scanning.tab
        actionSheetHost: scanning.actionSheetHost
    }

    BarcodeScanner {
        id: sheet
        anchors.fill: parent
        shown: scanning.tab !== null && scanning.tab.isShowingScanner
        onScanned: code => flow.handleScan(code)
        onFailed: description => flow.handleScanError(description)
        onCancelled: scanning.tab.isShowingScanner = false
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
        closePolicy: Popup.NoAutoClose
        readonly property bool wanted: scanning.actionSheetHost === null && scanning.tab !== null
                                       && scanning.tab.showProductGuess
        onWantedChanged: wanted ? open() : close()

        background: Rectangle { radius: 14; color: Theme.dark ? "#2c2c2e" : "#ffffff" }
        contentItem: ColumnLayout {
            spacing: 0
            Text {
                Layout.fillWidth: true
                Layout.margins: 14
                text: Services.tr("guess_check") + " " + (scanning.tab ? scanning.tab.productGuess : "")
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.secondaryText
                font.pixelSize: 14
            }
            Repeater {
                model: [{ key: "yes", yes: true }, { key: "no", yes: false }]
                delegate: Rectangle {
                    required property var modelData
                    objectName: "guess_" + modelData.key
                    Layout.fillWidth: true
                    Layout.preferredHeight: 54
                    color: "transparent"
                    Rectangle { width: parent.width; height: 1; color: Theme.separator }
                    Text {
                        anchors.centerIn: parent
                        text: Services.tr(modelData.key)
                        color: Theme.tint
                        font.pixelSize: 19
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: flow.answerGuess(modelData.yes)
                    }
                }
            }
        }
    }
}
