import QtQuick
import Kestrova.Platform

// The visible keyboard focus of a control that draws no focus of its own: a ring in the tint
// colour around its parent while the parent has the active focus.
//
//   Item { activeFocusOnTab: true; FocusRing {} }
Rectangle {
    property real inset: -3
    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: inset
    visible: parent && parent.activeFocus
    color: "transparent"
    radius: 6
    border.width: 2
    border.color: Theme.tint
    Accessible.ignored: true
}
