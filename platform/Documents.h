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

    // The file's text, or nothing when it is missing or cannot be read. Bytes that are not valid
    // UTF-8 are read leniently: each invalid sequence becomes U+FFFD, and `validUtf8` (when
    // given) says whether there was any.
    std::optional<QString> readText(const QString& fileName, bool* validUtf8 = nullptr) const;
    std::optional<QByteArray> readBytes(const QString& fileName) const;

    // Replaces the file atomically. Returns the error text on failure.
    std::optional<QString> writeText(const QString& fileName, const QString& text) const;
    std::optional<QString> writeBytes(const QString& fileName, const QByteArray& bytes) const;

    // Keeps `bytes`, the content of `fileName`, beside it as "<fileName>.unreadable-<now>" (seconds
    // since 1970), unless such a copy with the same bytes is already there. Returns the error text
    // on failure.
    std::optional<QString> keepUnreadableCopy(const QString& fileName, const QByteArray& bytes,
                                              qint64 now) const;

private:
    QString folder_;
};
