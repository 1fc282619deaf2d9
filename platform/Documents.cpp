/*
 * Reads and writes whole files under one folder given at construction. Writes go through
 * QSaveFile, so the old file stays until commit renames the new one over it; failures come back as
 * error text. Reads return nothing on any open or read error, and keepUnreadableCopy compares
 * bytes with existing copies before it writes a new one.
 */
#include "platform/Documents.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

Documents::Documents(QString folder) : folder_(std::move(folder)) {}

QString Documents::pathOf(const QString& fileName) const {
    return QDir(folder_).filePath(fileName);
}

std::optional<QByteArray> Documents::readBytes(const QString& fileName) const {
    QFile file(pathOf(fileName));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // Open can succeed and the read still fail part way; such a partial read counts as no file.
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<QString> Documents::readText(const QString& fileName, bool* validUtf8) const {
    const auto bytes = readBytes(fileName);
    if (!bytes) {
        return std::nullopt;
    }
    // Stateless and given all the bytes at once, so an incomplete sequence at the end counts as an
    // error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*bytes);
    if (validUtf8) {
        *validUtf8 = !decoder.hasError();
    }
    return text;
}

std::optional<QString> Documents::keepUnreadableCopy(const QString& fileName,
                                                     const QByteArray& bytes, qint64 now) const {
    const QString prefix = fileName + QStringLiteral(".unreadable-");
    const QStringList kept = QDir(folder_).entryList({prefix + u'*'}, QDir::Files);
    for (const QString& copy : kept) {
        // A copy that cannot be read gives nothing, which never equals the bytes, so it does not
        // stop a new copy.
        if (readBytes(copy) == bytes) {
            return std::nullopt;
        }
    }
    return writeBytes(prefix + QString::number(now), bytes);
}

std::optional<QString> Documents::writeBytes(const QString& fileName,
                                             const QByteArray& bytes) const {
    // mkpath also returns true when the folder already exists.
    if (!QDir().mkpath(folder_)) {
        return QStringLiteral("Cannot create the folder %1").arg(folder_);
    }
    QSaveFile file(pathOf(fileName));
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    // A short write cancels the save, leaving any earlier file as it was.
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit()) {
        return file.errorString();
    }
    return std::nullopt;
}

std::optional<QString> Documents::writeText(const QString& fileName, const QString& text) const {
    return writeBytes(fileName, text.toUtf8());
}
