import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrova.Onboarding
import Kestrova.Platform

// The app's own review popup: the "review_beg" image, the question, and "no" / "yes". Close and
// "no" hide it; "yes" hides it, stops the schedule for good and asks for a review.
Item {
    id: popup
    property ReviewPrompt reviewPrompt: null
    // Two-way with the root view's flag of the same name.
    property bool showReviewPopup: true
    signal showReviewPopupEdited(bool value)

    function hide() {
        showReviewPopup = false
        showReviewPopupEdited(false)
    }
    // Escape closes it as its close button does; it takes the focus when it comes up, so the
    // keyboard reaches its buttons first.
    Keys.onEscapePressed: hide()
    Component.onCompleted: forceActiveFocus()
    function answerYes() {
        hide()
        if (reviewPrompt)
            reviewPrompt.agreeToRate()
    }

    Rectangle {
        id: shadow
        anchors.fill: card
        anchors.margins: -2
        radius: 22
        color: Qt.rgba(0, 0, 0, 0.33)
        opacity: 0.6
    }
    Rectangle {
        id: card
        anchors.fill: parent
        radius: 20
        clip: true
        color: Theme.dark ? "#1c1c1e" : "#ffffff"

        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            IconButton {
                objectName: "reviewCloseButton"
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 12
                Layout.rightMargin: 12
                name: "xmark"
                size: 26
                color: Theme.dark ? "white" : "black"
                accessibleName: Texts.tr("close")
                onClicked: popup.hide()
            }
            ScrollView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: availableWidth
                ScrollBar.vertical.policy: ScrollBar.AsNeeded
                ColumnLayout {
                    width: parent.width
                    spacing: 12
                    Image {
                        Layout.fillWidth: true
                        Layout.leftMargin: 35 + 16
                        Layout.rightMargin: 35 + 16
                        Layout.topMargin: 8
                        Layout.preferredHeight: width * sourceSize.height / Math.max(1, sourceSize.width)
                        source: Theme.image("review_beg")
                        Accessible.ignored: true
                        sourceSize: Qt.size(780, 1200)
                        fillMode: Image.PreserveAspectFit
                    }
                    Text {
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: Texts.tr("beg_for_review")
                        font.pixelSize: Theme.textSize(13)
                        color: Theme.text
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.margins: 16
                        TextButton {
                            objectName: "reviewNoButton"
                            text: Texts.tr("no") + " \u{1F622}"
                            size: 28
                            onClicked: popup.hide()
                        }
                        Item { Layout.fillWidth: true }
                        TextButton {
                            objectName: "reviewYesButton"
                            text: Texts.tr("yes") + " \u{1F603}"
                            size: 28
                            onClicked: popup.answerYes()
                        }
                    }
                }
            }
        }
    }
}
