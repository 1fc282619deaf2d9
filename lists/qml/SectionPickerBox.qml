import QtQuick
import QtQuick.Controls
import Kestrova.Platform
import Kestrova.Lists

// A section picker (insert bars and edit popovers, shopping and at home): offers `names[i]` for
// every index i in `indices` that is below the number of names, tagged with i. `selected` is the
// owner's index; a choice comes back through `chosen`.
//
//   SectionPickerBox { names: store.shoppingSections; indices: model.sectionIdices
//                      selected: model.selectedCategory; onChosen: i => model.selectedCategory = i }
//
// Typing finds a name by what was typed so far ("da" picks Dairy, not Deli); a pause of a second
// starts a new search.
//
// Names are drawn as plain text ("Chips & Snacks" keeps its "&"); the stored "[none]" is shown as
// the localized word for no section. The list opens at least as wide as its longest name (within
// the window), so long names are not cut.
ComboBox {
    id: box
    property var names: []
    property var indices: []
    property int selected: 0
    signal chosen(int index)

    function shownName(name) {
        return name === "[none]" ? Texts.tr("no_section") : name
    }

    readonly property var entries: {
        const out = []
        for (let k = 0; k < indices.length; ++k) {
            const i = indices[k]
            if (i >= 0 && i < names.length)
                out.push({ text: shownName(names[i]), tag: i })
        }
        return out
    }
    model: entries
    textRole: "text"
    valueRole: "tag"
    currentIndex: {
        for (let k = 0; k < entries.length; ++k)
            if (entries[k].tag === selected)
                return k
        return -1
    }
    onActivated: index => box.chosen(entries[index].tag)

    // What was typed for the search, reset by a pause.
    property string typed: ""
    Timer { id: typedPause; interval: 1000; onTriggered: box.typed = "" }
    function findTyped(text) {
        const wanted = (box.typed + text).toLocaleLowerCase()
        for (let k = 0; k < entries.length; ++k) {
            if (entries[k].text.toLocaleLowerCase().startsWith(wanted)) {
                box.typed = wanted
                typedPause.restart()
                box.chosen(entries[k].tag)
                return true
            }
        }
        return false
    }
    Keys.onPressed: event => {
        const printable = event.text.length > 0 && event.text.trim() !== ""
                          && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier))
        if (!printable)
            return
        // A letter no name continues with starts a new search; none at all: nothing happens.
        if (!findTyped(event.text)) {
            box.typed = ""
            findTyped(event.text)
        }
        event.accepted = true
    }
    font.pixelSize: Theme.textSize(15)
    Accessible.name: Texts.tr("category") + ": " + displayText

    contentItem: Text {
        leftPadding: 10
        rightPadding: box.indicator.width + 4
        text: box.displayText
        textFormat: Text.PlainText
        font: box.font
        // A long name first shrinks a little, and only then is cut.
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: Math.round(box.font.pixelSize * 0.75)
        color: Theme.tint
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    indicator: Icon {
        x: box.width - width - 6
        y: (box.height - height) / 2
        name: "chevron.down"
        size: 20
        color: Theme.tint
    }
    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 36
        radius: 8
        color: Theme.surfaceRaised
        border.width: 1
        border.color: box.visualFocus ? Theme.tint : Theme.separator
    }

    // The widest name, for the width of the open list.
    FontMetrics { id: measure; font: box.font }
    readonly property real widestEntry: {
        let widest = 0
        for (let k = 0; k < entries.length; ++k)
            widest = Math.max(widest, measure.advanceWidth(entries[k].text))
        return widest + 40
    }

    delegate: ItemDelegate {
        id: option
        required property var modelData
        required property int index
        objectName: "sectionOption_" + index
        text: modelData.text
        width: ListView.view ? ListView.view.width : box.width
        highlighted: box.highlightedIndex === index
        contentItem: Text {
            text: option.modelData.text
            textFormat: Text.PlainText
            font.pixelSize: box.font.pixelSize
            elide: Text.ElideRight
            color: option.highlighted ? "#ffffff" : Theme.text
            font.bold: box.currentIndex === option.index
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            color: option.highlighted ? Theme.tint : "transparent"
        }
    }

    popup: Popup {
        y: box.height
        width: {
            const room = box.Window.window ? box.Window.window.width - 16 : box.width
            return Math.min(room, Math.max(box.width, box.widestEntry))
        }
        // Kept inside the window when the list is wider than the box.
        x: {
            if (!box.Window.window)
                return 0
            const left = box.mapToItem(null, 0, 0).x
            const overflow = left + width - (box.Window.window.width - 8)
            return overflow > 0 ? -overflow : 0
        }
        implicitHeight: Math.min(contentItem.implicitHeight + 2,
                                 box.Window.window ? box.Window.window.height * 0.6 : 400)
        padding: 1
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: box.popup.visible ? box.delegateModel : null
            currentIndex: box.highlightedIndex
            ScrollIndicator.vertical: ScrollIndicator {}
        }
        background: Rectangle {
            radius: 8
            color: Theme.surfaceRaised
            border.width: 1
            border.color: Theme.separator
        }
    }
}
