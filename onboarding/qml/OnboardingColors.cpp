/*
 * Turns hex texts into QColor for views: each 0-255 component of HexColor is divided by 255, so
 * 255 becomes 1.0 and 128 about 0.502.
 */
#include "onboarding/qml/OnboardingColors.h"

#include "onboarding/HexColor.h"

QColor OnboardingColors::colorFromHex(const QString& text) const {
    const HexColor color = ::colorFromHex(text);
    return QColor::fromRgbF(float(color.red) / 255.0f, float(color.green) / 255.0f,
                            float(color.blue) / 255.0f, float(color.alpha) / 255.0f);
}

QColor OnboardingColors::textColor(bool dark) const {
    return colorFromHex(dark ? QStringLiteral("#F2F2F2") : QStringLiteral("#222222"));
}

QColor OnboardingColors::textColorReversed(bool dark) const {
    return colorFromHex(dark ? QStringLiteral("#222222") : QStringLiteral("#F2F2F2"));
}
