import QtQuick
import QtQuick.Layouts
import Kestrova.Shopping
import Kestrova.Platform
import Kestrova.Lists

// The grouped shopping list: a header where each section starts (empty for items without
// section), drawn as the name is written, then its items; each row shows a check circle, the
// item's text, its store while the store switch is on, and ends in the photo control
// (ShoppingImage). A tap on a row checks it off: the circle fills and the text is struck through
// for a moment, then the row goes into the history. Swiping from the trailing edge offers check off
// (full swipe), move home (house) and edit (pencil). Rows keep their delegates across
// regroupings (the model's rows have stable keys). The list is one stop of the tab order: the
// arrow keys move between rows, Space checks the row off and the Left arrow shows its actions.
// While the keyboard is in the list, the current row stays on its item when the list regroups (an
// edit, an undo, lists from another phone), so Space never checks off a row the user did not
// choose; otherwise the list starts at its top again. A tap takes the keyboard from
// a text field, so Ctrl+Z then undoes the check-off rather than the typing.
ListView {
    id: list
    property ShoppingListModel shopping
    // How long a tapped row shows as checked before it leaves the list.
    property int checkOffDelay: 350

    activeFocusOnTab: count > 0
    Accessible.name: Texts.tr("shopping_list")
    // The bare name of the current row's item while no regrouping is under way.
    property string currentProduct: ""
    property bool regrouping: false
    onCurrentIndexChanged: {
        if (activeFocus)
            positionViewAtIndex(currentIndex, ListView.Contain)
        if (!regrouping && model && currentIndex >= 0 && currentIndex < count)
            currentProduct = model.get(currentIndex).product
    }
    Connections {
        target: list.model
        function onRowsAboutToBeRemoved() { list.regrouping = true }
        function onRowsAboutToBeInserted() { list.regrouping = true }
        function onRowsAboutToBeMoved() { list.regrouping = true }
    }
    Connections {
        target: list.shopping
        function onGrouped() {
            if (!list.regrouping)
                return
            list.regrouping = false
            // Without the keyboard in the list it starts at its top again, where Tab enters it.
            if (!list.activeFocus) {
                list.currentIndex = list.count > 0 ? 0 : -1
                return
            }
            for (let i = 0; i < list.count; ++i) {
                if (list.model.get(i).product === list.currentProduct) {
                    list.currentIndex = i
                    return
                }
            }
            // The item left the list: the row now in its place becomes current.
            if (list.currentIndex >= 0 && list.currentIndex < list.count)
                list.currentProduct = list.model.get(list.currentIndex).product
        }
    }
    function releaseTextFocus() {
        const focused = list.Window.activeFocusItem
        if (focused && focused instanceof TextInput)
            focused.focus = false
    }
    clip: true
    model: shopping ? shopping.sectionGrouping : null
    boundsBehavior: Flickable.StopAtBounds

    delegate: Column {
        id: entry
        required property int index
        required property string section
        required property string display
        required property string store
        required property string imageUrl
        required property string product
        required property string itemId
        required property bool firstInSection
        width: ListView.view.width
        // The list gives its current item the focus: the row takes it (and shows its ring).
        onActiveFocusChanged: if (activeFocus) swipeRow.forceActiveFocus()
        // The row was tapped and is on its way into the history.
        property bool checking: false

        function checkOff() {
            if (checking)
                return
            checking = true
            ViewClock.after(list.checkOffDelay, entry, () => {
                list.shopping.deleteItem(entry.itemId)
                // Still here when the row was gone already: draw it unchecked again.
                entry.checking = false
            })
        }

        Text {
            objectName: "sectionHeader_" + entry.index
            visible: entry.firstInSection
            width: parent.width
            // Items without section get an empty, low header.
            height: !visible ? 0 : entry.section === "" ? 8 : Math.max(30, implicitHeight)
            Accessible.role: Accessible.Heading
            leftPadding: 12
            verticalAlignment: Text.AlignBottom
            bottomPadding: 4
            text: entry.section
            color: Theme.sectionHeader
            font.pixelSize: Theme.textSize(13)
            font.bold: true
        }

        SwipeActionRow {
            id: swipeRow
            objectName: "shoppingRow_" + entry.index
            width: parent.width
            height: Math.max(46, rowText.implicitHeight + 16)
            focus: entry.ListView.isCurrentItem
            faceColor: Theme.surface
            Accessible.role: Accessible.CheckBox
            Accessible.name: entry.display
            Accessible.checkable: true
            Accessible.checked: entry.checking
            Accessible.onToggleAction: entry.checkOff()
            onTapped: {
                list.releaseTextFocus()
                entry.checkOff()
            }
            onActivated: entry.checkOff()
            actions: [
                { key: "check", symbol: "trash", destructive: true, name: Texts.tr("bought") },
                { key: "home", symbol: "house", color: Theme.tint,
                  name: Texts.tr("ingredients_at_home") },
                { key: "edit", symbol: "pencil", color: Theme.tint, name: Texts.tr("edit") }
            ]
            onActionTriggered: key => {
                if (key === "check")
                    list.shopping.deleteItem(entry.itemId)
                else if (key === "home")
                    list.shopping.moveToHome(entry.itemId)
                else
                    list.shopping.editItem(entry.itemId)
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 8
                spacing: 8
                Icon {
                    objectName: "checkCircle"
                    name: entry.checking ? "checkmark.circle.fill" : "circle"
                    color: entry.checking ? Theme.accent : Theme.secondaryText
                    size: 24
                    scale: entry.checking ? 1.15 : 1
                    Behavior on scale { NumberAnimation { duration: 150 } }
                }
                Text {
                    id: rowText
                    objectName: "rowText"
                    Layout.fillWidth: true
                    text: entry.display
                    elide: Text.ElideRight
                    color: entry.checking ? Theme.secondaryText : Theme.text
                    font.pixelSize: Theme.textSize(17)
                    font.strikeout: entry.checking
                    opacity: entry.checking ? 0.5 : 1
                    Behavior on opacity { NumberAnimation { duration: 250 } }
                }
                Text {
                    visible: list.shopping.showStore
                    Layout.maximumWidth: 120
                    text: entry.store
                    elide: Text.ElideRight
                    color: Theme.secondaryText
                    font.pixelSize: Theme.textSize(15)
                }
                ShoppingImage {
                    objectName: "photoControl"
                    photos: list.shopping.photos
                    itemId: entry.itemId
                    product: entry.product
                    imageUrl: entry.imageUrl
                    // In the tab order after the list's current row only.
                    inTabOrder: entry.ListView.isCurrentItem
                }
            }
            Rectangle { anchors.bottom: parent.bottom; x: 12; width: parent.width - 12; height: 1; color: Theme.separator; opacity: 0.6 }
        }
    }
}
