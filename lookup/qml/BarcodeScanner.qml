import QtQuick
import QtQuick.Dialogs
import QtQuick.Layouts
import QtMultimedia
import Kestrova.Lookup
import Kestrova.Platform
import Kestrova.Lists

// The barcode scanner sheet: the camera picture, read as it comes, for EAN-8, EAN-13, UPC-E,
// Code 39, Code 93, Code 128, PDF417 and Aztec. Where there is no camera it offers to open a
// picture of the barcode instead. It reports one code (`scanned`) or an error (`failed`).
Rectangle {
    id: scanner
    objectName: "barcodeScanner"
    property bool shown: false
    signal scanned(string code)
    signal failed(string description)
    signal cancelled()

    visible: shown
    color: "#000000"
    z: 90

    // Taps do not reach the screen under the sheet.
    MouseArea { anchors.fill: parent }

    // The sheet takes the focus while it is up; Escape closes it as its close button does.
    onShownChanged: if (shown) forceActiveFocus()
    Keys.onEscapePressed: scanner.cancelled()

    BarcodeReader {
        id: reader
        objectName: "barcodeReader"
        active: scanner.shown
        videoSink: camera.item ? camera.item.videoSink : null
        onCodeRead: (code, format) => scanner.scanned(code)
        onReadFailed: description => scanner.failed(description)
    }

    Loader {
        id: camera
        anchors.fill: parent
        active: scanner.shown && reader.cameraAvailable
        sourceComponent: Item {
            readonly property alias videoSink: output.videoSink
            CaptureSession {
                camera: Camera {
                    active: true
                    onErrorOccurred: (error, errorString) => scanner.failed(errorString)
                }
                videoOutput: output
            }
            VideoOutput {
                id: output
                anchors.fill: parent
                fillMode: VideoOutput.PreserveAspectCrop
            }
        }
    }

    // The frame the code should be held in.
    Rectangle {
        visible: camera.active
        anchors.centerIn: parent
        width: parent.width * 0.8
        height: width * 0.5
        color: "transparent"
        radius: 12
        border.color: "#ffffff"
        border.width: 3
    }

    ColumnLayout {
        visible: !reader.cameraAvailable
        anchors.centerIn: parent
        width: parent.width - 64
        spacing: 20
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "barcode.viewfinder"
            size: 96
            color: "#ffffff"
        }
        Text {
            Layout.fillWidth: true
            text: Texts.tr("no_camera")
            color: "#ffffff"
            font.pixelSize: Theme.textSize(17)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        Rectangle {
            objectName: "openPictureButton"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: pictureLabel.implicitWidth + 48
            implicitHeight: Math.max(50, pictureLabel.implicitHeight + 20)
            radius: 12
            color: Theme.tint
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: pictureLabel.text
            Accessible.focusable: true
            Accessible.onPressAction: scanner.openPictureDialog()
            Keys.onReturnPressed: scanner.openPictureDialog()
            Keys.onEnterPressed: scanner.openPictureDialog()
            Keys.onSpacePressed: scanner.openPictureDialog()
            FocusRing { border.color: "#ffffff" }
            Text {
                id: pictureLabel
                anchors.centerIn: parent
                text: Texts.tr("open_picture")
                color: "#ffffff"
                font.pixelSize: Theme.textSize(17)
                font.bold: true
            }
            MouseArea {
                anchors.fill: parent
                onClicked: scanner.openPictureDialog()
            }
        }
    }

    Text {
        visible: camera.active
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 48
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 64
        text: Texts.tr("scanner_aim")
        color: "#ffffff"
        font.pixelSize: Theme.textSize(17)
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }

    // Closing the sheet without a code.
    Rectangle {
        objectName: "closeScannerButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 16
        width: 40
        height: 40
        radius: 20
        color: Qt.rgba(1, 1, 1, 0.2)
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: Texts.tr("close")
        Accessible.focusable: true
        Accessible.onPressAction: scanner.cancelled()
        Keys.onReturnPressed: scanner.cancelled()
        Keys.onEnterPressed: scanner.cancelled()
        Keys.onSpacePressed: scanner.cancelled()
        FocusRing { border.color: "#ffffff" }
        Icon {
            anchors.centerIn: parent
            name: "xmark"
            color: "#ffffff"
        }
        MouseArea {
            anchors.fill: parent
            onClicked: scanner.cancelled()
        }
    }

    FileDialog {
        id: pictureDialog
        objectName: "pictureDialog"
        nameFilters: ["Pictures (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"]
        onAccepted: reader.readPicture(selectedFile)
    }

    // The picture dialog opens in the Pictures folder each time, not where it was left.
    function openPictureDialog() {
        pictureDialog.currentFolder = reader.picturesFolder()
        pictureDialog.open()
    }

    // The scanner view's reading of a picture, for the picture button and for tests.
    function readPicture(url) { reader.readPicture(url) }
}
