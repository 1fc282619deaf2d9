import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrova.Platform
import Kestrova.Lists

// The insert bar of a list tab (shopping and at home) over the tab's entry row and scan state,
// two rows:
//   1. the scan button, the caption "category", the section picker (while the entry row offers
//      sections) and a pencil button that opens the section sheet;
//   2. the store field (while `storeFieldVisible`), the item field, the quantity field and "+".
//
//   InsertBar { entry: tab.entry; scan: tab.scan; storeFieldVisible: tab.showStore }
//
// The item field's editing state goes into `entry.newIngredientFocused`, and setting that field
// from outside focuses or unfocuses the item field. After "+" the item field keeps the focus, so
// that the next item can be typed at once. When a scanned code is unknown, the item field takes
// the focus and a line under it says that typing the name adds the product and teaches the app
// (while the code is pending). On narrow windows the labels elide and the fields shrink.
Column {
    id: bar
    property EntryRow entry
    property ScanState scan
    property bool storeFieldVisible: false
    // The tab's suggestion list, which the item field's arrow keys and Enter drive.
    property SuggestionList suggestionList: null

    // On narrow windows the first row keeps the picker readable: first the caption "category"
    // goes (the picker says it to assistive technology), then the scan button's label (the
    // symbol stays). What fits is measured, so every language gets its own limits.
    readonly property real pickerRoom: 130
    readonly property bool roomForScanLabel:
        width >= 30 + scanLabel.implicitWidth + 8 + pickerRoom + 8 + 30 + 16
    readonly property bool roomForCaption:
        roomForScanLabel && width >= 30 + scanLabel.implicitWidth + 8 + caption.implicitWidth
                                     + 8 + pickerRoom + 8 + 30 + 24

    function shown() {
        entry.insertBarShown()
        scan.scanButtonShown()
    }
    spacing: 6
    Component.onCompleted: shown()
    onVisibleChanged: if (visible) shown()

    RowLayout {
        width: bar.width
        spacing: 8
        // The scan button: its symbol and, where there is room, its label; one stop of the tab
        // order.
        Item {
            objectName: "scanButton"
            Layout.margins: 4
            Layout.minimumWidth: 24
            Layout.preferredWidth: scanRow.implicitWidth
            implicitHeight: scanRow.implicitHeight
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: bar.scan.barCodeScanText
            Accessible.focusable: true
            Accessible.onPressAction: bar.scan.scanButtonPressed()
            Keys.onReturnPressed: bar.scan.scanButtonPressed()
            Keys.onEnterPressed: bar.scan.scanButtonPressed()
            Keys.onSpacePressed: bar.scan.scanButtonPressed()
            FocusRing {}
            RowLayout {
                id: scanRow
                anchors.fill: parent
                spacing: 2
                Icon {
                    name: "barcode.viewfinder"; color: Theme.tint; size: 20
                }
                TextButton {
                    id: scanLabel
                    visible: bar.roomForScanLabel
                    focusable: false
                    Accessible.ignored: true
                    Layout.minimumWidth: 0
                    Layout.preferredWidth: implicitWidth
                    text: bar.scan.barCodeScanText
                    size: 15
                    padding: 2
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                }
            }
            MouseArea {
                anchors.fill: parent
                anchors.margins: -8
                onClicked: bar.scan.scanButtonPressed()
            }
        }
        Text {
            id: caption
            visible: bar.roomForCaption
            Layout.margins: 4
            Layout.minimumWidth: 0
            Layout.preferredWidth: implicitWidth
            text: Texts.tr("category")
            color: Theme.secondaryText
            font.pixelSize: Theme.textSize(15)
            elide: Text.ElideRight
        }
        SectionPickerBox {
            objectName: "sectionPicker"
            Layout.margins: 4
            Layout.fillWidth: true
            Layout.minimumWidth: 96
            Layout.preferredWidth: 110
            visible: indices.length > 0
            names: bar.entry.sections
            indices: bar.entry.sectionIdices
            selected: bar.entry.selectedCategory
            onChosen: index => bar.entry.selectedCategory = index
        }
        Item { Layout.fillWidth: true; visible: bar.entry.sectionIdices.length === 0 }
        IconButton {
            objectName: "editSectionsButton"
            Layout.margins: 4
            accessibleName: Texts.tr("edit_sections")
            name: "pencil"
            onClicked: bar.entry.openSectionSheet()
        }
    }

    RowLayout {
        width: bar.width
        spacing: 6
        RoundedTextField {
            objectName: "storeField"
            visible: bar.storeFieldVisible
            Layout.preferredWidth: 150
            Layout.maximumWidth: 150
            Layout.minimumWidth: 80
            Layout.fillWidth: true
            Layout.rightMargin: 4
            font.pixelSize: Theme.textSize(20)
            placeholderText: Texts.tr("store")
            text: bar.storeFieldVisible ? bar.entry.newStore : ""
            onTextEdited: bar.entry.newStore = text
        }
        RoundedTextField {
            id: itemField
            objectName: "itemField"
            Layout.preferredWidth: 150
            Layout.maximumWidth: bar.storeFieldVisible ? 150 : 100000
            Layout.minimumWidth: 80
            Layout.fillWidth: true
            font.pixelSize: Theme.textSize(20)
            placeholderText: Texts.tr("item")
            text: bar.entry.newIngredient
            onTextEdited: bar.entry.newIngredient = text
            // Enter adds, as "+" does: the suggestion highlighted with the arrow keys, else what
            // was typed. The field keeps the focus for the next item.
            onAccepted: {
                const suggestion = bar.suggestionList ? bar.suggestionList.currentSuggestion() : ""
                if (suggestion !== "")
                    bar.entry.newIngredient = suggestion
                bar.entry.addPressed()
            }
            Keys.onDownPressed: event => {
                if (bar.suggestionList && bar.suggestionList.visible)
                    bar.suggestionList.step(1)
                else
                    event.accepted = false
            }
            Keys.onUpPressed: event => {
                if (bar.suggestionList && bar.suggestionList.visible)
                    bar.suggestionList.step(-1)
                else
                    event.accepted = false
            }
            onActiveFocusChanged: {
                if (bar.entry.newIngredientFocused !== activeFocus)
                    bar.entry.newIngredientFocused = activeFocus
            }
        }
        RoundedTextField {
            objectName: "quantityField"
            // Wide enough for its placeholder at the system's font size, but never wider than a
            // third of the bar: the item field comes first.
            Layout.preferredWidth: Math.min(Theme.textSize(70), bar.width * 0.3)
            Layout.minimumWidth: 56
            font.pixelSize: Theme.textSize(12)
            placeholderText: Texts.tr("quantity")
            text: bar.entry.newQuantity
            onTextEdited: bar.entry.newQuantity = text
            onAccepted: bar.entry.addPressed()
        }
        TextButton {
            objectName: "addButton"
            accessibleName: Texts.tr("add_item")
            text: "+"
            size: 28
            topPadding: 5
            bottomPadding: 5
            onClicked: bar.entry.addPressed()
        }
    }

    // A scanned code that nobody knows is waiting for its name.
    Text {
        objectName: "unknownCodeHint"
        width: bar.width
        visible: bar.scan.barcode !== "" && !bar.scan.showProductGuess
        leftPadding: 4
        rightPadding: 4
        text: Texts.tr("unknown_code_hint")
        wrapMode: Text.Wrap
        color: Theme.secondaryText
        font.pixelSize: Theme.textSize(14)
    }

    Connections {
        target: bar.scan
        function onShowBarcodeToastChanged() {
            if (bar.scan.showBarcodeToast && bar.visible)
                bar.entry.newIngredientFocused = true
        }
    }

    Connections {
        target: bar.entry
        function onNewIngredientFocusedChanged() {
            if (bar.entry.newIngredientFocused && !itemField.activeFocus)
                itemField.forceActiveFocus()
            else if (!bar.entry.newIngredientFocused && itemField.activeFocus)
                itemField.focus = false
        }
    }

    SectionSheet {
        objectName: "sectionSheet"
        model: bar.entry.sectionSheet
        shown: bar.entry.showCategoriesSheet
        onDismissed: bar.entry.showCategoriesSheet = false
    }
}
