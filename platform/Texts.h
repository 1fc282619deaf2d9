#pragma once

#include "platform/Localizer.h"

#include <QObject>

// The localized texts of the current locale: `tr(key)` is the text of a localization key, with
// the language-folder rules of the Localizer. Models and views look every visible text up here.
class Texts : public QObject {
    Q_OBJECT
public:
    Texts(const Localizer& localizer, LocaleInfo locale, QObject* parent = nullptr);

    Q_INVOKABLE QString tr(const QString& key) const;
    const LocaleInfo& locale() const { return locale_; }

private:
    const Localizer& localizer_;
    LocaleInfo locale_;
};
