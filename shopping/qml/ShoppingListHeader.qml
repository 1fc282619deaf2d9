import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrova.Shopping
import Kestrova.Platform
import Kestrova.Lists

// The header of the shopping screen in a rounded outline: the title, the store switch (its
// position is kept in the settings), the store filter field and the column captions.
Rectangle {
    id: header
    property ShoppingListModel model
    // Short windows leave out the big title (the navigation bar names the screen too).
    property bool compact: false

    implicitHeight: content.implicitHeight + 20
    radius: 15
    color: Theme.dark ? Qt.rgba(0.11, 0.11, 0.12, 0.88) : Qt.rgba(1, 1, 1, 0.85)
    border.width: 1
    border.color: Theme.dark ? "#ffffff" : "#000000"

    Component.onCompleted: model.headerShown()
    onVisibleChanged: if (visible) model.headerShown()

    ColumnLayout {
        id: content
        x: 12
        y: 10
        width: parent.width - 24
        spacing: 6

        Text {
            objectName: "headerTitle"
            visible: !header.compact
            Layout.fillWidth: true
            elide: Text.ElideRight
            text: Texts.tr("shopping_list")
            color: Theme.text
            font.pixelSize: Theme.textSize(28)
            font.bold: true
            Accessible.role: Accessible.Heading
        }
        RowLayout {
            Layout.fillWidth: true
            Text {
                id: storeSwitchLabel
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: Texts.tr("show_the_store")
                color: Theme.text
                font.pixelSize: Theme.textSize(17)
            }
            Switch {
                objectName: "storeSwitch"
                Accessible.name: storeSwitchLabel.text
                palette.dark: Theme.accent
                palette.midlight: Theme.dark ? "#39393d" : "#e9e9ea"
                checked: header.model.showStore
                onToggled: header.model.switchStore(checked)
                FocusRing { visible: parent.visualFocus }
            }
        }
        RoundedTextField {
            objectName: "storeFilterField"
            Layout.fillWidth: true
            Layout.margins: 4
            visible: header.model.showStore
            placeholderText: Texts.tr("filter_on_store")
            text: header.model.storeToFilter
            onTextEdited: header.model.storeToFilter = text
        }
        RowLayout {
            Layout.fillWidth: true
            Text {
                text: Texts.tr("item")
                color: "#af52de"
                font.pixelSize: Theme.textSize(15)
                font.bold: true
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "storeCaption"
                visible: header.model.showStore
                text: Texts.tr("store")
                color: "#af52de"
                font.pixelSize: Theme.textSize(15)
                font.bold: true
                Layout.rightMargin: 44
            }
        }
    }
}
