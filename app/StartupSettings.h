#pragma once

#include "app/AppServices.h"

#include <optional>

// What the app and the CLI read at start, before they build the services.

// The profile's configuration file, then `extraFile` over it (the --config option, when given);
// the first error, if any.
std::optional<QString> loadConfig(Config& config, const Profile& profile,
                                  const QString& extraFile = {});
// The language and formats a --locale option names ("pt_BR"), with its texts.
void useLocale(AppServices::Parts& parts, const QString& locale);
