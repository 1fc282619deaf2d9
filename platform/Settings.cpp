#include "platform/Settings.h"

Settings::Settings(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

bool Settings::contains(const QString& key) const {
    QMutexLocker lock(&mutex_);
    return settings_->contains(key);
}

QVariant Settings::value(const QString& key) const {
    QMutexLocker lock(&mutex_);
    return settings_->value(key);
}

std::optional<qint64> Settings::integer(const QString& key) const {
    QMutexLocker lock(&mutex_);
    if (!settings_->contains(key)) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 number = settings_->value(key).toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

void Settings::setValue(const QString& key, const QVariant& value) {
    QMutexLocker lock(&mutex_);
    settings_->setValue(key, value);
    settings_->sync();
}

void Settings::remove(const QString& key) {
    QMutexLocker lock(&mutex_);
    settings_->remove(key);
    settings_->sync();
}

void Settings::sync() {
    QMutexLocker lock(&mutex_);
    settings_->sync();
}
