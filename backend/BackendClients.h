#pragma once

#include "backend/RestAuth.h"
#include "backend/RestDatabase.h"
#include "backend/RestFileStore.h"

#include <memory>

class Profile;

// The three clients of one kestrova-server for one profile, each with its own long-lived
// connections. The database and the file store take their tokens from the accounts client.
struct BackendClients {
    std::unique_ptr<RestAuth> auth;
    std::unique_ptr<RestDatabase> database;
    std::unique_ptr<RestFileStore> files;

    // Clients of the server at `serverUrl`; the signed-in user is kept in the profile's folder.
    static BackendClients connect(Scheduler& scheduler, const QUrl& serverUrl,
                                  const Profile& profile);
    // The file, in the profile's folder, that keeps the signed-in user between starts.
    static QString accountFile(const Profile& profile);
};
