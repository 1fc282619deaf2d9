import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrova
import Kestrova.Platform
import Kestrova.Lists
import Kestrova.Shopping
import Kestrova.Home
import Kestrova.Lookup
import Kestrova.Account

// The shopping tab's navigation bar: inline title, the undo button (while the undo stack holds
// two or more states) and the menu.
Rectangle {
    id: bar
    property AppController root
    readonly property MealPlan store: Services.store

    implicitHeight: 48

    // The menu opens under the bar at the trailing side.
    function openMenu() {
        menu.popup(bar, bar.width - menu.width - 8, bar.height)
    }
    color: Theme.dark ? Theme.navigationBar : Theme.surface

    Text {
        anchors.centerIn: parent
        text: Texts.tr("shopping_list")
        font.pixelSize: Theme.textSize(17)
        font.bold: true
        color: Theme.dark ? "#ffffff" : Theme.text
        Accessible.role: Accessible.Heading
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14
        IconButton {
            objectName: "undoButton"
            name: "arrow.uturn.backward"
            accessibleName: Texts.tr("undo")
            bold: true
            visible: bar.store !== null && bar.store.undoDepth >= 2
            onClicked: bar.store.undo()
        }
        IconButton {
            id: menuButton
            objectName: "menuButton"
            name: "ellipsis.circle"
            accessibleName: Texts.tr("menu")
            bold: true
            Accessible.role: Accessible.ButtonMenu
            onClicked: bar.openMenu()
            AppMenu {
                id: menu
                objectName: "appMenu"
                root: bar.root
            }
        }
    }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.separator; opacity: 0.5 }
}
