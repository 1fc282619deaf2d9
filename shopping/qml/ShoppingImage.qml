import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Kestrova.Shopping
import Kestrova.Platform

// The photo control at the end of a shopping row. Without a photo: a quiet grey symbol (tinted
// while pointed at or in focus) with a menu to take a photo (where the device has a camera) or
// to add a picture from the pictures folder. With one: its 30 × 30 thumbnail (decoded at that
// size, off the UI thread), which opens the photo full screen, and a button that takes the photo
// off the row. A row that refers to a photo finds it on this phone or downloads it each time it is
// shown; until then it shows nothing.
Item {
    id: control
    property ShoppingPhotos photos
    // The id of the row's item and its bare name.
    property string itemId
    property string product
    property string imageUrl
    property string takePhoto: Texts.tr("u_take_photo_u").replace(/<\/?u>/g, "")
    property string addPicture: Texts.tr("add_image").replace(/<\/?u>/g, "")
    // The local file the photo is shown from; empty while there is none.
    property string localPath
    // The full-screen view is open.
    property bool showFullScreenImage: false
    // Whether its buttons are in the tab order (a list puts only its current row's there).
    property bool inTabOrder: true
    // The camera's capture view while it is open, else null.
    readonly property var captureView: captureLoader.item

    implicitWidth: imageUrl === "" ? 32 : 66
    implicitHeight: 32

    function load() {
        localPath = ""
        if (photos && imageUrl !== "")
            photos.showPhoto(itemId, imageUrl)
    }
    // "take photo": the camera's capture view.
    function openCamera() {
        captureLoader.active = true
    }
    function thumbnailSource(path, _) {
        return path === "" ? "" : "image://shoppingphoto/" + encodeURIComponent(path)
    }

    Component.onCompleted: load()
    onImageUrlChanged: load()
    onPhotosChanged: load()

    Connections {
        target: control.photos
        function onPhotoShown(reference, path) {
            if (reference === control.imageUrl)
                control.localPath = path
        }
    }

    // An entry of the photo menu: its symbol and text in the app's colours.
    component PhotoMenuEntry: MenuItem {
        id: entry
        implicitHeight: Math.max(44, Theme.textSize(17) + 20)
        implicitWidth: entryRow.implicitWidth + 24
        contentItem: Row {
            id: entryRow
            spacing: 10
            leftPadding: 8
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: entry.icon.name
                color: Theme.tint
                size: 22
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: entry.text
                color: Theme.text
                font.pixelSize: Theme.textSize(17)
            }
        }
        background: Rectangle {
            radius: 8
            color: entry.highlighted ? Theme.separator : "transparent"
        }
    }

    // No photo: the menu.
    AbstractButton {
        id: menuButton
        objectName: "photoMenuButton"
        visible: control.imageUrl === ""
        anchors.centerIn: parent
        width: 32
        height: 32
        Accessible.name: control.addPicture
        focusPolicy: control.inTabOrder ? Qt.StrongFocus : Qt.NoFocus
        FocusRing { visible: parent.visualFocus }
        hoverEnabled: true
        // Quiet until used, so that a list without photos does not look busy.
        contentItem: Icon {
            name: "photo"
            color: menuButton.hovered || menuButton.visualFocus || menuButton.pressed
                   ? Theme.tint : Theme.secondaryText
            opacity: menuButton.hovered || menuButton.visualFocus || menuButton.pressed ? 1 : 0.55
            size: 22
        }
        onClicked: photoMenu.open()

        Menu {
            id: photoMenu
            objectName: "photoMenu"
            y: menuButton.height
            // Opens leftwards from the row's end, in the app's colours, wide enough for its
            // entries.
            x: menuButton.width - width
            padding: 6
            width: Math.min(300, Math.max(220, Theme.textSize(17) * 14))
            background: Rectangle {
                radius: 12
                color: Theme.surfaceRaised
                border.width: 1
                border.color: Theme.separator
            }
            // Only where the device has a camera.
            PhotoMenuEntry {
                objectName: "takePhotoEntry"
                visible: PhotoCamera.available
                height: visible ? implicitHeight : 0
                text: control.takePhoto
                icon.name: "camera"
                onTriggered: control.openCamera()
            }
            PhotoMenuEntry {
                objectName: "addPictureEntry"
                text: control.addPicture
                icon.name: "photo"
                onTriggered: {
                    // Each opening starts in the pictures folder, at its top.
                    pictureDialog.currentFolder = control.photos.picturesFolder()
                    pictureDialog.open()
                }
            }
        }
    }

    // The capture view exists only while it is open: one camera view, not one per row.
    Loader {
        id: captureLoader
        active: false
        sourceComponent: PhotoCaptureView {
            photos: control.photos
            itemId: control.itemId
            product: control.product
            Component.onCompleted: open()
            onClosed: Qt.callLater(() => { captureLoader.active = false })
        }
    }

    FileDialog {
        id: pictureDialog
        objectName: "photoPictureDialog"
        nameFilters: ["Pictures (*.jpg *.jpeg *.png *.heic *.webp *.bmp *.gif)"]
        onAccepted: control.photos.storePictureFile(control.itemId, control.product,
                                                    selectedFile.toString())
    }

    // A photo: the thumbnail and the trash button.
    Row {
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        spacing: 4
        visible: control.localPath !== ""

        AbstractButton {
            objectName: "photoThumbnail"
            width: 30
            height: 30
            Accessible.name: control.product
            focusPolicy: control.inTabOrder ? Qt.StrongFocus : Qt.NoFocus
            FocusRing { visible: parent.visualFocus }
            onClicked: control.showFullScreenImage = true
            contentItem: Image {
                objectName: "thumbnailImage"
                clip: true
                asynchronous: true
                fillMode: Image.PreserveAspectCrop
                // Twice the points, for sharp thumbnails on dense screens.
                sourceSize: Qt.size(60, 60)
                source: control.thumbnailSource(control.localPath)
            }
        }
        AbstractButton {
            objectName: "photoTrashButton"
            width: 30
            height: 30
            padding: 3
            Accessible.name: Texts.tr("remove_photo")
            focusPolicy: control.inTabOrder ? Qt.StrongFocus : Qt.NoFocus
            FocusRing { visible: parent.visualFocus }
            contentItem: Icon { name: "trash.circle"; color: Theme.destructive; size: 24 }
            onClicked: control.photos.removeShoppingPhoto(control.itemId)
        }
    }

    // The photo full screen, resizable with the window, its aspect kept.
    Popup {
        id: fullScreen
        objectName: "fullScreenPhoto"
        parent: Overlay.overlay
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        modal: true
        // Escape closes it while it has the focus.
        focus: true
        padding: 0
        visible: control.showFullScreenImage
        onClosed: control.showFullScreenImage = false
        background: Rectangle { color: Theme.background }

        Image {
            objectName: "fullScreenImage"
            anchors.fill: parent
            anchors.margins: 8
            asynchronous: true
            fillMode: Image.PreserveAspectFit
            // Decoded at the screen's size: sharp, without holding the whole photo.
            sourceSize: Qt.size(Math.max(1, width * Screen.devicePixelRatio),
                                Math.max(1, height * Screen.devicePixelRatio))
            source: fullScreen.visible ? control.thumbnailSource(control.localPath) : ""
        }
        AbstractButton {
            objectName: "closeFullScreenPhoto"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 16
            width: 40
            height: 40
            Accessible.name: Texts.tr("close")
            contentItem: Icon { name: "xmark.circle.fill"; color: Theme.secondaryText; size: 32 }
            onClicked: control.showFullScreenImage = false
        }
        // A tap anywhere else closes it too.
        MouseArea {
            anchors.fill: parent
            z: -1
            onClicked: control.showFullScreenImage = false
        }
    }
}
