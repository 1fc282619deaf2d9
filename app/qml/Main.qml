import QtQuick
import Kestrova.Platform
import Kestrova.Lists
import Kestrova.Shopping
import Kestrova.Home
import Kestrova.Lookup
import Kestrova.Account
import QtQuick.Controls
import Kestrova

ApplicationWindow {
    id: window
    width: 390
    height: 844
    // Shown by the program once it is placed where it was at the last quit.
    visible: false
    title: Texts.tr("app_name")
    color: Theme.background

    StartView {
        anchors.fill: parent
    }

    // The platform's quit keys (Ctrl+Q) close the window, as its close button does.
    Shortcut {
        sequences: [StandardKey.Quit]
        onActivated: window.close()
    }
}
