#pragma once

#include <QMutex>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class Scheduler;

// The user-defaults store of one profile ("settings.ini" in the profile folder). Saves write
// "databaseTimestamp" from the background thread, so every access holds a lock.
//
// Writes are batched: once `writeBehind` has named the main queue, the writes of one turn of it
// reach the file together, on the next turn. A key that must be on disk before the program goes
// on (one that says what the files or the server still owe) is followed by `sync()`, which
// writes everything pending at once. Whatever is pending is written when the store is destroyed.
class Settings {
public:
    explicit Settings(const QString& filePath);
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // Later writes wait for the next turn of `scheduler`'s main queue. Without it every write
    // reaches the file at once.
    void writeBehind(Scheduler& scheduler);

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    // Writes every pending change to the file now.
    void sync();
    // How often the file was written (benchmarks and tests).
    int fileWrites() const;

private:
    // Both called with the lock held.
    void changed();
    void flush();

    mutable QMutex mutex_;
    std::unique_ptr<QSettings> settings_;
    Scheduler* scheduler_ = nullptr;
    // Changes not yet in the file, and whether the main queue holds a flush for them.
    bool dirty_ = false;
    bool flushQueued_ = false;
    int fileWrites_ = 0;
    // Pending flushes check it: the store may be gone when the queue runs them.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};
