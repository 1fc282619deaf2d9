import QtQuick
import Kestrova.Platform
import Kestrova.Lists

// A list row with swipe actions from the trailing edge, shared by the shopping and at-home lists.
//
//   SwipeActionRow {
//       width: ListView.view.width
//       actions: [{ key: "delete", symbol: "trash", destructive: true },
//                 { key: "home", symbol: "house", color: Theme.tint },
//                 { key: "edit", image: Theme.image("shopping_white"), color: Theme.tint }]
//       onActionTriggered: key => { ... }
//       Text { ... }            // the row's content, laid out in the row's face
//   }
//
// Each action: `key` (handed to actionTriggered), `symbol` (an Icon name) or `image` (a white
// image url), `color` (button background; `destructive: true` gives the destructive red),
// `name` (what the button says to assistive technology; the key when absent).
// A tap on the closed face emits `tapped`.
// The first action sits at the trailing edge; dragging the row past `fullSwipeFraction` of its
// width and letting go runs it at once (full swipe). A shorter drag past half of the buttons'
// width leaves the buttons open; a tap on the face closes them. `swipeOpen()` and `close()` do
// the same in code (tests, keyboard).
Item {
    id: row
    property var actions: []
    property real actionWidth: 72
    property real fullSwipeFraction: 0.6
    property color faceColor: Theme.surface
    default property alias content: faceContent.data
    readonly property real revealWidth: actions.length * actionWidth
    readonly property bool isOpen: offset < 0
    property real offset: 0
    signal actionTriggered(string key)
    signal tapped()

    implicitHeight: Theme.rowHeight
    clip: true

    function swipeOpen() { offset = -revealWidth }
    function close() { offset = 0 }
    function trigger(index) {
        close()
        if (index >= 0 && index < actions.length)
            actionTriggered(actions[index].key)
    }
    function colorOf(action) {
        if (action.destructive)
            return Theme.destructive
        return action.color !== undefined ? action.color : Theme.tint
    }

    Behavior on offset {
        enabled: !swipe.active
        NumberAnimation { duration: 150; easing.type: Easing.OutCubic }
    }

    // The buttons behind the face, the first one at the trailing edge. While the drag goes beyond
    // the buttons' width the first button grows to fill the uncovered space.
    Item {
        id: buttons
        anchors.right: parent.right
        height: parent.height
        width: Math.max(row.revealWidth, -row.offset)
        visible: row.offset < 0
        Repeater {
            model: row.actions
            delegate: Rectangle {
                required property var modelData
                required property int index
                objectName: "swipeAction_" + modelData.key
                readonly property real extra: Math.max(0, buttons.width - row.revealWidth)
                width: row.actionWidth + (index === 0 ? extra : 0)
                x: buttons.width - row.actionWidth * (index + 1) - extra
                height: buttons.height
                color: row.colorOf(modelData)
                Accessible.role: Accessible.Button
                Accessible.name: modelData.name || modelData.key
                Accessible.onPressAction: row.trigger(index)
                Icon {
                    anchors.centerIn: parent
                    visible: !modelData.image
                    name: modelData.symbol || ""
                    color: "#ffffff"
                    size: 24
                }
                Image {
                    anchors.centerIn: parent
                    visible: !!modelData.image
                    source: modelData.image || ""
                    sourceSize: Qt.size(26, 26)
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: row.trigger(index)
                }
            }
        }
    }

    // The face. A drag that goes sideways beyond the drag threshold swipes the row wherever it
    // started, also on a button of the row's content (the photo control): the swipe then takes
    // the press from the button, which neither clicks nor stays pressed. A tap on a button of the
    // content is the button's; a tap anywhere else is the row's.
    Rectangle {
        id: face
        x: row.offset
        width: row.width
        height: row.height
        color: row.faceColor

        DragHandler {
            id: swipe
            objectName: "swipeDrag"
            target: null
            yAxis.enabled: false
            // Once it moves the row, a vertical flick of the list does not take it over.
            grabPermissions: PointerHandler.CanTakeOverFromAnything
            property real startOffset: 0
            onActiveChanged: {
                if (active) {
                    startOffset = row.offset
                    return
                }
                if (-row.offset > row.width * row.fullSwipeFraction)
                    row.trigger(0)
                else if (-row.offset > row.revealWidth / 2)
                    row.swipeOpen()
                else
                    row.close()
            }
            onTranslationChanged: {
                if (active)
                    row.offset = Math.min(0, startOffset + translation.x)
            }
        }
        // Taps on the face outside the content's buttons.
        MouseArea {
            id: tapArea
            anchors.fill: parent
            onClicked: {
                if (row.offset < 0)
                    row.close()
                else
                    row.tapped()
            }
        }
        Item {
            id: faceContent
            anchors.fill: parent
        }
    }
}
