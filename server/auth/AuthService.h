#pragma once

#include "auth/AccountStore.h"
#include "auth/HashWorker.h"
#include "auth/IdTokenVerifier.h"
#include "auth/PasswordHasher.h"
#include "auth/RateLimiter.h"
#include "auth/TokenSigner.h"
#include "storage/CommitQueue.h"

#include <functional>

namespace kestrova::server {

class TreeService;

struct AuthSettings {
    std::chrono::milliseconds tokenLifetime{std::chrono::hours(1)};
    std::chrono::milliseconds failureWindow{std::chrono::minutes(15)};
    int maxFailuresPerEmail = 5;
    int maxFailuresPerAddress = 20;
    // Sign-ups one client address may start within the window.
    int maxSignUpsPerAddress = 20;
    // The OpenID providers whose users may sign in (none: only e-mail and password).
    IdentityProviderSettings identityProviders;
};

// /auth/v1: accounts, sign-in, ID tokens and refresh tokens.
class AuthService {
public:
    using Reply = std::function<void(int status, std::string body)>;
    struct Identity {
        Principal principal;
        std::chrono::system_clock::time_point expires;
    };

    AuthService(AccountStore& accounts, CommitQueue& commits, TreeService& tree,
                const ServerSecret& secret, const AuthSettings& settings);

    void signUp(const std::string& body, const std::string& clientAddress, Reply reply);
    void signIn(const std::string& body, const std::string& clientAddress, Reply reply);
    // Sign-in with an ID token of a configured OpenID provider: finds or makes the account of
    // the provider's user.
    void signInWithIdp(const std::string& body, Reply reply);
    void lookup(const std::string& body, std::string_view bearer, Reply reply);
    void deleteAccount(const std::string& body, std::string_view bearer, Reply reply);
    void refresh(const std::string& body, std::string_view contentType, Reply reply);

    // The user behind an ID token; throws ServiceError 401 for a bad, expired or revoked one.
    Identity authenticate(std::string_view idToken) const;
    void stop() {
        hashWorker_.stop();
        idpWorker_.stop();
    }

private:
    std::string tokenFromRequest(const std::string& body, std::string_view bearer) const;
    std::string sessionAnswer(const Account& account, const std::string& refreshToken,
                              std::optional<bool> isNewUser = std::nullopt) const;
    void issueSession(const Account& account, bool newAccount, Reply reply,
                      std::optional<IdTokenVerifier::Identity> linked = std::nullopt);
    void finishIdpSignIn(const IdTokenVerifier::Identity& identity, Reply reply);

    AccountStore& accounts_;
    CommitQueue& commits_;
    TreeService& tree_;
    TokenSigner signer_;
    PasswordHasher hasher_;
    RateLimiter emailFailures_;
    RateLimiter addressFailures_;
    RateLimiter addressSignUps_;
    HashWorker hashWorker_;
    IdTokenVerifier idTokens_;
    // Checks ID tokens off the network threads: fetching a provider's keys may take seconds.
    // Only its sign-in queue is used.
    HashWorker idpWorker_{64, 0};
};

} // namespace kestrova::server
