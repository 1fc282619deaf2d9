import QtQuick
import Kestrova.Platform

// A symbol by its platform name ("trash", "house", "pencil", ...), drawn with the Material
// Design icon font. The table maps each name to the font's ligature. A symbol says nothing to
// assistive technology (its ligature is no word for the user): the button around it names it.
Text {
    id: icon
    property string name
    property int size: 22
    property bool bold: false

    readonly property var glyphs: ({
        "trash": "delete",
        "house": "home",
        "pencil": "edit",
        "xmark": "close",
        "xmark.circle.fill": "cancel",
        "plus": "add",
        "plus.circle": "add_circle_outline",
        "plus.circle.fill": "add_circle",
        "minus.circle": "remove_circle_outline",
        "checkmark": "check",
        "checkmark.circle": "check_circle_outline",
        "checkmark.circle.fill": "check_circle",
        "circle": "radio_button_unchecked",
        "arrow.uturn.backward": "undo",
        "ellipsis.circle": "more_horiz",
        "link": "link",
        "star": "star",
        "square.and.pencil": "edit_note",
        "square.and.arrow.up.on.square": "share",
        "rectangle.portrait.and.arrow.right": "logout",
        "checkerboard.shield": "security",
        "text.bubble": "chat_bubble_outline",
        "barcode.viewfinder": "qr_code_scanner",
        "barcode": "qr_code_scanner",
        "camera": "photo_camera",
        "photo": "image",
        "clock": "history",
        "clock.arrow.circlepath": "history",
        "magnifyingglass": "search",
        "cart": "shopping_cart",
        "list.bullet": "list",
        "person.2": "group",
        "chevron.right": "chevron_right",
        "chevron.down": "expand_more",
        "info.circle": "info_outline",
        "exclamationmark.triangle": "warning",
        "house.fill": "home",
        "trash.fill": "delete",
        "trash.circle": "delete_outline",
        "cart.fill": "shopping_cart",
        "camera.fill": "photo_camera",
        "photo.fill": "image",
        "photo.on.rectangle": "photo_library",
        "storefront": "storefront",
        "line.3.horizontal.decrease": "filter_list",
        "xmark.circle": "highlight_off",
        "line.3.horizontal": "drag_handle"
    })

    text: glyphs[name] !== undefined ? glyphs[name] : name
    font.family: Theme.iconFont
    font.pixelSize: size
    font.weight: bold ? Font.Bold : Font.Normal
    color: Theme.text
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
