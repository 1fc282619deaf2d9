import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrova.Platform
import Kestrova.Lists

// The section sheet of either list: a "save" button that closes it, a field (placeholder
// "category") with a "+" button that adds its text as a section (a name with ";" or a line break
// is refused with a short message under the field), and the sections in their order,
// each with an "xmark" that removes it ("[none]" is not listed). The store saves whenever the
// sheet goes away, by its button or by a swipe down / outside tap.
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

    parent: Overlay.overlay
    modal: true
    dim: true
    x: 0
    width: parent ? parent.width : 390
    height: parent ? Math.round(parent.height * 0.88) : 700
    y: parent ? parent.height - height : 0
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onShownChanged: shown ? open() : close()
    // Each opening starts with an empty field.
    onAboutToShow: sheetModel.newCategory = ""
    onOpened: if (!shown) close()
    onClosed: {
        sheetModel.sheetClosed()
        sheet.dismissed()
    }

    background: Rectangle {
        color: Theme.dark ? "#1c1c1e" : "#f2f2f7"
        radius: 12
        Rectangle {  // the grabber
            anchors.horizontalCenter: parent.horizontalCenter
            y: 6; width: 36; height: 5; radius: 2.5
            color: Theme.separator
        }
    }

    contentItem: ColumnLayout {
        spacing: 12
        Item { Layout.preferredHeight: 14 }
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
            font.pixelSize: 15
        }
        ListView {
            objectName: "sectionSheetList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            clip: true
            model: sheetModel.entries
            delegate: Rectangle {
                required property string modelData
                required property int index
                width: ListView.view.width
                height: 46
                color: Theme.surface
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 14
                    width: parent.width - 70
                    elide: Text.ElideRight
                    text: modelData
                    color: Theme.text
                    font.pixelSize: 17
                }
                Icon {
                    objectName: "removeSection_" + index
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    name: "xmark"
                    color: Theme.secondaryText
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -10
                        onClicked: sheetModel.removeSection(modelData)
                    }
                }
                Rectangle { anchors.bottom: parent.bottom; x: 14; width: parent.width - 14; height: 1; color: Theme.separator; opacity: 0.6 }
            }
        }
    }
}
