#pragma once

// Account operations the root view triggers (sign-out, deletion of the account).
class AccountActions {
public:
    virtual ~AccountActions() = default;
    virtual void signOutUser() = 0;
    // `retry`: the deletion follows a fresh sign-in that it asked for.
    virtual void deleteAccount(bool retry) = 0;
};

// Without a backend there is no account to sign out of or delete.
class LocalOnlyAccountActions final : public AccountActions {
public:
    void signOutUser() override {}
    void deleteAccount(bool) override {}
};
