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
    visible: true
    title: Texts.tr("app_name")
    color: Theme.background

    StartView {
        anchors.fill: parent
    }
}
