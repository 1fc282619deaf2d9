import QtQuick
import Kestrova.Platform

// A button that shows only a symbol (Icon), with the name that assistive technology reads; in the
// tab order, pressed with Enter or Space, its focus drawn as a ring. The tap area reaches a few
// pixels beyond the symbol.
//
//   IconButton { name: "ellipsis.circle"; accessibleName: Texts.tr("menu"); onClicked: ... }
Item {
    id: button
    property alias name: icon.name
    property alias size: icon.size
    property alias bold: icon.bold
    property alias color: icon.color
    property string accessibleName
    property real tapMargin: 8
    signal clicked()

    implicitWidth: icon.implicitWidth
    implicitHeight: icon.implicitHeight
    activeFocusOnTab: visible && enabled
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.focusable: true
    Accessible.onPressAction: button.clicked()
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    Keys.onSpacePressed: button.clicked()

    Icon {
        id: icon
        anchors.centerIn: parent
        color: Theme.tint
        opacity: tap.pressed ? 0.6 : 1
    }
    FocusRing {}
    MouseArea {
        id: tap
        anchors.fill: parent
        anchors.margins: -button.tapMargin
        onClicked: button.clicked()
    }
}
