import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrova.Sharing
import Kestrova.Platform

// The connections screen, pushed over the shopping tab: the confirmation after a request, the
// list of the user's connections with an add button, or the form that asks for a connection by
// e-mail.
Rectangle {
    id: view
    color: Theme.background

    property ConnectionViewModel model
    readonly property ConnectionViewModel sharing: model
    // The screen is done; the root view pops it.
    signal closed()

    // A new visit: initial values, and the rows when the list is what shows.
    // The screen takes the focus from the root view beneath it; Escape closes it.
    Keys.onEscapePressed: view.closed()
    Component.onCompleted: {
        forceActiveFocus()
        model.reset()
        if (model.content === "list")
            model.loadMyConnections()
    }
    Connections {
        target: view.model
        function onCloseRequested() { view.closed() }
    }

    // The navigation bar: back on the leading side, "+" on the trailing side over the list.
    RowLayout {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: Theme.margin / 2
        height: 44
        IconButton {
            objectName: "closeButton"
            name: "xmark"
            size: 26
            accessibleName: Texts.tr("close")
            onClicked: view.closed()
        }
        Item { Layout.fillWidth: true }
        IconButton {
            objectName: "addButton"
            visible: sharing.content === "list"
            name: "plus"
            size: 28
            bold: true
            accessibleName: Texts.tr("link_partner")
            onClicked: sharing.addNewConnection = true
        }
    }

    Text {
        objectName: "confirmationText"
        visible: sharing.content === "confirmation"
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.margin, 420)
        text: Texts.tr("connection_requested_message")
        color: Theme.text
        font.pixelSize: Theme.textSize(17)
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
    }

    // 2. The list of connections.
    ColumnLayout {
        objectName: "connectionList"
        visible: sharing.content === "list"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Theme.margin
        spacing: 12
        onVisibleChanged: if (visible && sharing) sharing.loadMyConnections()

        readonly property color outline: Theme.dark ? "white" : "black"
        readonly property color headerColor: "#8e44ad"

        Text {
            text: Texts.tr("sharing_connections")
            color: Theme.text
            font.pixelSize: Theme.textSize(28)
            font.bold: true
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 40
            radius: height / 2
            color: "transparent"
            border.width: 1
            border.color: parent.outline
            RowLayout {
                id: header
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 0
                Text {
                    Layout.preferredWidth: header.width * 0.45
                    text: Texts.tr("connected_person")
                    color: "#8e44ad"
                    font.pixelSize: Theme.textSize(15)
                    font.bold: true
                }
                Text {
                    Layout.preferredWidth: header.width * 0.22
                    text: Texts.tr("status")
                    color: "#8e44ad"
                    font.pixelSize: Theme.textSize(15)
                    font.bold: true
                }
                Text {
                    Layout.fillWidth: true
                    text: Texts.tr("action")
                    color: "#8e44ad"
                    font.pixelSize: Theme.textSize(15)
                    font.bold: true
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 22
            color: "transparent"
            border.width: 1
            border.color: parent.outline
            ListView {
                id: rows
                objectName: "connectionRows"
                anchors.fill: parent
                anchors.margins: 8
                clip: true
                model: sharing.myConnections
                delegate: RowLayout {
                    id: row
                    required property int index
                    required property string mail
                    required property string status
                    required property string action
                    required property bool waiting
                    // The same columns as the header, whose row is inset the same way.
                    readonly property real columns: rows.width - 16
                    width: rows.width
                    height: Theme.rowHeight
                    spacing: 0
                    Text {
                        Layout.preferredWidth: row.columns * 0.45
                        Layout.leftMargin: 8
                        text: row.mail
                        color: Theme.text
                        font.pixelSize: Theme.textSize(15)
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "rowStatus" + row.index
                        Layout.preferredWidth: row.columns * 0.22
                        Layout.fillHeight: true
                        text: row.status
                        // A partner whose phone takes no changes stands out.
                        color: row.waiting ? "#c0392b" : Theme.secondaryText
                        font.pixelSize: Theme.textSize(13)
                        // A long status takes two lines before it gets smaller.
                        wrapMode: Text.WordWrap
                        maximumLineCount: 2
                        verticalAlignment: Text.AlignVCenter
                        fontSizeMode: Text.Fit
                        minimumPixelSize: 10
                    }
                    TextButton {
                        objectName: "rowAction" + row.index
                        visible: row.action !== ""
                        text: row.action
                        onClicked: endQuestion.ask(row.index, row.mail)
                    }
                    Item { Layout.fillWidth: true }
                }
            }
        }
    }

    // 3. The form.
    ColumnLayout {
        objectName: "connectionForm"
        visible: sharing.content === "form"
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.margin, 420)
        spacing: 12

        Text {
            Layout.fillWidth: true
            text: Texts.tr("enter_email")
            color: Theme.text
            font.pixelSize: Theme.textSize(17)
            wrapMode: Text.WordWrap
        }
        RoundedTextField {
            objectName: "mailField"
            Layout.fillWidth: true
            placeholderText: Texts.tr("email")
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            enabled: !sharing.busy
            text: sharing.connectionMail
            onTextEdited: sharing.connectionMail = text
            onAccepted: sharing.request()
        }
        Text {
            objectName: "errorText"
            Layout.fillWidth: true
            visible: sharing.error !== ""
            text: sharing.error
            color: Theme.destructive
            font.pixelSize: Theme.textSize(15)
            font.bold: true
            wrapMode: Text.WordWrap
        }
        RowLayout {
            Layout.fillWidth: true
            TextButton {
                objectName: "cancelButton"
                text: Texts.tr("cancel")
                onClicked: sharing.cancel()
            }
            Item { Layout.fillWidth: true }
            BusyIndicator {
                running: sharing.busy
                visible: running
                implicitWidth: 28
                implicitHeight: 28
            }
            TextButton {
                objectName: "okButton"
                text: Texts.tr("ok")
                enabled: !sharing.busy
                onClicked: sharing.request()
            }
        }
    }

    // Ending a connection or taking back a request asks first.
    Popup {
        id: endQuestion
        objectName: "endConnectionQuestion"
        property int row: -1
        property string mail
        function ask(index, address) {
            row = index
            mail = address
            open()
        }
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 64 : 300, 340)
        modal: true
        focus: true
        padding: 18
        onOpened: noButton.forceActiveFocus()
        background: Rectangle {
            radius: 14
            color: Theme.surfaceRaised
            border.color: Theme.separator
        }
        contentItem: ColumnLayout {
            spacing: 14
            Text {
                objectName: "endConnectionText"
                Layout.fillWidth: true
                text: Texts.tr("end_connection_question").arg(endQuestion.mail)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.text
                font.pixelSize: Theme.textSize(16)
            }
            RowLayout {
                Layout.fillWidth: true
                TextButton {
                    id: noButton
                    objectName: "endConnectionNo"
                    text: Texts.tr("no")
                    onClicked: endQuestion.close()
                }
                Item { Layout.fillWidth: true }
                TextButton {
                    objectName: "endConnectionYes"
                    text: Texts.tr("yes")
                    bold: true
                    color: Theme.destructive
                    onClicked: {
                        endQuestion.close()
                        sharing.endConnection(endQuestion.row)
                    }
                }
            }
        }
    }
}
