/*
 * Resolves a profile folder from the command line and derives its documents, settings and
 * configuration paths from it. The folder is made absolute at construction, so a relative
 * --profile-dir depends on the working directory at that moment.
 */
#include "platform/Profile.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

Profile::Profile(QString folder) : folder_(QDir(folder).absolutePath()) {}

Profile Profile::named(const QString& name) {
    // Without a generic data location, it falls back to .local/share under the home folder.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) {
        base = QDir::homePath() + QStringLiteral("/.local/share");
    }
    return Profile(QDir(base).filePath(QStringLiteral("kestrova/profiles/") + name));
}

std::optional<Profile> Profile::fromArguments(const QStringList& arguments, QString* error) {
    std::optional<Profile> chosen;
    // Index 0, the program itself, is skipped. Giving either option twice, or ending the arguments
    // with one, is an error, so "--profile a --profile-dir b" fails at the second option.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg != QLatin1String("--profile") && arg != QLatin1String("--profile-dir")) {
            continue;
        }
        if (chosen || i + 1 >= arguments.size()) {
            *error = QStringLiteral("give one --profile NAME or --profile-dir DIR");
            return std::nullopt;
        }
        const QString value = arguments.at(++i);
        if (arg == QLatin1String("--profile-dir")) {
            chosen = Profile(value);
            continue;
        }
        // A profile name is a folder name, never a path.
        static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
        // The first character may not be '.', so "." and ".." cannot name the profiles folder
        // itself or its parent.
        if (!valid.match(value).hasMatch()) {
            *error = QStringLiteral("a profile name holds only letters, digits, '.', '_' and '-'");
            return std::nullopt;
        }
        chosen = named(value);
    }
    return chosen ? chosen : named(QStringLiteral("default"));
}

QString Profile::documentsFolder() const {
    return QDir(folder_).filePath(QStringLiteral("Documents"));
}

QString Profile::settingsFile() const {
    return QDir(folder_).filePath(QStringLiteral("settings.ini"));
}

QString Profile::configFile() const {
    return QDir(folder_).filePath(QStringLiteral("kestrova.json"));
}
