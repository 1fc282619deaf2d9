import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrova.Platform
import Kestrova.Lists

// The section sheet of either list: a "save" button that closes it, a field (placeholder
// "category") with a "+" button that adds its text as a section (Enter in the field adds a name
// that is not blank and keeps the focus there for the next one) (a name with ";" or a line break
// is refused with a short message under the field), and the sections in their order,
// each with an "xmark" that removes it ("[none]" is not listed). The store saves whenever the
// sheet goes away: by its button, by dragging its top edge down, by Escape or by a tap outside.
// On wide windows the sheet is a centred column. The "Group by" choice (A–Z or the order here)
// sits under the field; the handle at a section's leading edge drags it to another place (with
// the keyboard: the handle in focus, the Up and Down arrows move the section).
//
//   SectionSheet {
//       model: entry.sectionSheet               // the sheet of the shopping or at-home sections
//       shown: entry.showCategoriesSheet        // opens while true
//       onDismissed: entry.showCategoriesSheet = false
//   }
Popup {
    id: sheet
    property SectionSheetModel model
    readonly property SectionSheetModel sheetModel: model
    property bool shown: false
    signal dismissed()

    // How far the sheet is dragged down by its top edge; past `closeDistance` it closes.
    property real dragOffset: 0
    readonly property real closeDistance: Math.min(120, height / 4)

    parent: Overlay.overlay
    modal: true
    dim: true
    // Escape reaches the sheet only while it has the focus.
    focus: true
    width: parent ? Math.min(parent.width, 640) : 390
    x: parent ? Math.round((parent.width - width) / 2) : 0
    height: parent ? Math.round(parent.height * 0.88) : 700
    y: (parent ? parent.height - height : 0) + dragOffset
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    Behavior on dragOffset {
        enabled: !grabArea.pressed
        NumberAnimation { duration: 150; easing.type: Easing.OutCubic }
    }

    onShownChanged: shown ? open() : close()
    // Each opening starts with an empty field.
    onAboutToShow: {
        dragOffset = 0
        sheetModel.newCategory = ""
    }
    onOpened: if (!shown) close()
    onClosed: {
        sheetModel.sheetClosed()
        sheet.dismissed()
    }

    background: Rectangle {
        color: Theme.dark ? "#1c1c1e" : "#f2f2f7"
        radius: 12
    }

    contentItem: ColumnLayout {
        spacing: 12
        // The top edge with its grabber: dragging it down closes the sheet.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 26
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 6; width: 36; height: 5; radius: 2.5
                color: Theme.separator
            }
            MouseArea {
                id: grabArea
                objectName: "sectionSheetGrabber"
                anchors.fill: parent
                property real startY: 0
                onPressed: mouse => startY = mapToItem(null, mouse.x, mouse.y).y
                onPositionChanged: mouse => {
                    sheet.dragOffset = Math.max(0, mapToItem(null, mouse.x, mouse.y).y - startY)
                }
                onReleased: {
                    if (sheet.dragOffset > sheet.closeDistance)
                        sheet.close()
                    else
                        sheet.dragOffset = 0
                }
                onCanceled: sheet.dragOffset = 0
            }
        }
        TextButton {
            objectName: "sectionSheetSave"
            Layout.alignment: Qt.AlignHCenter
            text: Texts.tr("save")
            bold: true
            onClicked: sheet.close()
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            spacing: 8
            RoundedTextField {
                objectName: "sectionSheetField"
                Layout.fillWidth: true
                placeholderText: Texts.tr("category")
                text: sheetModel.newCategory
                onTextEdited: sheetModel.newCategory = text
                onAccepted: {
                    if (text.trim() !== "")
                        sheetModel.addSection()
                }
            }
            TextButton {
                objectName: "sectionSheetAdd"
                text: "+"
                size: 30
                onClicked: sheetModel.addSection()
            }
        }
        // Why the typed name was not added (a ";" or a line break in it).
        Text {
            objectName: "sectionSheetRefusal"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            visible: sheetModel.refusal !== ""
            text: sheetModel.refusal !== "" ? Texts.tr(sheetModel.refusal) : ""
            wrapMode: Text.Wrap
            color: Theme.destructive
            font.pixelSize: Theme.textSize(15)
        }
        // "Group by: A–Z | my section order": the caption above two options of equal width,
        // whose names wrap onto a second line where the sheet is narrow.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            spacing: 6
            Text {
                Layout.fillWidth: true
                text: Texts.tr("group_by")
                color: Theme.text
                font.pixelSize: Theme.textSize(15)
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.fillWidth: true
                // As tall as the taller choice, no taller.
                Layout.maximumHeight: implicitHeight
                spacing: 0
                Repeater {
                    model: [{ key: "group_alphabetical", byOrder: false },
                            { key: "group_section_order", byOrder: true }]
                    delegate: Rectangle {
                        required property var modelData
                        readonly property bool chosen:
                            sheetModel.groupBySectionOrder === modelData.byOrder
                        objectName: modelData.byOrder ? "groupBySectionOrder" : "groupAlphabetical"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.preferredHeight: Math.max(32, optionText.implicitHeight + 10)
                        // Both choices as tall as the taller one, when one label wraps.
                        Layout.fillHeight: true
                        radius: 8
                        color: chosen ? Theme.tint : Theme.surfaceRaised
                        border.width: 1
                        border.color: Theme.tint
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: optionText.text
                        Accessible.checkable: true
                        Accessible.checked: chosen
                        Accessible.focusable: true
                        Accessible.onPressAction: choose()
                        activeFocusOnTab: true
                        function choose() { sheetModel.groupBySectionOrder = modelData.byOrder }
                        Keys.onReturnPressed: choose()
                        Keys.onEnterPressed: choose()
                        Keys.onSpacePressed: choose()
                        FocusRing {}
                        Text {
                            id: optionText
                            objectName: "groupChoiceText"
                            anchors.verticalCenter: parent.verticalCenter
                            x: 8
                            width: parent.width - 16
                            text: Texts.tr(modelData.key)
                            color: parent.chosen ? "#ffffff" : Theme.tint
                            font.pixelSize: Theme.textSize(14)
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignHCenter
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: sheetModel.groupBySectionOrder = modelData.byOrder
                        }
                    }
                }
            }
        }
        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            visible: sheetModel.groupBySectionOrder
            text: Texts.tr("section_order_hint")
            wrapMode: Text.Wrap
            color: Theme.secondaryText
            font.pixelSize: Theme.textSize(13)
        }
        ListView {
            id: sectionList
            objectName: "sectionSheetList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            clip: true
            model: sheetModel.entries
            // The arrow keys belong to the handles, which move their sections.
            keyNavigationEnabled: false
            readonly property int rowHeight: Math.max(46, Theme.textSize(17) + 24)
            // Moves a section; the list stays scrolled where it was (the move rebuilds the rows,
            // which would bring the list back to its top).
            function moveKeepingPlace(from, to) {
                const y = contentY
                sheetModel.moveSection(from, to)
                contentY = y
                Qt.callLater(() => {
                    contentY = Math.max(originY, Math.min(y, originY + contentHeight - height))
                })
            }
            // The row whose handle has (or, while the list is rebuilt, is to get) the focus.
            property int handleRow: -1
            // Moves a section from the keyboard. The moved section keeps the focus in its new
            // place: every move rebuilds the rows, and the list then gives the focus to a row of
            // its choosing, which hands it on to `handleRow`. Runs here, not in the row, which the
            // move destroys.
            function moveKeepingFocus(from, to) {
                handleRow = to
                moveKeepingPlace(from, to)
                Qt.callLater(() => {
                    currentIndex = to
                    const moved = itemAtIndex(to)
                    if (moved)
                        moved.focusHandle()
                })
            }
            Accessible.name: Texts.tr("category")
            delegate: Rectangle {
                id: sectionRow
                required property string modelData
                required property int index
                objectName: "sectionRow_" + index
                width: ListView.view.width
                height: sectionList.rowHeight
                color: Theme.surface
                z: handle.active ? 10 : 0
                // Where the row is drawn while it is dragged by its handle.
                property real dragShift: 0
                transform: Translate { y: sectionRow.dragShift }
                function focusHandle() {
                    sectionList.positionViewAtIndex(index, ListView.Contain)
                    handleIcon.forceActiveFocus()
                }
                // The list gives its current row the focus: the handle that had it takes it back.
                onActiveFocusChanged: {
                    if (!activeFocus)
                        return
                    const wanted = sectionList.itemAtIndex(sectionList.handleRow)
                    if (wanted && wanted !== sectionRow)
                        wanted.focusHandle()
                    else
                        focusHandle()
                }
                Icon {
                    id: handleIcon
                    objectName: "sectionHandle_" + sectionRow.index
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    name: "line.3.horizontal"
                    color: Theme.secondaryText
                    // The keyboard's way to drag: Up and Down move the section one place.
                    activeFocusOnTab: true
                    onActiveFocusChanged: if (activeFocus) sectionList.handleRow = sectionRow.index
                    Accessible.ignored: false
                    Accessible.role: Accessible.Button
                    Accessible.name: Texts.tr("move_section").arg(sectionRow.modelData)
                    Accessible.focusable: true
                    function moveBy(step) {
                        const target = sectionRow.index + step
                        if (target < 0 || target >= sectionList.count)
                            return
                        sectionList.moveKeepingFocus(sectionRow.index, target)
                    }
                    Keys.onUpPressed: moveBy(-1)
                    Keys.onDownPressed: moveBy(1)
                    FocusRing {}
                    MouseArea {
                        id: handle
                        anchors.fill: parent
                        anchors.margins: -10
                        property real startY: 0
                        property bool active: false
                        onPressed: mouse => {
                            startY = mapToItem(sectionList, mouse.x, mouse.y).y
                            active = true
                            preventStealing = true
                        }
                        onPositionChanged: mouse => {
                            sectionRow.dragShift = mapToItem(sectionList, mouse.x, mouse.y).y - startY
                        }
                        onReleased: {
                            const steps = Math.round(sectionRow.dragShift / sectionList.rowHeight)
                            const target = Math.max(0, Math.min(sectionList.count - 1,
                                                                sectionRow.index + steps))
                            sectionRow.dragShift = 0
                            active = false
                            preventStealing = false
                            if (target !== sectionRow.index)
                                sectionList.moveKeepingPlace(sectionRow.index, target)
                        }
                        onCanceled: { sectionRow.dragShift = 0; active = false }
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 44
                    width: parent.width - 90
                    elide: Text.ElideRight
                    text: modelData
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.pixelSize: Theme.textSize(17)
                }
                IconButton {
                    objectName: "removeSection_" + index
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    name: "xmark"
                    color: Theme.secondaryText
                    tapMargin: 10
                    accessibleName: Texts.tr("remove_section").arg(sectionRow.modelData)
                    onClicked: sheetModel.removeSection(modelData)
                }
                Rectangle { anchors.bottom: parent.bottom; x: 14; width: parent.width - 14; height: 1; color: Theme.separator; opacity: 0.6 }
            }
        }
    }
}
