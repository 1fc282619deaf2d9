import QtQuick
import QtQuick.Controls
import QtTest
import Kestrova
import Kestrova.Platform
import Kestrova.Lists
import Kestrova.Shopping
import Kestrova.Home
import Kestrova.Lookup
import Kestrova.Account
import KestrovaTest

// The scanner sheet over the at-home tab of a real root view: a picture of a known product is
// read and the product added; closing the sheet; a picture without a code; the at-home guess
// question.
Item {
    id: window
    width: 390
    height: 844

    Component {
        id: contentComponent
        ContentView { width: 390; height: 844 }
    }

    TestCase {
        id: testCase
        name: "BarcodeScanner"
        when: windowShown

        // The root view on the at-home tab with nothing at home; its scan state and scanner.
        function openHome() {
            const view = createTemporaryObject(contentComponent, window)
            TestClock.runUntilIdle()
            view.model.showTab(1)
            Services.store.fridgeList = []
            const scanning = findChild(view, "homeScanning")
            return { view: view, scan: view.model.home.scan,
                     sheet: findChild(scanning, "barcodeScanner") }
        }

        function test_aPictureOfAKnownProductAddsIt() {
            const t = openHome()
            verify(!t.sheet.visible)
            t.scan.isShowingScanner = true
            verify(t.sheet.visible)
            // Without a camera (as here, offscreen) the sheet offers a picture instead.
            verify(findChild(t.sheet, "openPictureButton").visible)

            t.sheet.readPicture(Qt.resolvedUrl("../lookup/pictures/ean8-24050418.png"))
            compare(t.scan.isShowingScanner, false)
            compare(t.scan.barcode, "24050418")
            // The product is added from the main queue.
            compare(Services.store.fridgeList.length, 0)
            TestClock.runUntilIdle()
            compare(Services.store.fridgeList, [["Esparragos cortos blancos", ""]])
            compare(t.scan.barcode, "")
            verify(!t.scan.showBarcodeToast)
        }

        // The picture dialog opens in the Pictures folder (or home), not where the program runs.
        function test_thePictureDialogOpensInThePicturesFolder() {
            const t = openHome()
            t.scan.isShowingScanner = true
            const dialog = findChild(t.sheet, "pictureDialog")
            dialog.currentFolder = Qt.resolvedUrl(".")
            mouseClick(findChild(t.sheet, "openPictureButton"))
            tryCompare(dialog, "visible", true)
            compare(String(dialog.currentFolder),
                    String(findChild(t.sheet, "barcodeReader").picturesFolder()))
            dialog.reject()
            t.scan.isShowingScanner = false
        }

        function test_closingTheSheetScansNothing() {
            const t = openHome()
            t.scan.isShowingScanner = true
            waitForRendering(t.view)
            mouseClick(findChild(t.sheet, "closeScannerButton"))
            compare(t.scan.isShowingScanner, false)
            TestClock.runUntilIdle()
            compare(Services.store.fridgeList.length, 0)
        }

        function test_aPictureWithoutACodeClosesTheSheetQuietly() {
            const t = openHome()
            t.scan.isShowingScanner = true
            ignoreWarning(new RegExp("^Scanning failed: "))
            t.sheet.readPicture(Qt.resolvedUrl("tst_barcodescanner.qml"))
            compare(t.scan.isShowingScanner, false)
            TestClock.runUntilIdle()
            compare(Services.store.fridgeList.length, 0)
            verify(!t.scan.showBarcodeToast)
        }

        function test_theAtHomeGuessQuestion() {
            const t = openHome()
            t.scan.barcode = "4000000000006"
            t.scan.productGuess = "Green tea"
            t.scan.showProductGuess = true
            tryVerify(() => findChild(Overlay.overlay, "guess_no") !== null)
            const no = findChild(Overlay.overlay, "guess_no")
            waitForRendering(t.view)
            mouseClick(no)
            TestClock.runUntilIdle()
            compare(t.scan.showProductGuess, false)
            // The code stays pending for the name typed next.
            compare(t.scan.barcode, "4000000000006")
            compare(Services.store.fridgeList.length, 0)
        }
    }
}
