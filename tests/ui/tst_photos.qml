import QtQuick
import QtQuick.Controls
import QtTest
import Kestrova
import Kestrova.Shopping
import KestrovaTest

// The photo control of shopping rows: the menu, a stored photo's thumbnail decoded at thumbnail
// size, the full-screen view with its aspect kept, and the trash button.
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
        function control() {
            return findChild(findChild(view, "shoppingRow_0"), "photoControl")
        }

        function test_addShowFullScreenAndRemove() {
            const path = profileFolder + "/pick.png"
            const grabbed = grabImage(picture)
            grabbed.save(path)

            view = createTemporaryObject(contentComponent, window)
            TestClock.runUntilIdle()
            store = Services.store
            model = view.model.shopping
            store.shoppingList = [["Milk", "", "", ""]]
            model.regroupShoppingItems()
            settle()

            // No photo: the menu offers a picture (no camera here, so no camera entry).
            const menuButton = findChild(control(), "photoMenuButton")
            verify(menuButton.visible)
            verify(!findChild(control(), "photoThumbnail").visible)
            mouseClick(menuButton)
            const menu = findChild(control(), "photoMenu")
            tryCompare(menu, "opened", true)
            compare(findChild(control(), "addPictureEntry").text, "Choose Photo")
            menu.close()

            model.photos.storePictureFile(["Milk", ""], "", "Milk", path)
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
    }
}
