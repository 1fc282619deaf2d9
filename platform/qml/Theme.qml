pragma Singleton
import QtQuick
import Kestrova.Platform

// Colours and sizes shared by every view. Light and dark follow the system palette.
QtObject {
    id: theme
    property SystemPalette palette: SystemPalette { colorGroup: SystemPalette.Active }
    readonly property bool dark: palette.window.hslLightness < 0.5

    readonly property color background: dark ? "#000000" : "#f2f2f7"
    readonly property color surface: dark ? "#1c1c1e" : "#ffffff"
    readonly property color surfaceRaised: dark ? "#2c2c2e" : "#ffffff"
    readonly property color text: dark ? "#ffffff" : "#000000"
    readonly property color secondaryText: dark ? "#98989f" : "#6c6c70"
    readonly property color separator: dark ? "#38383a" : "#c6c6c8"
    readonly property color accent: dark ? "#30d158" : "#2e9e4f"
    readonly property color tint: dark ? "#0a84ff" : "#007aff"
    readonly property color destructive: dark ? "#ff453a" : "#ff3b30"
    readonly property color warning: dark ? "#ff9f0a" : "#ff9500"
    readonly property color navigationBar: Qt.rgba(58 / 255, 58 / 255, 58 / 255, 240 / 255)
    readonly property color tabBar: dark ? "#000000" : "#ffffff"
    readonly property color sectionHeader: dark ? "#98989f" : "#6c6c70"

    // Text follows the system font size: the sizes the views give are those for Qt's standard
    // 9-point (12-pixel) font and grow and shrink with the application font.
    readonly property Text fontProbe: Text { font: Qt.application.font }
    readonly property real textScale: fontProbe.fontInfo.pixelSize > 0
                                      ? fontProbe.fontInfo.pixelSize / 12 : 1
    function textSize(pixels) {
        return Math.round(pixels * textScale)
    }

    readonly property int rowHeight: 48
    readonly property int margin: 16
    readonly property int corner: 10
    readonly property string iconFont: "Material Icons"

    // The address of one of the app's images (resources/images), by name without ".svg".
    function image(name) {
        return "qrc:/qt/qml/Kestrova/Platform/images/" + name + ".svg"
    }
}
