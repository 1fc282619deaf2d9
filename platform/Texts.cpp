/*
 * Looks each key up in the Localizer, with the locale fixed at construction.
 */
#include "platform/Texts.h"

Texts::Texts(const Localizer& localizer, LocaleInfo locale, QObject* parent)
    : QObject(parent)
    , localizer_(localizer)
    , locale_(std::move(locale)) {}

QString Texts::tr(const QString& key) const {
    return localizer_.localizedText(key, locale_);
}
