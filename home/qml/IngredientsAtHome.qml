import QtQuick
import Kestrova

// What is at home: each row of the store, plainly.
ListView {
    id: list
    property ContentViewModel root
    property MealPlan store
    clip: true
    model: store ? store.fridgeList : []
    delegate: Rectangle {
        required property var modelData
        width: ListView.view.width
        height: Theme.rowHeight
        color: Theme.surface
        Text {
            anchors.verticalCenter: parent.verticalCenter
            x: Theme.margin
            text: modelData[0] + (modelData[1] ? "  ·  " + modelData[1] : "")
            color: Theme.text
            font.pixelSize: 17
        }
        Rectangle { anchors.bottom: parent.bottom; x: Theme.margin; width: parent.width - x; height: 1; color: Theme.separator; opacity: 0.6 }
    }
}
