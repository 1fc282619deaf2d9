#pragma once

#include "auth/AccountStore.h"
#include "auth/HashWorker.h"
#include "auth/IdTokenVerifier.h"
#include "auth/PasswordHasher.h"
#include "auth/RateLimiter.h"
#include "auth/TokenSigner.h"
#include "storage/CommitQueue.h"

#include <functional>
#include <map>
#include <memory>

namespace kestrova::server {

class ChangeFeed;
class TreeService;

struct AuthSettings {
    std::chrono::milliseconds tokenLifetime{std::chrono::hours(1)};
    std::chrono::milliseconds failureWindow{std::chrono::minutes(15)};
    // Failed sign-ins to one account from one client address: an attacker who guesses slows
    // only their own address, never the owner's sign-in from elsewhere.
    int maxFailuresPerEmail = 5;
    int maxFailuresPerAddress = 20;
    // Failed sign-ins to one account from all addresses together, over a longer window: the
    // slower bound against guessing from many addresses.
    int maxFailuresPerAccount = 100;
    std::chrono::milliseconds accountFailureWindow{std::chrono::hours(1)};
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

    // With a `feed` (several instances), an account deleted through another instance is
    // revoked here too, and an unknown user or token is looked for in what the others wrote
    // before it is refused. Rate limits count per instance.
    AuthService(AccountStore& accounts, CommitQueue& commits, TreeService& tree,
                const ServerSecret& secret, const AuthSettings& settings,
                ChangeFeed* feed = nullptr);

    void signUp(const std::string& body, const std::string& clientAddress, Reply reply);
    void signIn(const std::string& body, const std::string& clientAddress, Reply reply);
    // Sign-in with an ID token of a configured OpenID provider: finds or makes the account of
    // the provider's user.
    void signInWithIdp(const std::string& body, const std::string& clientAddress, Reply reply);
    void lookup(const std::string& body, std::string_view bearer, Reply reply);
    void deleteAccount(const std::string& body, std::string_view bearer, Reply reply);
    void refresh(const std::string& body, std::string_view contentType, Reply reply);
    // Revokes the refresh token of the body, or with "everywhere" every refresh token of the
    // ID token's user.
    void signOut(const std::string& body, std::string_view bearer, Reply reply);

    // The user behind an ID token; throws ServiceError 401 for a bad, expired or revoked one.
    Identity authenticate(std::string_view idToken) const;
    void stop() {
        hashWorker_.stop();
        for (auto& [issuer, lane] : issuerLanes_) {
            lane->worker.stop();
        }
    }

private:
    std::string tokenFromRequest(const std::string& body, std::string_view bearer) const;
    std::string sessionAnswer(const Account& account, const std::string& refreshToken,
                              std::optional<bool> isNewUser = std::nullopt) const;
    void issueSession(const Account& account, bool newAccount, Reply reply,
                      std::optional<IdTokenVerifier::Identity> linked = std::nullopt);
    void finishIdpSignIn(const IdTokenVerifier::Identity& identity, Reply reply);
    // Applies what other instances wrote; false when this is the only instance.
    bool catchUp() const;

    AccountStore& accounts_;
    CommitQueue& commits_;
    TreeService& tree_;
    ChangeFeed* feed_;
    TokenSigner signer_;
    PasswordHasher hasher_;
    RateLimiter emailFailures_; // per (account, client address)
    RateLimiter accountFailures_;
    RateLimiter addressFailures_;
    RateLimiter addressSignUps_;
    HashWorker hashWorker_;
    // Each issuer's ID tokens are checked by a verifier and a worker of their own, off the
    // network threads: fetching a provider's keys may take seconds, and a slow or hanging
    // provider must hold up only its own users, never password sign-ins or other providers.
    struct IssuerLane {
        explicit IssuerLane(IdentityProviderSettings settings) : verifier(std::move(settings)) {}
        IdTokenVerifier verifier;
        HashWorker worker{16, 0}; // only its sign-in queue is used
    };
    std::map<std::string, std::unique_ptr<IssuerLane>> issuerLanes_;
};

} // namespace kestrova::server
