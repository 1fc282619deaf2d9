/*
 * Startup helpers that fill a Config from the profile's file and an optional extra one, and set
 * the services' locale and translations.
 */
#include "app/StartupSettings.h"

std::optional<QString> loadConfig(Config& config, const Profile& profile,
                                  const QString& extraFile) {
    for (const QString& file : {profile.configFile(), extraFile}) {
        if (file.isEmpty()) {
            continue;
        }
        if (auto error = config.loadFile(file)) {
            return error;
        }
    }
    return std::nullopt;
}

void useLocale(AppServices::Parts& parts, const QString& locale) {
    parts.locale = LocaleInfo::fromIdentifier(locale);
    // The localizer gets the tag with a hyphen, so "pt_BR" becomes "pt-BR"; the copy leaves locale
    // itself unchanged.
    parts.localizer = std::make_unique<Localizer>(QStringLiteral(":/i18n"),
                                                  QStringList{QString(locale).replace(u'_', u'-')});
}
