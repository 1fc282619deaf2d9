/*
 * Wraps one INI QSettings behind a mutex and decides when its changes reach disk. setValue and
 * remove mark the store dirty through changed(). Without a scheduler, changed() flushes at once;
 * otherwise it queues a single flush on the main queue. flush writes the file only while something
 * is dirty.
 */
#include "platform/Settings.h"

#include "platform/Scheduler.h"

Settings::Settings(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {
    // QSettings writes its changes itself on a later turn of its thread's event loop, outside
    // this lock; with no thread it never does, and every write is this class's.
    settings_->moveToThread(nullptr);
}

Settings::~Settings() {
    // Writes what is pending; a flush still queued later finds the store gone through its weak
    // pointer and does nothing.
    sync();
}

void Settings::writeBehind(Scheduler& scheduler) {
    QMutexLocker lock(&mutex_);
    scheduler_ = &scheduler;
}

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
    changed();
}

void Settings::remove(const QString& key) {
    QMutexLocker lock(&mutex_);
    settings_->remove(key);
    changed();
}

void Settings::changed() {
    dirty_ = true;
    if (!scheduler_) {
        flush();
        return;
    }
    // The flush already queued will carry this change too, so several writes in one turn cost one
    // file write.
    if (flushQueued_) {
        return;
    }
    flushQueued_ = true;
    // The task runs outside any setter, so it takes the lock itself.
    scheduler_->onMain([this, alive = std::weak_ptr<int>(life_)] {
        if (!alive.expired()) {
            QMutexLocker lock(&mutex_);
            flushQueued_ = false;
            flush();
        }
    });
}

void Settings::sync() {
    QMutexLocker lock(&mutex_);
    flush();
}

void Settings::flush() {
    // With nothing pending there is no file write and no count, so a sync() after the queued flush
    // has run costs nothing.
    if (!dirty_) {
        return;
    }
    dirty_ = false;
    settings_->sync();
    ++fileWrites_;
}

int Settings::fileWrites() const {
    QMutexLocker lock(&mutex_);
    return fileWrites_;
}
