#pragma once

#include "app/AccountActions.h"

class MealPlan;

// Sign-out and deletion against the backend: a sign-out first uploads what this phone saved; a
// deletion removes the user's data and then the account.
class BackendAccountActions final : public AccountActions {
public:
    BackendAccountActions(AuthService& auth, RealtimeDatabase* database, FileStore* files,
                          MealPlan& store);

    void signOutUser(std::function<void()> signedOut) override;
    void deleteAccount(bool retry, Done done) override;

private:
    AuthService& auth_;
    MealPlan& store_;
    AccountDeletion deletion_;
};
