/*
 * Points the given parts at a backend: an override URL replaces the configured one, and only a
 * non-empty, valid URL creates the auth, database and file clients. Without one only the config
 * may change, and AppServices later falls back to its local-only defaults.
 */
#include "app/BackendWiring.h"

#include "backend/BackendClients.h"
#include "platform/QtScheduler.h"

void wireBackend(AppServices::Parts& parts, Config& config, const Profile& profile,
                 const QString& override, Scheduler* networkClock) {
    if (!override.isEmpty()) {
        config.set(QStringLiteral("backendUrl"), override);
    }
    const QUrl url(config.backendUrl());
    if (config.backendUrl().isEmpty() || !url.isValid()) {
        return;
    }
    if (!parts.scheduler) {
        parts.scheduler = std::make_unique<QtScheduler>();
    }
    // A separate network clock, when given, times the clients instead of the scheduler.
    BackendClients clients =
        BackendClients::connect(networkClock ? *networkClock : *parts.scheduler, url, profile);
    // The plain pointers are taken before the moves below, while clients still owns the objects.
    parts.rest = {clients.auth.get(), clients.database.get(), clients.files.get()};
    parts.auth = std::move(clients.auth);
    parts.database = std::move(clients.database);
    parts.fileStore = std::move(clients.files);
}
