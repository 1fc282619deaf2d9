import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrova.Account
import Kestrova.Platform

// The sign-in screen, pushed over the shopping tab: e-mail and password, "sign in" and "create
// account", the server's answer under the fields, a busy state while it runs. The other sign-in
// providers get their buttons below the form.
Rectangle {
    id: view
    color: Theme.background

    property LoginViewModel model
    readonly property LoginViewModel loginModel: model
    // The flow ended; the root view pops the screen.
    signal finished(bool signedIn)

    Component.onCompleted: model.reset()
    // Escape leaves the screen as "cancel" does (not while a sign-in runs).
    Keys.onEscapePressed: if (!loginModel.busy) loginModel.cancel()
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
        enabled: !loginModel.busy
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
        // The Google and Apple sign-in buttons go here.
        ColumnLayout {
            objectName: "providerButtons"
            Layout.fillWidth: true
        }
    }
}
