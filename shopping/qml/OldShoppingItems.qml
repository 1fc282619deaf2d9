import QtQuick
import QtQuick.Controls
import Kestrova.Shopping
import Kestrova.Platform
import Kestrova.Lists

// The history of bought items, most recent first: "+" puts an entry back on the list (with its
// quantity, under its former section; what the insert bar holds stays there), a swipe from the trailing edge deletes it from the history. The list is one
// stop of the tab order: the arrow keys move between rows, Enter puts the row back on the list
// and the Left arrow shows its delete button.
Rectangle {
    id: history
    property ShoppingListModel shopping

    radius: 12
    color: Theme.dark ? Qt.rgba(0.11, 0.11, 0.12, 0.88) : Qt.rgba(1, 1, 1, 0.85)
    clip: true

    Text {
        id: title
        x: 14
        y: 10
        text: Texts.tr("old_shopping_items")
        color: Theme.text
        font.pixelSize: Theme.textSize(20)
        font.bold: true
        Accessible.role: Accessible.Heading
    }

    ListView {
        objectName: "oldShoppingList"
        anchors.top: title.bottom
        anchors.topMargin: 6
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        activeFocusOnTab: count > 0
        Accessible.name: title.text
        onCurrentIndexChanged: if (activeFocus) positionViewAtIndex(currentIndex, ListView.Contain)
        model: history.shopping ? history.shopping.oldShoppingItems : null
        boundsBehavior: Flickable.StopAtBounds
        delegate: SwipeActionRow {
            id: row
            required property int index
            required property string product
            required property string section
            required property string store
            required property string quantity
            readonly property var entry: ({ product: product, section: section, store: store,
                                            quantity: quantity })
            objectName: "oldRow_" + index
            width: ListView.view.width
            height: Math.max(44, productText.implicitHeight + 12)
            faceColor: "transparent"
            focus: ListView.isCurrentItem
            Accessible.role: Accessible.ListItem
            Accessible.name: productText.text
            actions: [{ key: "delete", symbol: "trash", destructive: true,
                        name: Texts.tr("delete") }]
            onActionTriggered: history.shopping.deleteOldItem(row.entry)
            // The keyboard's Enter puts the row back, as its "+" does.
            onActivated: history.shopping.addOldItem(row.entry)

            Row {
                anchors.fill: parent
                anchors.leftMargin: 4
                spacing: 4
                TextButton {
                    objectName: "oldAdd_" + row.index
                    anchors.verticalCenter: parent.verticalCenter
                    padding: 4
                    text: "+"
                    size: 24
                    focusable: false
                    accessibleName: Texts.tr("put_back").arg(row.product)
                    onClicked: history.shopping.addOldItem(row.entry)
                }
                Text {
                    id: productText
                    anchors.verticalCenter: parent.verticalCenter
                    width: row.width - 60
                    elide: Text.ElideRight
                    text: row.quantity ? row.product + " (" + row.quantity + ")" : row.product
                    color: Theme.text
                    font.pixelSize: Theme.textSize(17)
                }
            }
        }
    }
}
