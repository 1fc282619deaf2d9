#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// One "phone": its own documents folder, settings and configuration, so that two profiles can
// run side by side on one machine (--profile NAME or --profile-dir DIR).
class Profile {
public:
    explicit Profile(QString folder);

    // The folder of a named profile under the user's data location.
    static Profile named(const QString& name);
    // Reads --profile NAME / --profile-dir DIR from the arguments; the default profile otherwise.
    // Returns nothing and sets `error` when the options are malformed.
    static std::optional<Profile> fromArguments(const QStringList& arguments, QString* error);

    const QString& folder() const { return folder_; }
    QString documentsFolder() const;
    QString settingsFile() const;
    QString configFile() const;

private:
    QString folder_;
};
