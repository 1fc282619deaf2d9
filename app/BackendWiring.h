#pragma once

#include "app/AppServices.h"

// The backend of a profile: the configured "backendUrl", or `override` when given (the --backend
// option of the app and the CLI). An empty address keeps the app local: nobody can sign in and
// the lists are neither backed up nor shared. The clients wait for the network on
// `networkClock` when given (the CLI's real clock beside its virtual one), else on the app's.
void wireBackend(AppServices::Parts& parts, Config& config, const Profile& profile,
                 const QString& override = {}, Scheduler* networkClock = nullptr);
