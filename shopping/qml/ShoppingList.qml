import QtQuick
import QtQuick.Controls
import Kestrova.Shopping
import Kestrova.Platform
import Kestrova.Lists

// The shopping screen: over the background image, a scrolling column of the header (store
// switch and filter), the list area (suggestions, the grouped list, the insert bar) and the
// history. It also hosts the item editor, the history tip, the scan failure toast and, after a
// check-off, a short "Bought: <item> · Undo" bar. On wide windows the column keeps a comfortable
// width in the middle; the list gives up height on short windows so that the insert bar stays in
// view. State and operations live in `model`.
Item {
    id: screen
    property ShoppingListModel model

    // The keyboard's focus stays in view: the column scrolls to the item that takes it.
    Connections {
        target: screen.Window.window
        function onActiveFocusItemChanged() { screen.revealFocus() }
    }
    function revealFocus() {
        const item = screen.Window.window ? screen.Window.window.activeFocusItem : null
        let inside = item
        while (inside && inside !== column)
            inside = inside.parent
        if (!inside)
            return
        const top = item.mapToItem(column, 0, 0).y + column.y
        const bottom = top + item.height
        let y = scroll.contentY
        if (top < y + 8)
            y = top - 8
        else if (bottom > y + scroll.height - 8)
            y = bottom - scroll.height + 8
        scroll.contentY = Math.max(0, Math.min(y, scroll.contentHeight - scroll.height))
    }

    Image {
        anchors.fill: parent
        source: Theme.image(Theme.dark ? "bg2_dark" : "bg2")
        Accessible.ignored: true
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
            readonly property int widest: 640
            width: Math.min(scroll.width - 24, widest)
            x: Math.round((scroll.width - width) / 2)
            y: 12
            spacing: 12

            ShoppingListHeader {
                id: header
                width: column.width
                compact: scroll.height < 560
                model: screen.model
            }

            // The list area: the grouped list, the suggestions and the insert bar in one outline.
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

                    InternalShoppingList {
                        id: shoppingRows
                        objectName: "internalShoppingList"
                        width: listArea.width
                        // 400 where the window has room, less on short windows so that the
                        // insert bar below stays in view without scrolling.
                        height: Math.max(120, Math.min(400, scroll.height - header.height
                                                       - insertBar.height - 60))
                        shopping: screen.model
                    }
                    SuggestionList {
                        id: suggestionList
                        objectName: "suggestionList"
                        width: listArea.width
                        visible: screen.model.entry.filteredIngredients.length > 0
                                 && screen.model.entry.newIngredientFocused
                        height: visible ? 200 : 0
                        suggestions: screen.model.entry.filteredIngredients
                        // Right above the item field it belongs to; the insert bar keeps its place
                        // on the screen while the list opens above it.
                        onVisibleChanged: {
                            const shift = visible ? 200 : -200
                            Qt.callLater(() => scroll.contentY = Math.max(0, Math.min(
                                scroll.contentY + shift, scroll.contentHeight - scroll.height)))
                        }
                        onPicked: text => screen.model.entry.chooseSuggestion(text)
                    }
                    ShoppingInsertBar {
                        id: insertBar
                        width: listArea.width
                        shopping: screen.model
                        suggestionList: suggestionList
                    }
                }
            }

            OldShoppingItems {
                width: column.width
                height: 250
                shopping: screen.model
            }
        }
    }

    ShoppingEdit {
        editor: screen.model.editor
        returnFocusTo: shoppingRows
    }

    // The history tip, at the first check-off into an empty history (once per installation). It
    // stands in the upper part of the window and leaves the rest usable, so the "Bought · Undo"
    // bar under it stays in reach; its "OK" has the focus, so Enter or Space close it as Escape
    // does.
    Dialog {
        id: historyTip
        objectName: "historyTip"
        parent: Overlay.overlay
        x: parent ? Math.round((parent.width - width) / 2) : 0
        y: parent ? Math.round(parent.height * 0.22) : 120
        width: Math.min(parent ? parent.width - 60 : 320, 320)
        modal: false
        focus: true
        closePolicy: Popup.CloseOnEscape
        readonly property bool shown: screen.model.firstShoppingItemAdded
        onShownChanged: shown ? open() : close()
        onOpened: tipOk.forceActiveFocus()
        onClosed: screen.model.firstShoppingItemAdded = false
        background: Rectangle {
            radius: 14
            color: Theme.dark ? "#2c2c2e" : "#ffffff"
            border.width: 1
            border.color: Theme.separator
        }
        contentItem: Text {
            text: Texts.tr("tip_old_groceries")
            wrapMode: Text.Wrap
            color: Theme.text
            font.pixelSize: Theme.textSize(17)
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
        }
        footer: Item {
            implicitHeight: tipOk.implicitHeight + 16
            TextButton {
                id: tipOk
                objectName: "historyTipOk"
                anchors.centerIn: parent
                text: Texts.tr("ok")
                bold: true
                onClicked: historyTip.accept()
            }
        }
    }

    // After a check-off: what was bought and a way back, for a few seconds, while the check-off
    // is still the latest step that an undo would take back.
    Rectangle {
        id: boughtBar
        objectName: "boughtBar"
        property int showing: 0
        property bool timeLeft: false
        readonly property int duration: 4000
        readonly property string product: screen.model.lastCheckedOff
        onProductChanged: {
            if (product === "")
                return
            const current = ++showing
            timeLeft = true
            ViewClock.after(duration, boughtBar, () => {
                if (boughtBar.showing === current)
                    boughtBar.timeLeft = false
            })
        }
        visible: timeLeft && product !== ""
        z: 50
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: Math.min(parent.width - 24, 480)
        height: Math.max(48, boughtText.implicitHeight + 20)
        radius: 12
        color: Theme.dark ? "#3a3a3c" : "#323232"

        Text {
            id: boughtText
            objectName: "boughtText"
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: boughtUndo.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: Texts.tr("bought_item").arg(boughtBar.product)
            color: "#ffffff"
            font.pixelSize: Theme.textSize(16)
            elide: Text.ElideRight
            maximumLineCount: 2
            wrapMode: Text.Wrap
        }
        TextButton {
            id: boughtUndo
            objectName: "boughtUndo"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: Texts.tr("undo")
            bold: true
            color: Theme.dark ? "#64d2ff" : "#5ac8fa"
            Accessible.role: Accessible.Button
            Accessible.name: text
            onClicked: screen.model.undoCheckOff()
        }
    }

    Toast {
        objectName: "barcodeToast"
        // Nobody knows the scanned code: the hint under the item field says what to do.
        messageKey: "code_unknown"
        error: false
        shown: screen.model.scan.showBarcodeToast
        onDismissed: screen.model.scan.showBarcodeToast = false
    }

    // What a scan did instead of adding (the product is on the list already).
    Toast {
        objectName: "noticeToast"
        error: false
        message: screen.model.scan.notice
        shown: screen.model.scan.notice !== ""
        onDismissed: screen.model.scan.notice = ""
    }
}
