/*
 * Builds the three REST clients for one server and one profile, creating the profile's folder
 * first so that the accounts client can keep its file there.
 */
#include "backend/BackendClients.h"

#include "platform/Profile.h"

#include <QDir>

BackendClients BackendClients::connect(Scheduler& scheduler, const QUrl& serverUrl,
                                       const Profile& profile) {
    QDir().mkpath(profile.folder());
    BackendClients clients;
    clients.auth = std::make_unique<RestAuth>(scheduler, serverUrl, accountFile(profile));
    // The auth client is created first because the database and file store are given a reference
    // to it. Being declared first in the struct, it is also destroyed last.
    clients.database = std::make_unique<RestDatabase>(scheduler, serverUrl, *clients.auth);
    clients.files = std::make_unique<RestFileStore>(scheduler, serverUrl, *clients.auth);
    return clients;
}

QString BackendClients::accountFile(const Profile& profile) {
    return QDir(profile.folder()).filePath(QStringLiteral("account.json"));
}
