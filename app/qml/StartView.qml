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
            // kestrova --scene onboarding-N (a fresh profile): the pager at page N.
            selection: typeof startScene !== "undefined" && startScene.startsWith("onboarding-")
                       ? Number(startScene.substring(11)) : 1
            reviewPrompt: Services.reviewPrompt
            onFinished: model.isFirstUse = false
        }
    }
    Component {
        id: root
        ContentView { objectName: "contentView" }
    }

    // The pager's review request may find nothing to open the store page with: the address is
    // shown with a copy button, as the root view does for its menu's links.
    CopyTextDialog {
        id: pagerAddressDialog
        objectName: "pagerAddressDialog"
        title: Texts.tr("open_failed")
    }
    Connections {
        target: AppActions
        enabled: model.isFirstUse
        function onAddressNotOpened(address) { pagerAddressDialog.show(address) }
    }

    Component.onCompleted: {
        model.appeared()
        checked = true
    }
}
