#pragma once

#include "platform/Failure.h"

#include <QString>

#include <functional>
#include <optional>

struct AuthUser {
    QString uid;
    std::optional<QString> email;
};

// The hosted authentication service: the current user, sign-up and sign-in with e-mail and
// password, sign-out, deletion of the current user. Completions arrive on the main thread.
class AuthService {
public:
    // Empty error text on success.
    using Completion = std::function<void(const std::optional<Failure>& error)>;

    virtual ~AuthService() = default;

    virtual std::optional<AuthUser> currentUser() const = 0;
    virtual void signUp(const QString& email, const QString& password, Completion completion) = 0;
    virtual void signIn(const QString& email, const QString& password, Completion completion) = 0;
    // Signs in the user of an OpenID provider with the provider's ID token and the nonce that
    // the sign-in made for it; the account is made at the first sign-in.
    virtual void signInWithIdp(const QString& idToken, const QString& nonce,
                               Completion completion) = 0;
    // The same with the provider's access token, which lets the service fetch the user's address
    // from the provider when the ID token carries none.
    virtual void signInWithIdpTokens(const QString& idToken, const QString& nonce,
                                     const QString& accessToken, Completion completion) {
        (void)accessToken;
        signInWithIdp(idToken, nonce, std::move(completion));
    }
    virtual void signOut() = 0;
    virtual void deleteCurrentUser(Completion completion) = 0;
    // The current user's ID token, for services that need one.
    virtual QString idToken() const = 0;
};

// Nobody signed in, and no service to sign in with: the app works as a local shopping list.
class SignedOutAuthService final : public AuthService {
public:
    std::optional<AuthUser> currentUser() const override { return std::nullopt; }
    void signUp(const QString&, const QString&, Completion completion) override {
        completion(notConfigured());
    }
    void signIn(const QString&, const QString&, Completion completion) override {
        completion(notConfigured());
    }
    void signInWithIdp(const QString&, const QString&, Completion completion) override {
        completion(notConfigured());
    }
    void signOut() override {}
    void deleteCurrentUser(Completion completion) override {
        completion(Failure{Failure::Refused, QStringLiteral("Nobody is signed in")});
    }
    QString idToken() const override { return {}; }

private:
    static Failure notConfigured() {
        return {Failure::Unreachable, QStringLiteral("No sign-in service is configured")};
    }
};
