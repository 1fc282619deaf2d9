import QtQuick
import Kestrova.Home
import Kestrova.Platform
import Kestrova.Lists

// The at-home items: a header where each section starts (only a small gap for the items without
// section), one row per item with its name and quantity. Swiping a row from the trailing edge
// offers delete, to the shopping list and edit; each hands the item's id back.
// Rows keep their delegates across regroupings (the model's rows have stable keys). The list is
// one stop of the tab order: the arrow keys move between rows, Enter edits the row and the Left
// arrow shows its actions. The current row stays on its item when the list regroups (an edit, an
// undo, lists from another phone).
ListView {
    id: list
    property GroupedListModel rows
    signal deleteRequested(string itemId)
    signal moveRequested(string itemId)
    signal editRequested(string itemId)

    readonly property var rowActions: [
        { key: "delete", symbol: "trash", destructive: true, name: Texts.tr("delete") },
        { key: "toList", image: Theme.image("shopping_white"), color: Theme.tint,
          name: Texts.tr("shopping_list") },
        { key: "edit", symbol: "pencil", color: Theme.tint, name: Texts.tr("edit") }
    ]

    activeFocusOnTab: count > 0
    Accessible.name: Texts.tr("ingredients_at_home")
    // The name of the current row's item while no regrouping is under way.
    property string currentName: ""
    property bool regrouping: false
    onCurrentIndexChanged: {
        if (activeFocus)
            positionViewAtIndex(currentIndex, ListView.Contain)
        if (!regrouping && rows && currentIndex >= 0 && currentIndex < count)
            currentName = rows.get(currentIndex).name
    }
    // A regrouping arrives as removes, moves and inserts in one go; once it is through, the
    // current row goes back to its item (or stays where it is when the item left) while the
    // keyboard is in the list; otherwise the list starts at its top again, where Tab enters it.
    function regroupStarted() {
        if (regrouping)
            return
        regrouping = true
        Qt.callLater(() => {
            regrouping = false
            if (!activeFocus) {
                currentIndex = count > 0 ? 0 : -1
                return
            }
            for (let i = 0; i < count; ++i) {
                if (rows.get(i).name === currentName) {
                    currentIndex = i
                    return
                }
            }
            if (currentIndex >= 0 && currentIndex < count)
                currentName = rows.get(currentIndex).name
        })
    }
    Connections {
        target: list.rows
        function onRowsAboutToBeRemoved() { list.regroupStarted() }
        function onRowsAboutToBeInserted() { list.regroupStarted() }
        function onRowsAboutToBeMoved() { list.regroupStarted() }
    }

    clip: true
    spacing: 0
    model: rows
    boundsBehavior: Flickable.StopAtBounds

    delegate: Column {
        id: entry
        required property int index
        required property string section
        required property string name
        required property string quantity
        required property string itemId
        required property bool firstInSection
        width: ListView.view.width
        // The list gives its current item the focus: the row takes it (and shows its ring).
        onActiveFocusChanged: if (activeFocus) row.forceActiveFocus()

        Text {
            objectName: "fridgeGroupHeader_" + entry.section
            visible: entry.firstInSection
            width: parent.width
            leftPadding: 12
            // Items without section have no header text: only a small gap above them.
            topPadding: text ? 14 : 4
            bottomPadding: text ? 6 : 0
            text: entry.section
            Accessible.role: Accessible.Heading
            color: Theme.sectionHeader
            font.pixelSize: Theme.textSize(13)
        }

        SwipeActionRow {
            id: row
            objectName: "fridgeRow_" + entry.name
            width: entry.width
            implicitHeight: Math.max(Theme.rowHeight, nameText.implicitHeight + 16)
            focus: entry.ListView.isCurrentItem
            Accessible.role: Accessible.ListItem
            Accessible.name: entry.quantity === "" ? entry.name : entry.name + ", " + entry.quantity
            // A row has no tap of its own; the keyboard's Enter opens the editor.
            onActivated: list.editRequested(entry.itemId)
            actions: list.rowActions
            onActionTriggered: key => {
                if (key === "delete")
                    list.deleteRequested(entry.itemId)
                else if (key === "toList")
                    list.moveRequested(entry.itemId)
                else
                    list.editRequested(entry.itemId)
            }

            Text {
                id: nameText
                anchors.verticalCenter: parent.verticalCenter
                x: 12
                width: parent.width * 0.6 - 12
                elide: Text.ElideRight
                text: entry.name
                color: Theme.text
                font.pixelSize: Theme.textSize(17)
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: parent.right
                anchors.rightMargin: 12
                width: parent.width * 0.4 - 12
                horizontalAlignment: Text.AlignRight
                elide: Text.ElideRight
                text: entry.quantity
                color: Theme.secondaryText
                font.pixelSize: Theme.textSize(17)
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
