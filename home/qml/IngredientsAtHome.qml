import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrova

// What is at home: over the background image, a header with the title and the column captions,
// then one outline around the items grouped by at-home section (swipe actions delete, to the
// shopping list and edit), the suggestions and the insert bar (scan button, section picker with
// its pencil, entry row). The item editor and the section sheet open over it. State and
// operations live in `model` (IngredientsAtHomeModel).
Item {
    id: screen
    objectName: "ingredientsAtHome"
    property ContentViewModel root
    property MealPlan store
    readonly property alias model: homeModel

    IngredientsAtHomeModel {
        id: homeModel
        objectName: "homeModel"
        store: screen.store
        services: Services
    }

    // Entering the screen regroups and brings the section picker up to date.
    Component.onCompleted: if (visible) homeModel.screenShown()
    onVisibleChanged: if (visible) homeModel.screenShown()

    // kestrova --scene home-edit / home-sections: the editor on the first item or the section
    // sheet, opened once the lists are loaded (for screenshots).
    Connections {
        target: screen.root
        function onDownloadCompletedChanged() {
            if (typeof startScene === "undefined" || !screen.root.downloadCompleted)
                return
            const rows = screen.store.fridgeList
            if (startScene === "home-edit" && rows.length > 0)
                homeModel.editFridgeItem(rows[0][0], rows[0].length > 1 ? rows[0][1] : "")
            else if (startScene === "home-sections")
                homeModel.openSectionSheet()
        }
    }

    Image {
        anchors.fill: parent
        source: Theme.dark ? "qrc:/qt/qml/Kestrova/bg2_dark.svg" : "qrc:/qt/qml/Kestrova/bg2.svg"
        fillMode: Image.Stretch
        sourceSize: Qt.size(width, height)
    }

    readonly property color panelColor: Theme.dark ? Qt.rgba(0.11, 0.11, 0.12, 0.88)
                                                   : Qt.rgba(1, 1, 1, 0.85)
    readonly property color outlineColor: Theme.dark ? "#ffffff" : "#000000"
    readonly property color captionColor: "#af52de"

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12

        // Title and column captions.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 20
            radius: 15
            color: screen.panelColor
            border.width: 1
            border.color: screen.outlineColor
            ColumnLayout {
                id: header
                x: 12
                y: 10
                width: parent.width - 24
                spacing: 6
                Text {
                    objectName: "homeTitle"
                    text: Services.tr("ingredients_at_home")
                    color: Theme.text
                    font.pixelSize: 28
                    font.bold: true
                }
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        text: Services.tr("item")
                        color: screen.captionColor
                        font.pixelSize: 15
                        font.bold: true
                    }
                    Item { Layout.fillWidth: true }
                    Text {
                        text: Services.tr("quantity")
                        color: screen.captionColor
                        font.pixelSize: 15
                        font.bold: true
                    }
                }
            }
        }

        // The list area: the grouped items, the suggestions and the insert bar.
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 15
            color: screen.panelColor
            border.width: 1
            border.color: screen.outlineColor

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 4
                spacing: 4

                FridgeGroupList {
                    objectName: "fridgeGroups"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    groups: homeModel.fridgeList
                    onDeleteRequested: (name, quantity) => homeModel.deleteFridgeItem(name, quantity)
                    onMoveRequested: (name, quantity) => homeModel.moveFridgeItemToShoppingList(name, quantity)
                    onEditRequested: (name, quantity) => homeModel.editFridgeItem(name, quantity)
                }

                SuggestionList {
                    objectName: "homeSuggestions"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 200
                    visible: homeModel.newIngredientFocused && homeModel.filteredIngredients.length > 0
                    suggestions: homeModel.filteredIngredients
                    onPicked: text => homeModel.chooseSuggestion(text)
                }

                InsertBar {
                    objectName: "homeInsertBar"
                    Layout.fillWidth: true
                    Layout.margins: 4
                    model: homeModel
                    sections: screen.store ? screen.store.fridgeSections : []
                    onScanRequested: homeModel.scanButtonPressed()
                    onEditSectionsRequested: homeModel.openSectionSheet()
                    onAddRequested: homeModel.addFridgeItem()
                }
            }
        }
    }

    FridgeEdit {
        objectName: "fridgeEdit"
        store: screen.store
        index: homeModel.editIndex
        sections: homeModel.editorSections
        nrOfSections: homeModel.editorSections.length
        shown: homeModel.showEditPopover
        onDismissed: homeModel.showEditPopover = false
    }

    FridgeSectionSheet {
        objectName: "fridgeSectionSheet"
        store: screen.store
        shown: homeModel.showCategoriesSheet
        onDismissed: homeModel.showCategoriesSheet = false
    }

    // A scanned code that no source knows.
    Toast {
        objectName: "homeBarcodeToast"
        messageKey: "something_went_wrong"
        shown: homeModel.showBarcodeToast
        onDismissed: homeModel.showBarcodeToast = false
    }
}
