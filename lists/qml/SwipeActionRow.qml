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
//
// Keyboard (the list gives its current row the focus): Space or Enter emits `activated` (the
// owner's choice: what a tap does, or the editor where a tap does nothing); the
// Left arrow, the menu key or Shift+F10 opens the actions, which then take the focus in turn
// (Tab, Enter and Space); the Right arrow or Escape closes them again.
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
    signal activated()

    implicitHeight: Theme.rowHeight
    clip: true
    Accessible.focusable: true

    Keys.onPressed: event => {
        const opens = event.key === Qt.Key_Left || event.key === Qt.Key_Menu
                      || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))
        const closes = event.key === Qt.Key_Right || event.key === Qt.Key_Escape
        const presses = event.key === Qt.Key_Space || event.key === Qt.Key_Return
                        || event.key === Qt.Key_Enter
        if (opens && actions.length > 0) {
            instant = true
            swipeOpen()
            instant = false
            buttonRepeater.itemAt(actions.length - 1).forceActiveFocus()
        } else if (closes && isOpen) {
            closeToRow()
        } else if (presses) {
            if (isOpen)
                close()
            else
                activated()
        } else {
            return
        }
        event.accepted = true
    }

    function swipeOpen() { offset = -revealWidth }
    function close() { offset = 0 }
    // From the keyboard: closed at once, the focus back on the row.
    function closeToRow() {
        instant = true
        close()
        instant = false
        forceActiveFocus()
    }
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

    // The keyboard opens the actions at once, so that the first of them can take the focus.
    property bool instant: false
    Behavior on offset {
        enabled: !swipe.active && !row.instant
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
            id: buttonRepeater
            model: row.actions
            delegate: Rectangle {
                id: actionButton
                required property var modelData
                required property int index
                objectName: "swipeAction_" + modelData.key
                // In the tab order only while shown; the row's other actions come next.
                activeFocusOnTab: row.isOpen
                KeyNavigation.tab: index > 0 ? buttonRepeater.itemAt(index - 1) : null
                Keys.onReturnPressed: row.trigger(index)
                Keys.onEnterPressed: row.trigger(index)
                Keys.onSpacePressed: row.trigger(index)
                Keys.onEscapePressed: row.closeToRow()
                Keys.onRightPressed: row.closeToRow()
                Keys.onLeftPressed: {
                    if (index < row.actions.length - 1)
                        buttonRepeater.itemAt(index + 1).forceActiveFocus()
                }
                FocusRing { inset: 3; border.color: "#ffffff" }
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
    // The keyboard's place in the list.
    FocusRing {
        inset: 2
        visible: row.activeFocus
    }
}
