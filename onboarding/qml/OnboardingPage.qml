import QtQuick
import QtQuick.Layouts
import Kestrova.Onboarding
import Kestrova.Platform

// Pages 1 and 3 of the pager: an image, a title in the large-title font and a text, between
// flexible spaces.
Item {
    id: page
    property string imageName
    property string titleKey
    property string textKey
    property color textColor

    ColumnLayout {
        anchors.fill: parent
        anchors.bottomMargin: 16
        spacing: 0
        Item { Layout.fillHeight: true }
        Image {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(page.width, page.height * 0.5) - 40
            Layout.margins: 20
            source: page.imageName !== "" ? Theme.image(page.imageName) : ""
            sourceSize: Qt.size(600, 600)
            fillMode: Image.PreserveAspectFit
            // A picture beside the page's own text: nothing to read out.
            Accessible.ignored: true
        }
        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: Texts.tr(page.titleKey)
            font.pixelSize: Theme.textSize(34)
            font.bold: true
            color: page.textColor
        }
        Text {
            Layout.fillWidth: true
            Layout.margins: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: Texts.tr(page.textKey)
            font.pixelSize: Theme.textSize(20)
            color: page.textColor
        }
        Item { Layout.fillHeight: true }
    }
}
