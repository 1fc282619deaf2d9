#include "app/BackendAccountActions.h"

#include "platform/AuthService.h"
#include "store/MealPlan.h"

BackendAccountActions::BackendAccountActions(AuthService& auth, RealtimeDatabase* database,
                                             FileStore* files, MealPlan& store)
    : auth_(auth)
    , store_(store)
    , deletion_(auth, database, files) {}

void BackendAccountActions::signOutUser() {
    store_.uploadBackup();
    auth_.signOut();
}

void BackendAccountActions::deleteAccount(bool retry, Done done) {
    deletion_.deleteAccount(retry, store_.connections(), std::move(done));
}
