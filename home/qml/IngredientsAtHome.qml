import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrova.Home
import Kestrova.Platform
import Kestrova.Lists

// What is at home: over the background image, a header with the title and the column captions,
// then one outline around the items grouped by at-home section (swipe actions delete, to the
// shopping list and edit), the suggestions and the insert bar (scan button, section picker with
// its pencil and section sheet, entry row). The item editor opens over it. State and operations
// live in `model`.
Item {
    id: screen
    objectName: "ingredientsAtHome"
    property IngredientsAtHomeModel model

    Image {
        anchors.fill: parent
        source: Theme.image(Theme.dark ? "bg2_dark" : "bg2")
        Accessible.ignored: true
        fillMode: Image.Stretch
        sourceSize: Qt.size(width, height)
    }

    readonly property color panelColor: Theme.dark ? Qt.rgba(0.11, 0.11, 0.12, 0.88)
                                                   : Qt.rgba(1, 1, 1, 0.85)
    readonly property color outlineColor: Theme.dark ? "#ffffff" : "#000000"
    readonly property color captionColor: "#af52de"

    // On wide windows a centred column of a comfortable width.
    ColumnLayout {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.margins: 12
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 24, 640)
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
                    text: Texts.tr("ingredients_at_home")
                    color: Theme.text
                    font.pixelSize: Theme.textSize(28)
                    font.bold: true
                }
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        text: Texts.tr("item")
                        color: screen.captionColor
                        font.pixelSize: Theme.textSize(15)
                        font.bold: true
                    }
                    Item { Layout.fillWidth: true }
                    Text {
                        text: Texts.tr("quantity")
                        color: screen.captionColor
                        font.pixelSize: Theme.textSize(15)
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
                    id: fridgeGroups
                    objectName: "fridgeGroups"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    rows: screen.model.fridgeList
                    onDeleteRequested: itemId => screen.model.deleteFridgeItem(itemId)
                    onMoveRequested: itemId => screen.model.moveFridgeItemToShoppingList(itemId)
                    onEditRequested: itemId => screen.model.editFridgeItem(itemId)
                }

                SuggestionList {
                    id: homeSuggestions
                    objectName: "homeSuggestions"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 200
                    visible: screen.model.entry.newIngredientFocused
                             && screen.model.entry.filteredIngredients.length > 0
                    suggestions: screen.model.entry.filteredIngredients
                    onPicked: text => screen.model.entry.chooseSuggestion(text)
                }

                InsertBar {
                    objectName: "homeInsertBar"
                    Layout.fillWidth: true
                    Layout.margins: 4
                    entry: screen.model.entry
                    scan: screen.model.scan
                    suggestionList: homeSuggestions
                }
            }
        }
    }

    FridgeEdit {
        objectName: "fridgeEdit"
        editor: screen.model.editor
        returnFocusTo: fridgeGroups
    }

    // A scanned code that no source knows.
    Toast {
        objectName: "homeBarcodeToast"
        // Nobody knows the scanned code: the hint under the item field says what to do.
        messageKey: "code_unknown"
        error: false
        shown: screen.model.scan.showBarcodeToast
        onDismissed: screen.model.scan.showBarcodeToast = false
    }

    // What a scan did instead of adding (the product is on the list already).
    Toast {
        objectName: "homeNoticeToast"
        error: false
        message: screen.model.scan.notice
        shown: screen.model.scan.notice !== ""
        onDismissed: screen.model.scan.notice = ""
    }
}
