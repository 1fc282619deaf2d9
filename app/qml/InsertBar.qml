import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrova

// The insert bar of a list (shopping and at home), two rows:
//   1. the scan button, the caption "category", the section picker (while `model.sectionIdices`
//      is not empty) and a pencil button that asks for the section sheet;
//   2. the store field (while `storeFieldVisible`), the item field, the quantity field and "+".
//
//   InsertBar {
//       model: shoppingModel                  // see the fields below
//       sections: store.shoppingSections      // the names the picker offers
//       storeFieldVisible: shoppingModel.showStore
//       onAppeared: shoppingModel.insertBarShown()
//       onScanRequested: ...                  // the scanner
//       onEditSectionsRequested: shoppingModel.openSectionSheet()
//       onAddRequested: shoppingModel.addShoppingItem()
//   }
//
// `model` is read and written by these property names: `barCodeScanText`, `newIngredient`,
// `newQuantity`, `newStore` (read and written only while `storeFieldVisible`, so a model
// without a store field need not have it), `selectedCategory`, `sectionIdices`,
// `newIngredientFocused`. The item field's editing state goes into `newIngredientFocused`, and
// setting that field from outside focuses or unfocuses the item field. After "+" the item field
// keeps the focus, so that the next item can be typed at once.
Column {
    id: bar
    property var model
    property var sections: []
    property bool storeFieldVisible: false
    signal appeared()
    signal scanRequested()
    signal editSectionsRequested()
    signal addRequested()

    spacing: 6
    Component.onCompleted: appeared()
    onVisibleChanged: if (visible) appeared()

    RowLayout {
        width: bar.width
        spacing: 8
        Row {
            objectName: "scanButton"
            Layout.margins: 4
            spacing: 2
            Icon { name: "barcode.viewfinder"; color: Theme.tint; size: 20; anchors.verticalCenter: parent.verticalCenter }
            TextButton {
                anchors.verticalCenter: parent.verticalCenter
                text: bar.model ? bar.model.barCodeScanText : ""
                size: 15
                padding: 2
                onClicked: bar.scanRequested()
            }
        }
        Text {
            Layout.margins: 4
            text: Services.tr("category")
            color: Theme.secondaryText
            font.pixelSize: 15
        }
        SectionPickerBox {
            objectName: "sectionPicker"
            Layout.margins: 4
            Layout.fillWidth: true
            Layout.minimumWidth: 96
            visible: indices.length > 0
            names: bar.sections
            indices: bar.model ? bar.model.sectionIdices : []
            selected: bar.model ? bar.model.selectedCategory : 0
            onChosen: index => bar.model.selectedCategory = index
        }
        Item { Layout.fillWidth: true; visible: !bar.model || bar.model.sectionIdices.length === 0 }
        Icon {
            objectName: "editSectionsButton"
            Layout.margins: 4
            name: "pencil"
            color: Theme.tint
            MouseArea {
                anchors.fill: parent
                anchors.margins: -8
                onClicked: bar.editSectionsRequested()
            }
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
            font.pixelSize: 20
            placeholderText: Services.tr("store")
            text: bar.model && bar.storeFieldVisible ? bar.model.newStore : ""
            onTextEdited: bar.model.newStore = text
        }
        RoundedTextField {
            id: itemField
            objectName: "itemField"
            Layout.preferredWidth: 150
            Layout.maximumWidth: bar.storeFieldVisible ? 150 : 100000
            Layout.minimumWidth: 80
            Layout.fillWidth: true
            font.pixelSize: 20
            placeholderText: Services.tr("item")
            text: bar.model ? bar.model.newIngredient : ""
            onTextEdited: bar.model.newIngredient = text
            onActiveFocusChanged: {
                if (bar.model && bar.model.newIngredientFocused !== activeFocus)
                    bar.model.newIngredientFocused = activeFocus
            }
        }
        RoundedTextField {
            objectName: "quantityField"
            Layout.preferredWidth: 70
            Layout.minimumWidth: 56
            font.pixelSize: 12
            placeholderText: Services.tr("quantity")
            text: bar.model ? bar.model.newQuantity : ""
            onTextEdited: bar.model.newQuantity = text
        }
        TextButton {
            objectName: "addButton"
            text: "+"
            size: 28
            topPadding: 5
            bottomPadding: 5
            onClicked: {
                bar.addRequested()
                bar.model.newIngredientFocused = true
            }
        }
    }

    Connections {
        target: bar.model
        ignoreUnknownSignals: true
        function onNewIngredientFocusedChanged() {
            if (bar.model.newIngredientFocused && !itemField.activeFocus)
                itemField.forceActiveFocus()
            else if (!bar.model.newIngredientFocused && itemField.activeFocus)
                itemField.focus = false
        }
    }
}
