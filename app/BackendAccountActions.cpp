#include "app/BackendAccountActions.h"

#include "platform/AuthService.h"
#include "platform/Delays.h"
#include "platform/Scheduler.h"
#include "store/MealPlan.h"

#include <memory>
#include <utility>

BackendAccountActions::BackendAccountActions(AuthService& auth, RealtimeDatabase* database,
                                             FileStore* files, MealPlan& store)
    : auth_(auth)
    , store_(store)
    , deletion_(auth, database, files) {}

void BackendAccountActions::signOutUser(std::function<void()> signedOut) {
    // What this phone saved goes up while the user can still write it; a server out of reach
    // holds the sign-out only briefly (the files keep the lists for the user's next sign-in).
    auto once = std::make_shared<bool>(false);
    auto finish = [this, once, signedOut = std::move(signedOut)] {
        if (std::exchange(*once, true)) {
            return;
        }
        auth_.signOut();
        if (signedOut) {
            signedOut();
        }
    };
    store_.context().scheduler.onMainAfter(Delays::signOutUploadWait, finish);
    store_.uploadBackup(finish);
}

void BackendAccountActions::deleteAccount(bool retry, Done done) {
    deletion_.deleteAccount(retry, store_.connections(), std::move(done));
}
