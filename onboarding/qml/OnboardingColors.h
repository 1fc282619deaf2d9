#pragma once

#include <QColor>
#include <QObject>
#include <qqmlregistration.h>

// The onboarding's colour rules as views use them: `colorFromHex`, and the text colours
// `TextColor` (dark text on light, light text on dark) and `TextColorReversed`.
class OnboardingColors : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE QColor colorFromHex(const QString& text) const;
    // TextColor: "#F2F2F2" in dark mode, "#222222" in light mode.
    Q_INVOKABLE QColor textColor(bool dark) const;
    // TextColorReversed: "#222222" in dark mode, "#F2F2F2" in light mode.
    Q_INVOKABLE QColor textColorReversed(bool dark) const;
};
