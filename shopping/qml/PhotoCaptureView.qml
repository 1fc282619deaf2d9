import QtQuick
import QtQuick.Controls
import QtMultimedia
import Kestrova.Shopping
import Kestrova.Platform

// The camera, full screen, for a shopping row's photo: the viewfinder, a shutter button and
// "Cancel". The picture taken is stored like a picked picture (PhotoCamera) and the view closes.
// While the camera cannot be opened it says so in place of the viewfinder.
//
//   PhotoCaptureView { photos: ...; itemId: ...; product: ... }
//   ... captureView.open()
Popup {
    id: view
    objectName: "photoCaptureView"
    property ShoppingPhotos photos
    property string itemId
    property string product

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    // Escape reaches it while it has the focus.
    focus: true
    background: Rectangle { color: "#000000" }

    onOpened: {
        PhotoCamera.videoOutput = viewfinder
        PhotoCamera.start()
    }
    onClosed: PhotoCamera.stop()

    Connections {
        target: PhotoCamera
        enabled: view.opened
        function onCaptured() { view.close() }
    }

    VideoOutput {
        id: viewfinder
        objectName: "photoViewfinder"
        anchors.fill: parent
        anchors.bottomMargin: controls.height
        visible: PhotoCamera.active
        fillMode: VideoOutput.PreserveAspectFit
    }

    // No picture from the camera (yet): a calm placeholder where the viewfinder goes.
    Column {
        objectName: "cameraPlaceholder"
        visible: !PhotoCamera.active
        anchors.centerIn: viewfinder
        width: parent.width - 64
        spacing: 16
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "camera"
            size: 88
            color: "#8e8e93"
        }
        Text {
            width: parent.width
            text: Texts.tr("camera_unavailable")
            color: "#ffffff"
            font.pixelSize: Theme.textSize(17)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        Text {
            width: parent.width
            visible: text !== ""
            text: PhotoCamera.errorString
            color: "#8e8e93"
            font.pixelSize: Theme.textSize(13)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }

    // The bar under the viewfinder: "Cancel" at the leading side, the shutter in the middle.
    Item {
        id: controls
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 128

        Text {
            objectName: "cancelCapture"
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            text: Texts.tr("cancel")
            color: "#ffffff"
            font.pixelSize: Theme.textSize(17)
            padding: 8
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.onPressAction: view.close()
            Accessible.focusable: true
            activeFocusOnTab: true
            Keys.onReturnPressed: view.close()
            Keys.onEnterPressed: view.close()
            Keys.onSpacePressed: view.close()
            FocusRing { border.color: "#ffffff" }
            MouseArea { anchors.fill: parent; onClicked: view.close() }
        }

        AbstractButton {
            id: shutter
            objectName: "captureButton"
            anchors.centerIn: parent
            width: 72
            height: 72
            enabled: PhotoCamera.readyForCapture
            Accessible.name: Texts.tr("u_take_photo_u").replace(/<\/?u>/g, "")
            onClicked: PhotoCamera.capture(view.photos, view.itemId, view.product)
            background: Rectangle {
                radius: width / 2
                color: "transparent"
                border.color: "#ffffff"
                border.width: 4
                opacity: shutter.enabled ? 1 : 0.4
                Rectangle {
                    anchors.centerIn: parent
                    width: parent.width - 14
                    height: width
                    radius: width / 2
                    color: shutter.pressed ? "#c7c7cc" : "#ffffff"
                }
            }
        }
    }
}
