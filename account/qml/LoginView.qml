import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrova.Account
import Kestrova.Platform

// The sign-in screen, pushed over the shopping tab: e-mail and password, "sign in" and "create
// account", the server's answer under the fields, a busy state while it runs. Below the form, a
// button for each OpenID provider the configuration names (Google, then Apple); its sign-in runs
// in the browser while the screen is busy, and Cancel ends it.
Rectangle {
    id: view
    color: Theme.background

    property LoginViewModel model
    readonly property LoginViewModel loginModel: model
    // The flow ended; the root view pops the screen.
    signal finished(bool signedIn)

    Component.onCompleted: model.reset()
    // Escape leaves the screen as "cancel" does (not while the server answers a sign-in).
    Keys.onEscapePressed: if (!loginModel.busy || loginModel.waitingForBrowser) loginModel.cancel()
    Connections {
        target: view.model
        function onFinished(signedIn) { view.finished(signedIn) }
    }

    TextButton {
        objectName: "closeButton"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: Theme.margin / 2
        text: Texts.tr("cancel")
        enabled: !loginModel.busy || loginModel.waitingForBrowser
        onClicked: loginModel.cancel()
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.margin, 420)
        spacing: 12

        Text {
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            text: Texts.tr("login")
            color: Theme.text
            font.pixelSize: Theme.textSize(28)
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
        }
        RoundedTextField {
            id: emailField
            objectName: "emailField"
            Layout.fillWidth: true
            placeholderText: Texts.tr("email")
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            enabled: !loginModel.busy
            text: loginModel.email
            onTextEdited: loginModel.email = text
            onAccepted: passwordField.forceActiveFocus()
            Component.onCompleted: forceActiveFocus()
        }
        RoundedTextField {
            id: passwordField
            objectName: "passwordField"
            Layout.fillWidth: true
            placeholderText: Texts.tr("password")
            echoMode: TextInput.Password
            enabled: !loginModel.busy
            text: loginModel.password
            onTextEdited: loginModel.password = text
            onAccepted: loginModel.signIn()
        }
        Text {
            objectName: "errorText"
            Layout.fillWidth: true
            visible: loginModel.errorKey !== ""
            text: loginModel.errorKey !== "" ? Texts.tr(loginModel.errorKey) : ""
            color: Theme.destructive
            font.pixelSize: Theme.textSize(15)
            wrapMode: Text.WordWrap
        }
        Button {
            objectName: "signInButton"
            Layout.fillWidth: true
            Layout.topMargin: 4
            enabled: loginModel.canSubmit
            onClicked: loginModel.signIn()
            text: Texts.tr("login")
            Keys.onReturnPressed: loginModel.signIn()
            Keys.onEnterPressed: loginModel.signIn()
            contentItem: Text {
                text: parent.text
                color: "white"
                font.pixelSize: Theme.textSize(17)
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                implicitHeight: 48
                radius: Theme.corner
                color: Theme.tint
                opacity: parent.enabled ? (parent.down ? 0.7 : 1) : 0.4
                FocusRing { visible: parent.parent.visualFocus }
            }
        }
        TextButton {
            objectName: "createAccountButton"
            Layout.alignment: Qt.AlignHCenter
            text: Texts.tr("create_account")
            opacity: loginModel.canSubmit ? 1 : 0.4
            onClicked: loginModel.createAccount()
        }
        BusyIndicator {
            objectName: "busyIndicator"
            Layout.alignment: Qt.AlignHCenter
            running: loginModel.busy
            visible: running
        }
        ColumnLayout {
            objectName: "providerButtons"
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 12
            visible: loginModel.providers.length > 0

            Rectangle {
                Layout.fillWidth: true
                Layout.bottomMargin: 4
                implicitHeight: 1
                color: Theme.separator
            }
            Repeater {
                model: loginModel.providers
                delegate: Button {
                    id: providerButton
                    required property string modelData
                    // Google's button is light with a border, Apple's is the inverse of the page.
                    readonly property bool inverse: modelData === "apple"
                    readonly property color fill: inverse ? Theme.text : Theme.surface
                    objectName: "signInWith_" + modelData
                    Layout.fillWidth: true
                    enabled: !loginModel.busy
                    onClicked: loginModel.signInWith(modelData)
                    text: Texts.tr("sign_in_with_" + providerButton.modelData)
                    Accessible.name: text
                    Keys.onReturnPressed: loginModel.signInWith(modelData)
                    Keys.onEnterPressed: loginModel.signInWith(modelData)
                    contentItem: Text {
                        text: providerButton.text
                        color: providerButton.inverse ? Theme.background : Theme.text
                        font.pixelSize: Theme.textSize(17)
                        font.weight: Font.DemiBold
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }
                    background: Rectangle {
                        implicitHeight: 48
                        radius: Theme.corner
                        color: providerButton.fill
                        border.width: providerButton.inverse ? 0 : 1
                        border.color: Theme.separator
                        opacity: providerButton.enabled ? (providerButton.down ? 0.7 : 1) : 0.4
                        FocusRing { visible: providerButton.visualFocus }
                    }
                }
            }
        }
    }
}
