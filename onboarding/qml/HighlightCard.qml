import QtQuick
import QtQuick.Layouts
import Kestrova.Onboarding
import Kestrova.Platform

// Pages 2 and 4 of the pager: a card with a short heading and one thing the app does, in the
// review card's form (fill "#80A7F4", outline "#0054fc", corner radius 15).
Item {
    id: card
    property string headingKey
    property string textKey
    property color textColor
    // The pager's width; the card takes 80 % of it.
    property real pagerWidth: width

    Rectangle {
        objectName: "highlightCard"
        anchors.centerIn: parent
        width: card.pagerWidth * 0.8
        height: column.implicitHeight + 8
        radius: 15
        color: OnboardingColors.colorFromHex("#80A7F4")
        border.color: OnboardingColors.colorFromHex("#0054fc")
        border.width: 2

        ColumnLayout {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 4
            spacing: 0
            Text {
                objectName: "highlightHeading"
                Layout.fillWidth: true
                Layout.topMargin: 5
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: Texts.tr(card.headingKey)
                font.pixelSize: Theme.textSize(22)
                font.bold: true
                color: card.textColor
            }
            Text {
                objectName: "highlightText"
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: Texts.tr(card.textKey)
                font.pixelSize: Theme.textSize(20)
                color: card.textColor
            }
        }
    }
}
