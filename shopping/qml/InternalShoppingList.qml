import QtQuick
import QtQuick.Layouts
import Kestrova.Shopping
import Kestrova.Platform
import Kestrova.Lists

// The grouped shopping list: a header where each section starts (empty for items without
// section), then its items; each row shows the item's text, its store while the store switch is
// on, and keeps the row's end for the photo control. Swiping from the trailing edge offers check
// off (trash, full swipe), move home (house) and edit (pencil). Rows keep their delegates across
// regroupings (the model's rows have stable keys).
ListView {
    id: list
    property ShoppingListModel shopping

    clip: true
    model: shopping ? shopping.sectionGrouping : null
    boundsBehavior: Flickable.StopAtBounds

    delegate: Column {
        id: entry
        required property int index
        required property string section
        required property string display
        required property string store
        required property bool firstInSection
        width: ListView.view.width

        Text {
            visible: entry.firstInSection
            width: parent.width
            // Items without section get an empty, low header.
            height: !visible ? 0 : entry.section === "" ? 8 : 30
            leftPadding: 12
            verticalAlignment: Text.AlignBottom
            bottomPadding: 4
            text: entry.section
            color: Theme.sectionHeader
            font.pixelSize: 13
            font.bold: true
            font.capitalization: Font.AllUppercase
        }

        SwipeActionRow {
            objectName: "shoppingRow_" + entry.index
            width: parent.width
            height: 46
            faceColor: Theme.surface
            actions: [
                { key: "check", symbol: "trash", destructive: true },
                { key: "home", symbol: "house", color: Theme.tint },
                { key: "edit", symbol: "pencil", color: Theme.tint }
            ]
            onActionTriggered: key => {
                const item = [entry.display, entry.store]
                if (key === "check")
                    list.shopping.deleteItem(item, entry.section)
                else if (key === "home")
                    list.shopping.moveToHome(item, entry.section)
                else
                    list.shopping.editItem(item, entry.section)
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 8
                spacing: 8
                Text {
                    Layout.fillWidth: true
                    text: entry.display
                    elide: Text.ElideRight
                    color: Theme.text
                    font.pixelSize: 17
                }
                Text {
                    visible: list.shopping.showStore
                    Layout.maximumWidth: 120
                    text: entry.store
                    elide: Text.ElideRight
                    color: Theme.secondaryText
                    font.pixelSize: 15
                }
                // The place of the photo control at the row's end.
                Item {
                    objectName: "photoControlPlace"
                    Layout.preferredWidth: 32
                    Layout.preferredHeight: 32
                }
            }
            Rectangle { anchors.bottom: parent.bottom; x: 12; width: parent.width - 12; height: 1; color: Theme.separator; opacity: 0.6 }
        }
    }
}
