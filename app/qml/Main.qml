import QtQuick
import Kestrova
import QtQuick.Controls

ApplicationWindow {
    id: window
    width: 390
    height: 844
    visible: true
    title: Services.tr("app_name")
    color: Theme.background

    StartView {
        anchors.fill: parent
    }
}
