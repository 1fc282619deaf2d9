/*
 * Serves the account endpoints: sign-up, password and OpenID sign-in, lookup, deletion, token
 * refresh and sign-out. Each request is parsed and checked on the calling thread. Password hashing
 * and ID-token checks are posted to worker queues. Store writes go through the commit queue.
 * There, a job's run lambda writes to storage, and its committed lambda updates the AccountStore
 * caches and replies. Every answer goes out through the Reply callback, and replyError turns
 * thrown errors into JSON bodies. Rate limiter counts are taken before costly work and given back
 * on success or when the work cannot be queued. With a change feed, catchUp pulls other instances'
 * writes before an unknown user or token is refused.
 */
#include "auth/AuthService.h"

#include "ServiceError.h"
#include "auth/EmailAddress.h"
#include "storage/ChangeFeed.h"
#include "tree/Path.h"
#include "tree/TreeService.h"

#include <nlohmann/json.hpp>

namespace kestrova::server {

namespace {

using Json = nlohmann::json;

// Counted in code points, not bytes, so a six-character password in a multibyte script passes just
// as a six-letter ASCII one does. The byte cap below bounds what one hash may cost.
constexpr std::size_t minPasswordCodePoints = 6;
constexpr std::size_t maxPasswordBytes = 4096;
constexpr std::size_t maxEmailBytes = 254;

// For example, errorBody(400, "EMAIL_EXISTS") gives
// {"error":{"code":400,"message":"EMAIL_EXISTS"}}.
std::string errorBody(int status, const std::string& message) {
    return Json{{"error", {{"code", status}, {"message", message}}}}.dump();
}

// Only a ServiceError's own status and text reach the client. Any other std::exception becomes a
// 500 with a fixed message, so internal error texts are not sent out.
void replyError(const AuthService::Reply& reply, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ServiceError& e) {
        reply(e.status, errorBody(e.status, e.what()));
    } catch (const std::exception&) {
        reply(500, errorBody(500, "Internal error"));
    }
}

Json parseObject(const std::string& body) {
    // With allow_exceptions set to false, malformed input yields a discarded value instead of
    // throwing. is_object rejects that value just as it rejects a valid array or string, so all of
    // these become INVALID_JSON.
    Json json = Json::parse(body, nullptr, false);
    if (!json.is_object()) {
        throw ServiceError(400, "INVALID_JSON");
    }
    return json;
}

std::string stringField(const Json& json, const char* name) {
    const auto it = json.find(name);
    // A missing field and a non-string value both give an empty string, so a body with "email": 5
    // is treated like one with no email.
    return (it != json.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

bool isPlausibleEmail(std::string_view email) {
    const std::size_t at = email.find('@');
    // at == 0 rejects "@host", npos rejects text with no '@', and at + 1 == size rejects "user@".
    // Only the first '@' is looked at.
    if (email.size() > maxEmailBytes || at == 0 || at == std::string_view::npos ||
        at + 1 == email.size()) {
        return false;
    }
    // An address must look like what the user reads: no invisible or control character.
    return hasOnlyVisibleCharacters(email);
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). For example, "é" is 0xC3
// 0xA9 and counts once. The result is meaningful only for valid UTF-8, which signUp checks
// separately.
std::size_t codePoints(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++n;
        }
    }
    return n;
}

// Returns the value of the first pair whose raw name equals name. It turns '+' into a space and
// then percent-decodes, so "refresh_token=a%2Bb+c" gives "a+b c". A value that fails to decode
// gives the same empty result as an absent field.
std::string formField(std::string_view body, std::string_view name) {
    std::size_t start = 0;
    // The <= lets a trailing empty segment be visited. After the last pair, start becomes size + 1
    // and the loop ends.
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string_view::npos) {
            end = body.size();
        }
        const std::string_view pair = body.substr(start, end - start);
        const std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name) {
            std::string value;
            std::string raw(pair.substr(eq + 1));
            for (auto& c : raw) {
                if (c == '+') {
                    c = ' ';
                }
            }
            return percentDecode(raw, value) ? value : std::string();
        }
        start = end + 1;
    }
    return {};
}

} // namespace

// Each configured provider gets its own lane, keyed by issuer, whose settings are narrowed to that
// one provider. For a duplicate issuer, emplace keeps the first lane. With a feed, a deletion
// committed by another instance drops the cached account and ends its streams here, the same two
// steps that deleteAccount's committed lambda takes.
AuthService::AuthService(AccountStore& accounts, CommitQueue& commits, TreeService& tree,
                         const ServerSecret& secret, const AuthSettings& settings, ChangeFeed* feed)
    : accounts_(accounts)
    , commits_(commits)
    , tree_(tree)
    , feed_(feed)
    , signer_(secret.derive("id token signature"), settings.tokenLifetime)
    , emailFailures_(settings.maxFailuresPerEmail, settings.failureWindow)
    , accountFailures_(settings.maxFailuresPerAccount, settings.accountFailureWindow)
    , addressFailures_(settings.maxFailuresPerAddress, settings.failureWindow)
    , addressSignUps_(settings.maxSignUpsPerAddress, settings.failureWindow) {
    for (const IdentityProvider& provider : settings.identityProviders.providers) {
        IdentityProviderSettings one = settings.identityProviders;
        one.providers = {provider};
        issuerLanes_.emplace(provider.issuer, std::make_unique<IssuerLane>(std::move(one)));
    }
    if (feed_) {
        feed_->on("account_deleted", [this](const std::string& uid) {
            accounts_.forgetAccount(uid);
            tree_.endStreamsOf(uid, true);
        });
    }
}

// Returns false without a feed, so the callers' `!found && catchUp()` retries a lookup only when
// other instances exist. A failing feed becomes 503, so a storage outage is not reported as an
// unknown user or token.
bool AuthService::catchUp() const {
    if (!feed_) {
        return false;
    }
    try {
        feed_->catchUp();
    } catch (const std::exception&) {
        throw ServiceError(503, "Storage unavailable");
    }
    return true;
}

std::string AuthService::sessionAnswer(const Account& account, const std::string& refreshToken,
                                       std::optional<bool> isNewUser) const {
    // Each call mints a fresh ID token dated now. expiresIn is the signer's lifetime in whole
    // seconds, 3600 for the default one-hour setting. isNewUser is set only when a provider
    // sign-in passes it.
    const auto now = std::chrono::system_clock::now();
    Json answer{
        {"idToken", signer_.issue(account.uid, now)},
        {"refreshToken", refreshToken},
        {"expiresIn", std::chrono::duration_cast<std::chrono::seconds>(signer_.lifetime()).count()},
        {"localId", account.uid},
        {"email", account.email}};
    if (isNewUser) {
        answer["isNewUser"] = *isNewUser;
    }
    return answer.dump();
}

void AuthService::issueSession(const Account& account, bool newAccount, Reply reply,
                               std::optional<IdTokenVerifier::Identity> linked) {
    // Only the hash of the refresh token is written and cached. The plain token leaves the server
    // only in the reply.
    auto refreshToken = std::make_shared<std::string>(AccountStore::newRefreshToken());
    auto tokenHash = std::make_shared<std::string>(AccountStore::refreshTokenHash(*refreshToken));
    // The account, token and hash sit in shared_ptrs because the lambdas run later on the commit
    // queue, after the caller has returned.
    auto shared = std::make_shared<Account>(account);
    CommitJob job;
    job.run = [this, shared, tokenHash, newAccount, linked] {
        if (newAccount) {
            // Checked again inside the commit because another sign-up for the same key may have
            // committed after signUp's findByEmail.
            if (accounts_.emailTakenInDatabase(shared->emailKey)) {
                throw ServiceError(400, "EMAIL_EXISTS");
            }
            accounts_.insertAccount(*shared);
            if (linked) {
                accounts_.insertIdentity(linked->issuer, linked->subject, shared->uid);
            }
        } else if (!accounts_.exists(shared->uid)) {
            throw ServiceError(400, "INVALID_LOGIN_CREDENTIALS");
        }
        accounts_.insertRefreshToken(*tokenHash, shared->uid);
    };
    // Caches change only after the write has committed, so a failed commit leaves no cached
    // account or refresh token behind.
    job.committed = [this, shared, tokenHash, refreshToken, newAccount, reply, linked] {
        if (newAccount) {
            accounts_.cacheAccount(*shared);
            if (linked) {
                accounts_.cacheIdentity(linked->issuer, linked->subject, shared->uid);
            }
        }
        accounts_.cacheRefreshToken(*tokenHash, shared->uid);
        reply(200, sessionAnswer(*shared, *refreshToken,
                                 linked ? std::optional<bool>(newAccount) : std::nullopt));
    };
    // Errors thrown by run, such as EMAIL_EXISTS, reach the client with their own status.
    job.failed = [reply](std::exception_ptr error) { replyError(reply, error); };
    commits_.submit(std::move(job));
}

// The cheap format checks come first. A sign-up slot is taken only once the request is valid and
// the address is free, so malformed requests do not use up the address's quota. A queued sign-up
// keeps its slot for the window even if it succeeds. Only a full queue gives the slot back.
void AuthService::signUp(const std::string& body, const std::string& clientAddress, Reply reply) {
    try {
        const Json request = parseObject(body);
        const std::string email = stringField(request, "email");
        const std::string password = stringField(request, "password");
        if (email.empty()) {
            throw ServiceError(400, "MISSING_EMAIL");
        }
        if (!isPlausibleEmail(email)) {
            throw ServiceError(400, "INVALID_EMAIL");
        }
        if (password.empty()) {
            throw ServiceError(400, "MISSING_PASSWORD");
        }
        // For example, "abcde" has five code points and is refused, as is any password over 4096
        // bytes, invalid UTF-8, or a password that isBlank accepts.
        if (codePoints(password) < minPasswordCodePoints || password.size() > maxPasswordBytes ||
            !isValidUtf8(password) || isBlank(password)) {
            throw ServiceError(400, "WEAK_PASSWORD");
        }
        if (accounts_.findByEmail(email)) {
            throw ServiceError(400, "EMAIL_EXISTS");
        }
        // Each sign-up costs a password hash: one address starts only so many.
        if (!addressSignUps_.tryAcquire(clientAddress, RateLimiter::Clock::now())) {
            throw ServiceError(429, "TOO_MANY_ATTEMPTS_TRY_LATER");
        }
        // The password hash stays empty until the worker fills it in. Uniqueness is decided on the
        // key from accounts_.emailKey, while the address is stored as sent.
        Account account{AccountStore::newUid(), accounts_.emailKey(email), email, {}};
        const bool queued =
            hashWorker_.post(HashWorker::Queue::SignUp, [this, account, password, reply]() mutable {
                try {
                    account.passwordHash = hasher_.hash(password);
                } catch (const std::exception&) {
                    reply(503, errorBody(503, "Server busy"));
                    return;
                }
                issueSession(account, true, reply);
            });
        if (!queued) {
            addressSignUps_.release(clientAddress);
            throw ServiceError(429, "TOO_MANY_ATTEMPTS_TRY_LATER");
        }
    } catch (...) {
        replyError(reply, std::current_exception());
    }
}

// Three limiters guard each attempt: one per account key and client address, one per account, and
// one per address. They are taken in that order. When one refuses, the counts already taken are
// given back, so a refused attempt costs nothing. A failed password check keeps all three counts.
void AuthService::signIn(const std::string& body, const std::string& clientAddress, Reply reply) {
    try {
        const Json request = parseObject(body);
        const std::string email = stringField(request, "email");
        const std::string password = stringField(request, "password");
        if (email.empty()) {
            throw ServiceError(400, "MISSING_EMAIL");
        }
        if (password.empty()) {
            throw ServiceError(400, "MISSING_PASSWORD");
        }
        const std::string emailKey = accounts_.emailKey(email);
        const std::string addressKey = clientAddress;
        const std::string pairKey = emailKey + '\n' + clientAddress;
        // Every attempt counts as a failure from the moment it starts; a success takes its
        // count back. So guesses sent at the same time cannot all slip through one window.
        const auto now = RateLimiter::Clock::now();
        if (!emailFailures_.tryAcquire(pairKey, now)) {
            throw ServiceError(429, "TOO_MANY_ATTEMPTS_TRY_LATER");
        }
        if (!accountFailures_.tryAcquire(emailKey, now)) {
            emailFailures_.release(pairKey);
            throw ServiceError(429, "TOO_MANY_ATTEMPTS_TRY_LATER");
        }
        if (!addressFailures_.tryAcquire(addressKey, now)) {
            emailFailures_.release(pairKey);
            accountFailures_.release(emailKey);
            throw ServiceError(429, "TOO_MANY_ATTEMPTS_TRY_LATER");
        }
        // An address unknown here may belong to an account made through another instance a moment
        // ago, hence the second lookup after catchUp.
        auto account = accounts_.findByEmail(email);
        if (!account && catchUp()) {
            account = accounts_.findByEmail(email);
        }
        // An unknown address or a password-less account still spends a dummy verification, so the
        // answer takes about as long as a wrong password does, and both give the same error.
        const bool queued =
            hashWorker_.post(HashWorker::Queue::SignIn, [this, account, password, emailKey, pairKey,
                                                         addressKey, reply] {
                // An account made through an OpenID provider has no password.
                const bool ok = account && !account->passwordHash.empty()
                                    ? hasher_.verify(account->passwordHash, password)
                                    : (hasher_.verifyDummy(password), false);
                if (!ok) {
                    reply(400, errorBody(400, "INVALID_LOGIN_CREDENTIALS"));
                    return;
                }
                // The pair's counter is reset, while the account and address counters only get
                // this attempt's count back through release.
                emailFailures_.reset(pairKey);
                accountFailures_.release(emailKey);
                addressFailures_.release(addressKey);
                issueSession(*account, false, reply);
            });
        if (!queued) {
            emailFailures_.release(pairKey);
            accountFailures_.release(emailKey);
            addressFailures_.release(addressKey);
            throw ServiceError(429, "TOO_MANY_ATTEMPTS_TRY_LATER");
        }
    } catch (...) {
        replyError(reply, std::current_exception());
    }
}

// The issuer read from the unverified token only chooses the lane. That lane's verifier then
// checks the token, nonce and access token on its own worker. A rejected token throws inside the
// worker and is answered through replyError, and the address keeps its count.
void AuthService::signInWithIdp(const std::string& body, const std::string& clientAddress,
                                Reply reply) {
    try {
        if (issuerLanes_.empty()) {
            throw ServiceError(400, "OPERATION_NOT_ALLOWED");
        }
        const Json request = parseObject(body);
        const std::string idToken = stringField(request, "idToken");
        const std::string nonce = stringField(request, "nonce");
        const std::string accessToken = stringField(request, "accessToken");
        if (idToken.empty()) {
            throw ServiceError(400, "MISSING_ID_TOKEN");
        }
        if (nonce.empty()) {
            throw ServiceError(400, "MISSING_NONCE");
        }
        // RFC 6750's token characters only: it goes into a header of our request.
        if (accessToken.size() > 16 * 1024 ||
            accessToken.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789-._~+/=") != std::string::npos) {
            // The access token is optional: an empty one passes this check.
            throw ServiceError(400, "INVALID_IDP_RESPONSE : malformed access token");
        }
        const auto lane = issuerLanes_.find(IdTokenVerifier::issuerOf(idToken));
        if (lane == issuerLanes_.end()) {
            throw ServiceError(400, "INVALID_IDP_RESPONSE : unknown issuer");
        }
        // Counted with the address's failed password sign-ins, from the moment it starts; a
        // token that proves its user takes its count back.
        if (!addressFailures_.tryAcquire(clientAddress, RateLimiter::Clock::now())) {
            throw ServiceError(429, "TOO_MANY_ATTEMPTS_TRY_LATER");
        }
        // The raw pointer stays valid because lanes are only added in the constructor and never
        // removed.
        IssuerLane* issuer = lane->second.get();
        const bool queued =
            issuer->worker.post(HashWorker::Queue::SignIn, [this, issuer, idToken, nonce,
                                                            accessToken, clientAddress, reply] {
                try {
                    const auto identity = issuer->verifier.verify(
                        idToken, nonce, std::chrono::system_clock::now(), accessToken);
                    addressFailures_.release(clientAddress);
                    finishIdpSignIn(identity, reply);
                } catch (...) {
                    replyError(reply, std::current_exception());
                }
            });
        if (!queued) {
            addressFailures_.release(clientAddress);
            throw ServiceError(429, "TOO_MANY_ATTEMPTS_TRY_LATER");
        }
    } catch (...) {
        replyError(reply, std::current_exception());
    }
}

// Runs on the issuer's worker. A provider identity already linked signs in to its account.
// Otherwise a new account is made and linked in the same commit. Passing identity makes the reply
// carry isNewUser.
void AuthService::finishIdpSignIn(const IdTokenVerifier::Identity& identity, Reply reply) {
    auto linkedUid = accounts_.uidForIdentity(identity.issuer, identity.subject);
    if (!linkedUid && catchUp()) { // linked through another instance a moment ago
        linkedUid = accounts_.uidForIdentity(identity.issuer, identity.subject);
    }
    if (const auto uid = linkedUid) {
        const auto account = accounts_.findByUid(*uid);
        if (!account) {
            // The link exists but its account is gone.
            throw ServiceError(400, "USER_NOT_FOUND");
        }
        issueSession(*account, false, reply, identity);
        return;
    }
    // A new user. Its verified address becomes the account's; an address that another account
    // already has is refused rather than joined to it: that account's owner never proved the
    // address, so joining would hand the provider's user to whoever signed up with it.
    // The provider's word that it verified an address is not a reason to take one that the
    // password route would refuse (one with a character nobody sees looks like another's).
    if (!identity.email.empty() && !isPlausibleEmail(identity.email)) {
        throw ServiceError(400, "INVALID_EMAIL");
    }
    Account account{AccountStore::newUid(), {}, identity.email, {}};
    // A user without an email gets a key derived from the new uid, so email-less accounts never
    // share an email key with one another.
    account.emailKey = identity.email.empty() ? AccountStore::noEmailKey(account.uid)
                                              : accounts_.emailKey(identity.email);
    // An early refusal only: issueSession checks the key again inside the commit.
    if (!identity.email.empty() && accounts_.findByEmail(identity.email)) {
        throw ServiceError(400, "EMAIL_EXISTS");
    }
    issueSession(account, true, reply, identity);
}

// A bearer token wins over the body. A body that is not a JSON object counts as having no token.
std::string AuthService::tokenFromRequest(const std::string& body, std::string_view bearer) const {
    if (!bearer.empty()) {
        return std::string(bearer);
    }
    const Json request = Json::parse(body, nullptr, false);
    const std::string token = request.is_object() ? stringField(request, "idToken") : "";
    if (token.empty()) {
        throw ServiceError(400, "MISSING_ID_TOKEN");
    }
    return token;
}

// The signer checks the signature and expiry. Expiry gives TOKEN_EXPIRED, and every other failure
// gives INVALID_ID_TOKEN. The exists check means a token of a deleted account stops working at
// once, before it expires.
AuthService::Identity AuthService::authenticate(std::string_view idToken) const {
    TokenSigner::Failure why{};
    const auto claims = signer_.verify(idToken, std::chrono::system_clock::now(), &why);
    if (!claims) {
        throw ServiceError(401, why == TokenSigner::Failure::Expired ? "TOKEN_EXPIRED"
                                                                     : "INVALID_ID_TOKEN");
    }
    if (!accounts_.exists(claims->uid) && !(catchUp() && accounts_.exists(claims->uid))) {
        throw ServiceError(401, "USER_NOT_FOUND");
    }
    return {Principal{claims->uid}, claims->expires};
}

void AuthService::lookup(const std::string& body, std::string_view bearer, Reply reply) {
    try {
        const Identity identity = authenticate(tokenFromRequest(body, bearer));
        // The account may vanish between authenticate and this lookup, hence the second check.
        const auto account = accounts_.findByUid(identity.principal.uid);
        if (!account) {
            throw ServiceError(401, "USER_NOT_FOUND");
        }
        reply(200,
              Json{{"users", Json::array({{{"localId", account->uid}, {"email", account->email}}})}}
                  .dump());
    } catch (...) {
        replyError(reply, std::current_exception());
    }
}

// removeMessagesFrom runs inside the commit and returns a function that changes the in-memory
// tree. The shared_ptr carries that function from run to committed, so the tree changes only after
// storage has accepted the deletion.
void AuthService::deleteAccount(const std::string& body, std::string_view bearer, Reply reply) {
    try {
        const Identity identity = authenticate(tokenFromRequest(body, bearer));
        const std::string uid = identity.principal.uid;
        // What the user sent to others goes with the account: the server knows each sender.
        auto applyRemovals = std::make_shared<std::function<void()>>();
        CommitJob job;
        job.run = [this, uid, applyRemovals] {
            accounts_.deleteAccount(uid);
            *applyRemovals = tree_.removeMessagesFrom(uid);
        };
        job.committed = [this, uid, reply, applyRemovals] {
            // From here on no token of this user is accepted and its streams end.
            accounts_.forgetAccount(uid);
            (*applyRemovals)();
            tree_.endStreamsOf(uid, true);
            reply(200, "{}");
        };
        job.failed = [reply](std::exception_ptr error) { replyError(reply, error); };
        commits_.submit(std::move(job));
    } catch (...) {
        replyError(reply, std::current_exception());
    }
}

// A form body, detected by a substring match so that "; charset=utf-8" suffixes pass, must carry
// grant_type=refresh_token. A JSON body may use refreshToken or refresh_token. Nothing is written,
// and the same refresh token is returned with a new ID token.
void AuthService::refresh(const std::string& body, std::string_view contentType, Reply reply) {
    try {
        std::string token;
        if (contentType.find("application/x-www-form-urlencoded") != std::string_view::npos) {
            if (formField(body, "grant_type") != "refresh_token") {
                throw ServiceError(400, "INVALID_GRANT_TYPE");
            }
            token = formField(body, "refresh_token");
        } else {
            const Json request = parseObject(body);
            token = stringField(request, "refreshToken");
            if (token.empty()) {
                token = stringField(request, "refresh_token");
            }
        }
        if (token.empty()) {
            throw ServiceError(400, "MISSING_REFRESH_TOKEN");
        }
        // What other instances committed first: a token revoked through one of them a moment
        // ago mints nothing here.
        catchUp();
        const auto uid = accounts_.uidForRefreshToken(token);
        // A token whose account has since been deleted is refused like an unknown one.
        const auto account = uid ? accounts_.findByUid(*uid) : std::nullopt;
        if (!account) {
            throw ServiceError(400, "INVALID_REFRESH_TOKEN");
        }
        reply(200, sessionAnswer(*account, token));
    } catch (...) {
        replyError(reply, std::current_exception());
    }
}

// Revoking every token requires a valid ID token, while a single refresh token needs only itself.
// Both paths write through the commit queue and drop the revoked entries from the cache after the
// commit.
void AuthService::signOut(const std::string& body, std::string_view bearer, Reply reply) {
    try {
        const Json request = parseObject(body);
        const auto everywhere = request.find("everywhere");
        std::string uid;
        std::string tokenHash;
        // Only a JSON true selects this path. A string "true" or a 1 falls through to the
        // single-token path.
        if (everywhere != request.end() && everywhere->is_boolean() && everywhere->get<bool>()) {
            uid = authenticate(tokenFromRequest(body, bearer)).principal.uid;
        } else {
            const std::string token = stringField(request, "refreshToken");
            if (token.empty()) {
                throw ServiceError(400, "MISSING_REFRESH_TOKEN");
            }
            catchUp();
            const auto owner = accounts_.uidForRefreshToken(token);
            if (!owner) {
                reply(200, "{}"); // revoked already, or never issued: nothing is left to revoke
                return;
            }
            uid = *owner;
            tokenHash = AccountStore::refreshTokenHash(token);
        }
        CommitJob job;
        job.run = [this, uid, tokenHash] { accounts_.revokeRefreshTokens(uid, tokenHash); };
        job.committed = [this, uid, tokenHash, reply] {
            accounts_.forgetRefreshTokens(uid, tokenHash);
            reply(200, "{}");
        };
        job.failed = [reply](std::exception_ptr error) { replyError(reply, error); };
        commits_.submit(std::move(job));
    } catch (...) {
        replyError(reply, std::current_exception());
    }
}

} // namespace kestrova::server
