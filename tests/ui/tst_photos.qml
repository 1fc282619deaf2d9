import QtQuick
import QtQuick.Controls
import QtTest
import Kestrova
import Kestrova.Shopping
import KestrovaTest

// The photo control of shopping rows: the menu, a stored photo's thumbnail decoded at thumbnail
// size, the full-screen view with its aspect kept, the trash button, the camera's capture view,
// and swipes that start on the control.
Item {
    id: window
    width: 390
    height: 844

    Rectangle {
        id: picture
        width: 400
        height: 300
        color: "#2e9e4f"
        Rectangle { x: 100; y: 75; width: 200; height: 150; color: "#ffcc00" }
    }

    TestCase {
        id: test
        name: "ShoppingPhotos"
        when: windowShown

        Component {
            id: contentComponent
            ContentView { width: 390; height: 844 }
        }

        property var view: null
        property var model: null
        property var store: null

        function settle() {
            TestClock.runUntilIdle()
            waitForRendering(view)
        }
        function control(index) {
            return findChild(findChild(view, "shoppingRow_" + (index || 0)), "photoControl")
        }
        function openList(rows) {
            view = createTemporaryObject(contentComponent, window)
            TestClock.runUntilIdle()
            store = Services.store
            model = view.model.shopping
            store.shoppingList = rows
            model.regroupShoppingItems()
            settle()
        }
        // Presses the middle of `item`, drags sideways by `distance` (negative: towards the
        // leading edge) in small steps, as a finger does, and lets go; the points are taken in
        // the row, which stays put while its face moves.
        function swipeFrom(item, row, distance) {
            const start = item.mapToItem(row, item.width / 2, item.height / 2)
            mousePress(row, start.x, start.y)
            for (let step = 1; step <= 12; ++step)
                mouseMove(row, start.x + distance * step / 12, start.y, 5, Qt.LeftButton)
            mouseRelease(row, start.x + distance, start.y)
        }

        function test_addShowFullScreenAndRemove() {
            const path = profileFolder + "/pick.png"
            const grabbed = grabImage(picture)
            grabbed.save(path)

            openList([["Milk", "", "", ""]])

            // No photo: the menu offers a picture (no camera here, so no camera entry).
            const menuButton = findChild(control(), "photoMenuButton")
            verify(menuButton.visible)
            verify(!findChild(control(), "photoThumbnail").visible)
            mouseClick(menuButton)
            const menu = findChild(control(), "photoMenu")
            tryCompare(menu, "opened", true)
            compare(findChild(control(), "addPictureEntry").text, "Choose Photo")
            verify(!PhotoCamera.available)
            const takePhoto = findChild(control(), "takePhotoEntry")
            verify(!takePhoto.visible)
            compare(takePhoto.height, 0)
            compare(takePhoto.text, "Take Photo")
            menu.close()

            model.photos.storePictureFile(control().itemId, "Milk", path)
            settle()
            const reference = store.shoppingList[0][4]
            verify(reference.startsWith("file:///") && reference.endsWith(".jpg"), reference)
            // The new photo is shown from its file, decoded to cover 60 × 60 pixels only.
            const thumbnail = findChild(control(), "thumbnailImage")
            tryVerify(() => {
                TestClock.runUntilIdle()
                return thumbnail.status === Image.Ready
            }, 5000)
            compare(thumbnail.implicitHeight, 60)
            compare(thumbnail.implicitWidth, Math.round(60 * grabbed.width / grabbed.height))
            verify(grabbed.height > 200, "the picture itself is much larger")
            verify(findChild(control(), "photoThumbnail").visible)
            verify(!menuButton.visible)

            // Full screen, aspect kept.
            mouseClick(findChild(control(), "photoThumbnail"))
            const full = findChild(control(), "fullScreenImage")
            tryCompare(findChild(control(), "fullScreenPhoto"), "opened", true)
            tryCompare(full, "status", Image.Ready, 5000)
            fuzzyCompare(full.paintedWidth / full.paintedHeight, grabbed.width / grabbed.height, 0.02)
            verify(full.paintedWidth <= full.width + 0.5 && full.paintedHeight <= full.height + 0.5)
            mouseClick(findChild(control(), "closeFullScreenPhoto"))
            tryCompare(findChild(control(), "fullScreenPhoto"), "visible", false)
            // Escape closes it too.
            mouseClick(findChild(control(), "photoThumbnail"))
            tryCompare(findChild(control(), "fullScreenPhoto"), "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(findChild(control(), "fullScreenPhoto"), "visible", false)

            // The trash button takes the photo off the row only.
            mouseClick(findChild(control(), "photoTrashButton"))
            settle()
            compare(store.shoppingList[0][4], "")
            tryCompare(findChild(control(), "photoMenuButton"), "visible", true)
        }

        function test_captureViewWithoutCameraAndItsPicture() {
            openList([["Milk", "", "", ""]])
            control().openCamera()
            const capture = control().captureView
            verify(capture !== null)
            tryCompare(capture, "opened", true)
            // No camera here: the placeholder stands where the viewfinder goes; no shutter.
            verify(findChild(capture.contentItem, "cameraPlaceholder").visible)
            verify(!findChild(capture.contentItem, "photoViewfinder").visible)
            verify(!findChild(capture.contentItem, "captureButton").enabled)
            waitForRendering(view)
            mouseClick(findChild(capture.contentItem, "cancelCapture"))
            tryCompare(capture, "visible", false)
            compare(store.shoppingList[0].length, 4, "cancel stores nothing")
            tryVerify(() => control().captureView === null)

            // The camera's picture goes into the row as a picked one does, and the view closes.
            control().openCamera()
            const again = control().captureView
            tryCompare(again, "opened", true)
            const path = profileFolder + "/taken.png"
            const taken = grabImage(picture)
            taken.save(path)
            PhotoCamera.capture(model.photos, control().itemId, "Milk")
            verify(TestCamera.takePicture(PhotoCamera, path))
            tryCompare(again, "visible", false)
            settle()
            const reference = store.shoppingList[0][4]
            verify(reference.startsWith("file:///") && reference.endsWith(".jpg"), reference)
            const thumbnail = findChild(control(), "thumbnailImage")
            tryVerify(() => {
                TestClock.runUntilIdle()
                return thumbnail.status === Image.Ready
            }, 5000)
            compare(thumbnail.implicitWidth, Math.round(60 * taken.width / taken.height))
        }

        function test_aSwipeThatStartsOnThePhotoControlSwipesTheRow() {
            const path = profileFolder + "/bread.png"
            grabImage(picture).save(path)
            openList([["Milk", "", "", ""], ["Bread", "", "", ""]])
            // A history already: no tip over the list after the check-off below.
            store.oldShoppingList = [["Salt", "", "", ""]]
            model.photos.storePictureFile(control(1).itemId, "Bread", path)
            settle()
            const thumbnail = findChild(control(1), "photoThumbnail")
            tryVerify(() => {
                TestClock.runUntilIdle()
                return thumbnail.visible
            }, 5000)
            waitForRendering(view)

            // A short swipe from the thumbnail opens the row's buttons; the photo stays closed.
            const breadRow = findChild(view, "shoppingRow_1")
            const breadControl = control(1)
            swipeFrom(thumbnail, breadRow, -150)
            tryCompare(breadRow, "offset", -breadRow.revealWidth)
            verify(!control(1).showFullScreenImage)
            verify(!thumbnail.pressed)
            // A tap on the face closes them again.
            mouseClick(breadRow, 40, breadRow.height / 2)
            tryCompare(breadRow, "offset", 0)
            compare(store.shoppingList.length, 2)

            // A full swipe from the menu button checks the row off; the menu stays closed.
            const milkRow = findChild(view, "shoppingRow_0")
            const menuButton = findChild(control(0), "photoMenuButton")
            swipeFrom(menuButton, milkRow, -milkRow.width * 0.8)
            settle()
            compare(store.shoppingList.map(row => row[0]), ["Bread"])
            compare(store.oldShoppingList[0][0], "Milk")
            verify(!findChild(control(0), "photoMenu").opened)

            // A tap on the control is still the control's.
            waitForRendering(view)
            mouseClick(findChild(breadControl, "photoThumbnail"))
            tryCompare(breadControl, "showFullScreenImage", true)
        }

        function test_anUpwardDragOnThePhotoControlScrollsTheList() {
            const rows = []
            for (let i = 0; i < 30; ++i)
                rows.push(["Item " + i, "", "", ""])
            openList(rows)
            const list = findChild(view, "internalShoppingList")
            const row = findChild(view, "shoppingRow_2")
            const start = findChild(control(2), "photoMenuButton")
            const point = start.mapToItem(list, start.width / 2, start.height / 2)
            mousePress(list, point.x, point.y)
            for (let step = 1; step <= 12; ++step)
                mouseMove(list, point.x, point.y - 20 * step, 5, Qt.LeftButton)
            mouseRelease(list, point.x, point.y - 240)
            verify(list.contentY > 100, "the list scrolled by " + list.contentY)
            compare(row.offset, 0)
            verify(!findChild(control(2), "photoMenu").opened)
        }
    }
}
