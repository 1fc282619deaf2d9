#pragma once

#include <QString>

#include <optional>

// The signed-in user as kept between starts: user id, e-mail and refresh token, in a file of the
// profile that only the user may read. The ID token is never written.
struct SignedInAccount {
    QString uid;
    QString email;
    QString refreshToken;

    static std::optional<SignedInAccount> load(const QString& file);
    // Written whole and atomically, created with mode 0600; false when it could not be written.
    bool save(const QString& file) const;
    static void forget(const QString& file);
};
