import QtQuick
import Kestrova

// The onboarding pager on the very first launch, the root view otherwise. Ending the pager
// builds a new root view with a new store.
Item {
    id: start

    StartViewModel {
        id: model
        services: Services
    }

    Loader {
        anchors.fill: parent
        sourceComponent: model.isFirstUse ? onboarding : root
    }
    Component {
        id: onboarding
        Onboarding {
            onFinished: model.isFirstUse = false
        }
    }
    Component {
        id: root
        ContentView {}
    }

    Component.onCompleted: model.appeared()
}
