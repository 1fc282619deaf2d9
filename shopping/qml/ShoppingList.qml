import QtQuick
import QtQuick.Controls
import Kestrova

// The shopping screen: over the background image, a scrolling column of the header (store
// switch and filter), the list area (suggestions, the grouped list, the insert bar) and the
// history. It also hosts the item editor, the history tip, the scan failure toast and the action
// sheet. State and operations live in `model` (ShoppingListModel).
//
// The scan flow connects to `model.scanRequested` and answers through `model.newIngredient` /
// `model.addShoppingItem()`; the guess question's answer comes out of `guessAnswered`.
Item {
    id: screen
    property ContentViewModel root
    property MealPlan store
    readonly property alias model: shopping
    // The guess question of a pending scanned code was answered.
    signal guessAnswered(bool accepted)
    // The connection request was answered (approve or decline).
    signal connectionAnswered(bool approved)

    ShoppingListModel {
        id: shopping
        objectName: "shoppingModel"
        store: screen.store
        services: Services
        downloadPerformed: screen.root ? screen.root.downloadCompleted : false
    }

    Component.onCompleted: shopping.screenAppeared()

    // kestrova --scene: a panel opened once the first grouping is shown (for screenshots).
    property bool startSceneOpened: false
    Connections {
        target: shopping
        function onSectionGroupingChanged() {
            if (screen.startSceneOpened || typeof startScene === "undefined" || !startScene
                    || shopping.listRows.length === 0)
                return
            screen.startSceneOpened = true
            const first = shopping.listRows[0]
            if (startScene === "edit")
                shopping.editItem(first.item, first.section)
            else if (startScene === "sections")
                shopping.openSectionSheet()
        }
    }
    onVisibleChanged: if (visible) shopping.screenAppeared()

    Image {
        anchors.fill: parent
        source: Theme.dark ? "qrc:/qt/qml/Kestrova/bg2_dark.svg" : "qrc:/qt/qml/Kestrova/bg2.svg"
        fillMode: Image.Stretch
        sourceSize: Qt.size(width, height)
    }

    Flickable {
        id: scroll
        objectName: "shoppingScroll"
        anchors.fill: parent
        contentHeight: column.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            x: 12
            y: 12
            width: scroll.width - 24
            spacing: 12

            ShoppingListHeader {
                width: column.width
                model: shopping
            }

            // The list area: suggestions, the grouped list and the insert bar in one outline.
            Rectangle {
                width: column.width
                height: listArea.implicitHeight + 8
                radius: 15
                color: Theme.dark ? Qt.rgba(0.11, 0.11, 0.12, 0.88) : Qt.rgba(1, 1, 1, 0.85)
                border.width: 1
                border.color: Theme.dark ? "#ffffff" : "#000000"

                Column {
                    id: listArea
                    x: 4
                    y: 4
                    width: parent.width - 8
                    spacing: 6

                    SuggestionList {
                        objectName: "suggestionList"
                        width: listArea.width
                        visible: shopping.filteredIngredients.length > 0 && shopping.newIngredientFocused
                        height: visible ? 200 : 0
                        suggestions: shopping.filteredIngredients
                        // Keep the insert bar where it was while the list opens above it.
                        onVisibleChanged: {
                            const shift = visible ? 200 : -200
                            Qt.callLater(() => scroll.contentY = Math.max(0, Math.min(
                                scroll.contentY + shift, scroll.contentHeight - scroll.height)))
                        }
                        onPicked: text => {
                            shopping.newIngredient = text
                            shopping.newIngredientFocused = false
                        }
                    }
                    InternalShoppingList {
                        objectName: "internalShoppingList"
                        width: listArea.width
                        height: 400
                        shopping: shopping
                    }
                    ShoppingInsertBar {
                        width: listArea.width
                        shopping: shopping
                        store: screen.store
                    }
                }
            }

            OldShoppingItems {
                width: column.width
                height: 250
                shopping: shopping
            }
        }
    }

    ShoppingEdit {
        shopping: shopping
    }

    // The history tip, at the first check-off into an empty history.
    Dialog {
        objectName: "historyTip"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 60 : 320, 320)
        modal: true
        readonly property bool shown: shopping.firstShoppingItemAdded
        onShownChanged: shown ? open() : close()
        standardButtons: Dialog.Ok
        onClosed: shopping.firstShoppingItemAdded = false
        background: Rectangle { radius: 14; color: Theme.dark ? "#2c2c2e" : "#ffffff" }
        contentItem: Text {
            text: Services.tr("tip_old_groceries")
            wrapMode: Text.Wrap
            color: Theme.text
            font.pixelSize: 17
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
        }
    }

    Toast {
        objectName: "barcodeToast"
        messageKey: "something_went_wrong"
        shown: shopping.showBarcodeToast
        onDismissed: shopping.showBarcodeToast = false
    }

    ShoppingActionSheet {
        root: screen.root
        shopping: shopping
        onGuessAnswered: accepted => screen.guessAnswered(accepted)
        onConnectionAnswered: approved => screen.connectionAnswered(approved)
    }
}
