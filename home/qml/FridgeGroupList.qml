import QtQuick
import Kestrova

// The at-home items, one section per group headed by its name (an empty header for the items
// without section), one row per item with its name and quantity. Swiping a row from the trailing
// edge offers delete, to the shopping list and edit; each hands the item's name and quantity back.
ListView {
    id: list
    property var groups: []
    signal deleteRequested(string name, string quantity)
    signal moveRequested(string name, string quantity)
    signal editRequested(string name, string quantity)

    readonly property var rowActions: [
        { key: "delete", symbol: "trash", destructive: true },
        { key: "toList", image: "qrc:/qt/qml/Kestrova/shopping_white.svg", color: Theme.tint },
        { key: "edit", symbol: "pencil", color: Theme.tint }
    ]

    clip: true
    spacing: 0
    model: groups
    boundsBehavior: Flickable.StopAtBounds

    delegate: Column {
        id: group
        required property var modelData
        required property int index
        objectName: "fridgeGroup_" + index
        width: ListView.view.width

        Text {
            objectName: "fridgeGroupHeader_" + group.index
            width: parent.width
            leftPadding: 12
            // Items without section have no header text: only a small gap above them.
            topPadding: text ? 14 : 4
            bottomPadding: text ? 6 : 0
            text: group.modelData.name
            color: Theme.sectionHeader
            font.pixelSize: 13
            font.capitalization: Font.AllUppercase
        }

        Repeater {
            model: group.modelData.items
            delegate: SwipeActionRow {
                id: row
                required property var modelData
                required property int index
                objectName: "fridgeRow_" + modelData.name
                width: group.width
                actions: list.rowActions
                onActionTriggered: key => {
                    if (key === "delete")
                        list.deleteRequested(modelData.name, modelData.quantity)
                    else if (key === "toList")
                        list.moveRequested(modelData.name, modelData.quantity)
                    else
                        list.editRequested(modelData.name, modelData.quantity)
                }

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 12
                    width: parent.width * 0.6 - 12
                    elide: Text.ElideRight
                    text: row.modelData.name
                    color: Theme.text
                    font.pixelSize: 17
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    width: parent.width * 0.4 - 12
                    horizontalAlignment: Text.AlignRight
                    elide: Text.ElideRight
                    text: row.modelData.quantity
                    color: Theme.secondaryText
                    font.pixelSize: 17
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    x: 12
                    width: parent.width - 12
                    height: 1
                    color: Theme.separator
                    opacity: 0.6
                }
            }
        }
    }
}
