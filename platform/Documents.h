#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The app's private documents folder. Files are written whole and atomically (the old file stays
// intact until the new one is complete) and never held open. Safe to use from any thread.
class Documents {
public:
    explicit Documents(QString folder);

    const QString& folder() const { return folder_; }
    QString pathOf(const QString& fileName) const;

    // The file's text, or nothing when it is missing, unreadable or not valid UTF-8.
    std::optional<QString> readText(const QString& fileName) const;
    std::optional<QByteArray> readBytes(const QString& fileName) const;

    // Replaces the file atomically. Returns the error text on failure.
    std::optional<QString> writeText(const QString& fileName, const QString& text) const;
    std::optional<QString> writeBytes(const QString& fileName, const QByteArray& bytes) const;


private:
    QString folder_;
};
