#pragma once

#include <QMutex>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// The user-defaults store of one profile ("settings.ini" in the profile folder). Saves write
// "databaseTimestamp" from the background thread, so every access holds a lock.
class Settings {
public:
    explicit Settings(const QString& filePath);

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    void sync();

private:
    mutable QMutex mutex_;
    std::unique_ptr<QSettings> settings_;
};
