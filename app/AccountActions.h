#pragma once

#include "account/AccountDeletion.h"

#include <functional>

// Account operations the root view triggers (sign-out, deletion of the account).
class AccountActions {
public:
    using Outcome = AccountDeletion::Outcome;
    using Done = std::function<void(Outcome)>;

    virtual ~AccountActions() = default;
    // `signedOut` runs once the user is signed out of the service.
    virtual void signOutUser(std::function<void()> signedOut) = 0;
    // `retry`: the deletion follows a fresh sign-in that it asked for. `done` tells the root view
    // what to show next.
    virtual void deleteAccount(bool retry, Done done) = 0;
};

// Without a backend there is no account to sign out of or delete.
class LocalOnlyAccountActions final : public AccountActions {
public:
    void signOutUser(std::function<void()> signedOut) override { signedOut(); }
    void deleteAccount(bool, Done done) override { done(Outcome::NobodySignedIn); }
};
