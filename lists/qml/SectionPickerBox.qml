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
ComboBox {
    id: box
    property var names: []
    property var indices: []
    property int selected: 0
    signal chosen(int index)

    readonly property var entries: {
        const out = []
        for (let k = 0; k < indices.length; ++k) {
            const i = indices[k]
            if (i >= 0 && i < names.length)
                out.push({ text: names[i], tag: i })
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
    font.pixelSize: 15
    palette.buttonText: Theme.tint
    palette.button: Theme.surfaceRaised
    palette.window: Theme.surfaceRaised
    palette.text: Theme.text
    palette.base: Theme.surfaceRaised
    palette.highlight: Theme.tint
    palette.highlightedText: "#ffffff"
}
