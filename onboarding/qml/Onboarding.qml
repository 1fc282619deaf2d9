import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kestrova.Onboarding
import Kestrova.Platform

// The first-launch pager: five pages (the shopping list, a highlight, sharing, a highlight, the
// invitation to rate), paged by swipes, "next" or the Left and Right arrow keys, with skip on
// pages 1 to 4. The last page only says that a rating will be asked for later: the review
// prompt's own schedule asks after real use, never the pager. Ending it (skip, or next on page 5)
// emits `finished`.
Rectangle {
    id: onboarding
    signal finished()
    // The page shown, 1 to 5.
    property int selection: 1

    readonly property bool dark: Theme.dark
    readonly property color accent: OnboardingColors.colorFromHex("#E19F65")
    readonly property color textColor: OnboardingColors.textColor(dark)
    readonly property color textColorReversed: OnboardingColors.textColorReversed(dark)
    readonly property int pageCount: 5

    color: OnboardingColors.colorFromHex(dark ? "#222222" : "#F2F2F2")

    function endOnboarding() {
        finished()
    }
    function next() {
        if (selection <= 4)
            selection = selection + 1
        else
            endOnboarding()
    }
    onSelectionChanged: {
        if (pager.currentIndex !== selection - 1)
            pager.setCurrentIndex(selection - 1)
    }
    Component.onCompleted: pager.setCurrentIndex(selection - 1)

    // The arrow keys page, wherever the focus is in the pager (its buttons pass them on).
    focus: true
    Keys.onRightPressed: if (selection < pageCount) selection = selection + 1
    Keys.onLeftPressed: if (selection > 1) selection = selection - 1

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SwipeView {
            id: pager
            objectName: "pager"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            onCurrentIndexChanged: onboarding.selection = currentIndex + 1

            OnboardingPage {
                imageName: "shopping_onboarding"
                titleKey: "shopping_list"
                textKey: "onboarding"
                textColor: onboarding.textColor
            }
            HighlightCard {
                headingKey: "onboarding_highlight1"
                textKey: "onboardingReview1"
                textColor: onboarding.textColor
                pagerWidth: pager.width
            }
            OnboardingPage {
                imageName: "app_sync"
                titleKey: "link_partner"
                textKey: "instant_partner_share_title"
                textColor: onboarding.textColor
            }
            HighlightCard {
                headingKey: "onboarding_highlight2"
                textKey: "onboardingReview2"
                textColor: onboarding.textColor
                pagerWidth: pager.width
            }
            OnboardingPage {
                objectName: "ratePage"
                imageName: "review_beg"
                titleKey: "rate_this_app"
                textKey: "onboarding_rate"
                textColor: onboarding.textColor
            }
        }

        PageIndicator {
            objectName: "pageIndicator"
            Layout.alignment: Qt.AlignHCenter
            count: onboarding.pageCount
            currentIndex: pager.currentIndex
            interactive: false
            delegate: Rectangle {
                required property int index
                implicitWidth: 8
                implicitHeight: 8
                radius: 4
                color: onboarding.accent
                opacity: index === pager.currentIndex ? 1 : 0.2
            }
        }

        // The control row: skip at the leading side (pages 1 to 4), next at the trailing side.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 8
            Layout.bottomMargin: 24
            Rectangle {
                objectName: "skipButton"
                activeFocusOnTab: visible
                Accessible.role: Accessible.Button
                Accessible.name: skipLabel.text
                Accessible.focusable: true
                Accessible.onPressAction: onboarding.endOnboarding()
                Keys.onReturnPressed: onboarding.endOnboarding()
                Keys.onEnterPressed: onboarding.endOnboarding()
                Keys.onSpacePressed: onboarding.endOnboarding()
                FocusRing {}
                visible: onboarding.selection < onboarding.pageCount
                implicitWidth: skipLabel.implicitWidth + 32
                implicitHeight: skipLabel.implicitHeight + 16
                radius: height / 2
                color: "transparent"
                border.color: onboarding.accent
                border.width: 2
                Text {
                    id: skipLabel
                    anchors.centerIn: parent
                    text: Texts.tr("u_skip_u").replace("<u>", "").replace("</u>", "")
                    color: onboarding.accent
                    font.pixelSize: Theme.textSize(17)
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: onboarding.endOnboarding()
                }
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                objectName: "nextButton"
                activeFocusOnTab: visible
                Accessible.role: Accessible.Button
                Accessible.name: nextLabel.text
                Accessible.focusable: true
                Accessible.onPressAction: onboarding.next()
                Keys.onReturnPressed: onboarding.next()
                Keys.onEnterPressed: onboarding.next()
                Keys.onSpacePressed: onboarding.next()
                FocusRing {}
                implicitWidth: nextLabel.implicitWidth + 32
                implicitHeight: nextLabel.implicitHeight + 16
                radius: height / 2
                color: onboarding.accent
                Text {
                    id: nextLabel
                    anchors.centerIn: parent
                    text: Texts.tr("next")
                    color: onboarding.textColorReversed
                    font.pixelSize: Theme.textSize(17)
                    font.bold: true
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: onboarding.next()
                }
            }
        }
    }
}
