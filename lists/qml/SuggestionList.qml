import QtQuick
import Kestrova.Platform
import Kestrova.Lists

// The autocompletion under an insert bar (shopping and at home): one row per suggestion; a tap
// hands the text back. The owner decides when it is present (the shopping screen: matches exist
// and the item field is being edited).
//
//   SuggestionList { suggestions: model.filteredIngredients; onPicked: text => { ... } }
//
// The keyboard stays in the item field: its Up and Down arrows move the highlight here (`step`;
// nothing is highlighted until the first Down), and its Enter takes the highlighted suggestion
// (`currentSuggestion`).
ListView {
    id: list
    property var suggestions: []
    signal picked(string text)

    function step(delta) {
        currentIndex = Math.max(-1, Math.min(count - 1, currentIndex + delta))
        if (currentIndex >= 0)
            positionViewAtIndex(currentIndex, ListView.Contain)
    }
    // The highlighted suggestion, or "" when none is.
    function currentSuggestion() {
        if (!visible || currentIndex < 0 || currentIndex >= count)
            return ""
        return suggestions[currentIndex]
    }
    currentIndex: -1
    // A ListView makes its first row current when rows arrive: new suggestions start with none.
    onCountChanged: currentIndex = -1
    onSuggestionsChanged: currentIndex = -1
    onVisibleChanged: currentIndex = -1
    Accessible.name: Texts.tr("item")

    implicitHeight: 200
    clip: true
    model: suggestions
    boundsBehavior: Flickable.StopAtBounds
    delegate: Rectangle {
        required property string modelData
        required property int index
        objectName: "suggestion_" + index
        width: ListView.view.width
        height: 40
        color: tap.pressed || ListView.isCurrentItem ? Theme.separator : Theme.surface
        Accessible.role: Accessible.ListItem
        Accessible.name: modelData
        Accessible.selected: ListView.isCurrentItem
        Text {
            anchors.verticalCenter: parent.verticalCenter
            x: 12
            width: parent.width - 24
            elide: Text.ElideRight
            text: modelData
            color: Theme.text
            font.pixelSize: Theme.textSize(17)
        }
        Rectangle { anchors.bottom: parent.bottom; x: 12; width: parent.width - 12; height: 1; color: Theme.separator; opacity: 0.6 }
        MouseArea {
            id: tap
            anchors.fill: parent
            onClicked: list.picked(modelData)
        }
    }
}
