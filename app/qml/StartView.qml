import QtQuick
import Kestrova
import Kestrova.Platform
import Kestrova.Lists
import Kestrova.Shopping
import Kestrova.Home
import Kestrova.Lookup
import Kestrova.Account
import Kestrova.Onboarding

// The onboarding pager on the very first launch, the root view otherwise. Nothing is shown before
// the first-launch check has run, so a first launch builds its root view only when the pager
// ends and the store is loaded once.
Item {
    id: start

    StartViewModel {
        id: model
        services: Services
    }

    property bool checked: false
    Loader {
        anchors.fill: parent
        sourceComponent: !start.checked ? null : model.isFirstUse ? onboarding : root
    }
    Component {
        id: onboarding
        Onboarding {
            objectName: "onboarding"
            onFinished: model.isFirstUse = false
        }
    }
    Component {
        id: root
        ContentView { objectName: "contentView" }
    }

    Component.onCompleted: {
        model.appeared()
        checked = true
    }
}
