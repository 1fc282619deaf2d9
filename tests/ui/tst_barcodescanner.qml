import QtQuick
import QtQuick.Controls
import QtTest
import Kestrova
import KestrovaTest

// The scanner sheet and the scan flow over a tab model: a picture of a known product is read
// and the product added; closing the sheet; the at-home guess question.
Item {
    id: window
    width: 390
    height: 844

    // The fields and the add operation both tab models share.
    Component {
        id: tabComponent
        QtObject {
            property bool isShowingScanner: false
            property string barcode: ""
            property string newIngredient: ""
            property string newQuantity: ""
            property string productGuess: ""
            property bool showProductGuess: false
            property bool showBarcodeToast: false
            property var rows: []
            signal barcodeGuessTyped(string code, string name)
            function addFridgeItem() {
                if (newIngredient === "")
                    return
                rows = rows.concat([[newIngredient, newQuantity]])
                newIngredient = ""
                newQuantity = ""
            }
        }
    }

    Component {
        id: scannerComponent
        TabScanner { anchors.fill: parent }
    }

    function findChild(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findChild(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    TestCase {
        id: testCase
        name: "BarcodeScanner"
        when: windowShown

        function test_aPictureOfAKnownProductAddsIt() {
            const tab = createTemporaryObject(tabComponent, window)
            const scanning = createTemporaryObject(scannerComponent, window, { tab: tab })
            const sheet = findChild(scanning, "barcodeScanner")
            verify(!sheet.visible)
            tab.isShowingScanner = true
            verify(sheet.visible)
            const openButton = findChild(sheet, "openPictureButton")
            // Without a camera (as here, offscreen) the sheet offers a picture instead.
            verify(openButton.visible)

            sheet.readPicture(Qt.resolvedUrl("../lookup/pictures/ean8-24050418.png"))
            compare(tab.isShowingScanner, false)
            compare(tab.barcode, "24050418")
            // The product is added from the main queue.
            compare(tab.rows.length, 0)
            TestClock.runUntilIdle()
            compare(tab.rows.length, 1)
            compare(tab.rows[0][0], "Esparragos cortos blancos")
            compare(tab.rows[0][1], "")
            compare(tab.barcode, "")
            verify(!tab.showBarcodeToast)
        }

        function test_closingTheSheetScansNothing() {
            const tab = createTemporaryObject(tabComponent, window)
            const scanning = createTemporaryObject(scannerComponent, window, { tab: tab })
            tab.isShowingScanner = true
            const close = findChild(scanning, "closeScannerButton")
            mouseClick(close)
            compare(tab.isShowingScanner, false)
            TestClock.runUntilIdle()
            compare(tab.rows.length, 0)
        }

        function test_aPictureWithoutACodeClosesTheSheetQuietly() {
            const tab = createTemporaryObject(tabComponent, window)
            const scanning = createTemporaryObject(scannerComponent, window, { tab: tab })
            const sheet = findChild(scanning, "barcodeScanner")
            tab.isShowingScanner = true
            ignoreWarning(new RegExp("^Scanning failed: "))
            sheet.readPicture(Qt.resolvedUrl("tst_barcodescanner.qml"))
            compare(tab.isShowingScanner, false)
            TestClock.runUntilIdle()
            compare(tab.rows.length, 0)
            verify(!tab.showBarcodeToast)
        }

        function test_theAtHomeGuessQuestion() {
            const tab = createTemporaryObject(tabComponent, window)
            const scanning = createTemporaryObject(scannerComponent, window, { tab: tab })
            tab.barcode = "4000000000006"
            tab.productGuess = "Green tea"
            tab.showProductGuess = true
            tryVerify(() => findChild(Overlay.overlay, "guess_no") !== null)
            const no = findChild(Overlay.overlay, "guess_no")
            verify(no !== null)
            mouseClick(no)
            compare(tab.showProductGuess, false)
            // The code stays pending for the name typed next.
            compare(tab.barcode, "4000000000006")
            compare(tab.rows.length, 0)
        }
    }
}
