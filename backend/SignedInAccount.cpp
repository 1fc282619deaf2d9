/*
 * Keeps the signed-in account in a small JSON file. load reads the file back and rejects a record
 * that has no uid or no refresh token. save replaces the file through a private temporary file and
 * a rename, and forget deletes it.
 */
#include "backend/SignedInAccount.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<SignedInAccount> SignedInAccount::load(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // A file that is unreadable or is not a JSON object gives an empty object. Every field then
    // comes out empty, so the check below rejects it. The e-mail may stay empty.
    const QJsonObject object = QJsonDocument::fromJson(in.readAll()).object();
    SignedInAccount account{object.value(QStringLiteral("uid")).toString(),
                            object.value(QStringLiteral("email")).toString(),
                            object.value(QStringLiteral("refreshToken")).toString()};
    if (account.uid.isEmpty() || account.refreshToken.isEmpty()) {
        return std::nullopt;
    }
    return account;
}

bool SignedInAccount::save(const QString& file) const {
    const QByteArray json =
        QJsonDocument(QJsonObject{{QStringLiteral("uid"), uid},
                                  {QStringLiteral("email"), email},
                                  {QStringLiteral("refreshToken"), refreshToken}})
            .toJson(QJsonDocument::Compact);
    // The temporary file is private from its first byte; the rename makes it whole at once.
    const QByteArray target = QFile::encodeName(file);
    const QByteArray temporary = target + ".new";
    ::unlink(temporary.constData());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    qsizetype written = 0;
    // write may store fewer bytes than it was asked to, so the loop continues from the offset
    // reached until the whole body is written.
    while (written < json.size()) {
        const ssize_t n = ::write(fd, json.constData() + written, size_t(json.size() - written));
        if (n <= 0) {
            ::close(fd);
            ::unlink(temporary.constData());
            return false;
        }
        written += n;
    }
    // The data reaches the disk before the rename, so the new name never points at a file whose
    // bytes are still missing.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

void SignedInAccount::forget(const QString& file) {
    QFile::remove(file);
}
