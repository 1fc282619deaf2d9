/*
 * Keeps accounts, refresh tokens and linked provider identities in a database, and mirrors them in
 * in-memory maps that every read uses under a shared lock. The constructor creates the SQLite
 * tables, prepares the write statements, and loads every row into the maps, unsealing each
 * address. Given a change feed, it also subscribes handlers that apply other instances' changes
 * through the same cache methods. Writes take two steps: an insert or delete method runs its
 * statement and appends a feed record, and the matching cache or forget method updates the maps
 * under the exclusive lock once the transaction has committed.
 */
#include "auth/AccountStore.h"

#include "Log.h"
#include "auth/EmailAddress.h"
#include "storage/ChangeFeed.h"

#include <nlohmann/json.hpp>

#include <sodium.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace kestrova::server {

namespace {

// Each character comes from randombytes_uniform(62), which gives an unbiased index into the 62
// digits, unlike a random byte taken modulo 62.
std::string randomBase62(std::size_t length) {
    static constexpr char digits[] =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string out(length, '0');
    for (auto& c : out) {
        c = digits[randombytes_uniform(62)];
    }
    return out;
}

// Wall-clock Unix seconds for the created_at columns.
std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Two keys derived from one secret under different labels, so the lookup hash and the seal never
// use the same key.
AccountStore::AccountStore(Database& db, const ServerSecret& secret, ChangeFeed* feed)
    : db_(db)
    , feed_(feed)
    , indexKey_(secret.derive("account e-mail index"))
    , sealKey_(secret.derive("account e-mail seal")) {
    const bool sqlite = db_.engine() == Database::Engine::Sqlite;
    // Tables are created only for SQLite; with another engine they must already exist, since the
    // statements below are prepared against them.
    if (sqlite) {
        db_.exec("CREATE TABLE IF NOT EXISTS accounts (uid TEXT PRIMARY KEY, email_key TEXT NOT "
                 "NULL UNIQUE, email_sealed BLOB NOT NULL, password_hash TEXT NOT NULL, "
                 "created_at INTEGER NOT NULL)");
        db_.exec("CREATE TABLE IF NOT EXISTS refresh_tokens (token_hash TEXT PRIMARY KEY, uid "
                 "TEXT NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE, created_at INTEGER "
                 "NOT NULL)");
        db_.exec("CREATE INDEX IF NOT EXISTS refresh_tokens_uid ON refresh_tokens(uid)");
        // Users of OpenID providers: the provider's user (issuer, subject) and the account it
        // signs in to.
        db_.exec("CREATE TABLE IF NOT EXISTS linked_identities (issuer TEXT NOT NULL, subject "
                 "TEXT NOT NULL, uid TEXT NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE, "
                 "created_at INTEGER NOT NULL, PRIMARY KEY (issuer, subject))");
        db_.exec("CREATE INDEX IF NOT EXISTS linked_identities_uid ON linked_identities(uid)");
    }
    // Prepared once and reused with fresh bindings by the write methods.
    insertIdentity_ = db_.prepare("INSERT INTO linked_identities (issuer, subject, uid, "
                                  "created_at) VALUES (?1, ?2, ?3, ?4)");
    insertAccount_ = db_.prepare("INSERT INTO accounts (uid, email_key, email_sealed, "
                                 "password_hash, created_at) VALUES (?1, ?2, ?3, ?4, ?5)");
    insertToken_ =
        db_.prepare("INSERT INTO refresh_tokens (token_hash, uid, created_at) VALUES (?1, ?2, ?3)");
    deleteAccount_ = db_.prepare("DELETE FROM accounts WHERE uid = ?1");
    deleteToken_ = db_.prepare("DELETE FROM refresh_tokens WHERE token_hash = ?1 AND uid = ?2");
    deleteTokensOf_ = db_.prepare("DELETE FROM refresh_tokens WHERE uid = ?1");
    findEmail_ = db_.prepare("SELECT 1 FROM accounts WHERE email_key = ?1");

    // Every account is loaded and its address unsealed here, so a database sealed under a
    // different secret makes the constructor throw.
    const auto accounts =
        db_.prepare("SELECT uid, email_key, email_sealed, password_hash FROM accounts");
    while (accounts->step()) {
        Account account{accounts->columnText(0), accounts->columnText(1),
                        unseal(accounts->columnBlob(2)), accounts->columnText(3)};
        uidByEmailKey_[account.emailKey] = account.uid;
        byUid_[account.uid] = std::move(account);
    }
    // Only SQLite files may hold addresses keyed by an older server.
    if (sqlite) {
        rekeyAddresses();
    }
    const auto tokens = db_.prepare("SELECT token_hash, uid FROM refresh_tokens");
    while (tokens->step()) {
        uidByTokenHash_[tokens->columnText(0)] = tokens->columnText(1);
    }
    // Each handler parses another instance's record and applies it through the same cache or
    // forget method used after this instance's own commits; a malformed payload throws from
    // nlohmann::json.
    if (feed_) {
        feed_->on("account", [this](const std::string& payload) {
            const auto change = nlohmann::json::parse(payload);
            std::string sealed;
            // The record carries the sealed address as base64url, never the clear one; it opens
            // with this instance's sealKey_.
            if (!fromBase64Url(change.at("sealed").get<std::string>(), sealed)) {
                throw std::runtime_error("a shared account change is damaged");
            }
            cacheAccount({change.at("uid").get<std::string>(),
                          change.at("emailKey").get<std::string>(), unseal(sealed),
                          change.at("passwordHash").get<std::string>()});
        });
        feed_->on("token", [this](const std::string& payload) {
            const auto change = nlohmann::json::parse(payload);
            cacheRefreshToken(change.at("hash").get<std::string>(),
                              change.at("uid").get<std::string>());
        });
        feed_->on("token_revoked", [this](const std::string& payload) {
            const auto change = nlohmann::json::parse(payload);
            // An empty hash in the record means all of the user's tokens, the same rule as
            // revokeRefreshTokens.
            forgetRefreshTokens(change.at("uid").get<std::string>(),
                                change.at("hash").get<std::string>());
        });
        feed_->on("identity", [this](const std::string& payload) {
            const auto change = nlohmann::json::parse(payload);
            cacheIdentity(change.at("issuer").get<std::string>(),
                          change.at("subject").get<std::string>(),
                          change.at("uid").get<std::string>());
        });
    }
    const auto identities = db_.prepare("SELECT issuer, subject, uid FROM linked_identities");
    while (identities->step()) {
        // The newline joins issuer and subject into one key, the same form that uidForIdentity and
        // cacheIdentity build.
        uidByIdentity_[identities->columnText(0) + '\n' + identities->columnText(1)] =
            identities->columnText(2);
    }
}

AccountStore::~AccountStore() = default;

// Addresses stored by an older server were keyed in ASCII lower case; they are keyed in their
// comparison form from now on. Only addresses with characters beyond ASCII change. Two old
// accounts whose addresses now compare equal keep their old keys: both stay usable, and a
// warning says so (without the addresses).
void AccountStore::rekeyAddresses() {
    // Changes are gathered first and written afterwards inside one write transaction; only then
    // are the old keys dropped from the map.
    std::vector<std::pair<std::string, std::string>> changes; // uid, new key
    for (const auto& [uid, account] : byUid_) {
        if (account.email.empty()) {
            continue; // a provider's user without an address keeps its own key
        }
        // Recomputed from the unsealed address; when it equals the stored key, the account is
        // already current.
        const std::string key = emailKey(account.email);
        if (key == account.emailKey) {
            continue;
        }
        // The new key may already belong to another account, or to one re-keyed earlier in this
        // pass, because each new key enters the map at once.
        if (uidByEmailKey_.count(key) != 0) {
            logLine(LogLevel::Warning, "two accounts have addresses that compare equal; the "
                                       "later one keeps its old index key");
            continue;
        }
        uidByEmailKey_[key] = uid;
        changes.emplace_back(uid, key);
    }
    if (changes.empty()) {
        return;
    }
    const auto update = db_.prepare("UPDATE accounts SET email_key = ?1 WHERE uid = ?2");
    db_.beginWrite();
    for (const auto& [uid, key] : changes) {
        update->bind(1, key).bind(2, uid).run();
        auto& account = byUid_.at(uid);
        // The old key's entry is erased only now, after the scan has inserted every new key.
        uidByEmailKey_.erase(account.emailKey);
        account.emailKey = key;
    }
    db_.exec("COMMIT");
}

// HMAC-SHA256 under indexKey_ of the comparison form, as 64 hex characters: spellings with the
// same comparison form give the same key, and no key can be computed from an address without
// indexKey_.
std::string AccountStore::emailKey(std::string_view email) const {
    const Key256 mac = hmacSha256(indexKey_, emailComparisonForm(email));
    return toHex(mac.data(), mac.size());
}

std::string AccountStore::seal(const std::string& email) const {
    // Layout is a fresh random nonce followed by the secretbox MAC and ciphertext. With
    // libsodium's 24-byte nonce and 16-byte MAC, a 13-byte address seals to 53 bytes, and sealing
    // it again gives different bytes.
    std::string out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + email.size(), '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(bytes, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(bytes + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(email.data()), email.size(), bytes,
                          sealKey_.data());
    return out;
}

std::string AccountStore::unseal(const std::string& sealed) const {
    // Anything shorter than nonce plus MAC cannot hold even an empty address.
    if (sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        throw std::runtime_error("a sealed account address is damaged");
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.data());
    // For 53 sealed bytes: 29 bytes of MAC and ciphertext, which open to a 13-byte address.
    const std::size_t cipherSize = sealed.size() - crypto_secretbox_NONCEBYTES;
    std::string out(cipherSize - crypto_secretbox_MACBYTES, '\0');
    // Opening fails if the bytes were altered or sealed under another key; that throws instead of
    // returning a partial address.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(out.data()),
                                   bytes + crypto_secretbox_NONCEBYTES, cipherSize, bytes,
                                   sealKey_.data()) != 0) {
        throw std::runtime_error("a sealed account address does not open with this secret");
    }
    return out;
}

std::optional<Account> AccountStore::findByEmail(std::string_view email) const {
    // The HMAC is computed before the lock is taken, so only the map lookups run under it; the
    // account is returned as a copy.
    const std::string key = emailKey(email);
    std::shared_lock lock(mutex_);
    const auto it = uidByEmailKey_.find(key);
    if (it == uidByEmailKey_.end()) {
        return std::nullopt;
    }
    return byUid_.at(it->second);
}

std::optional<Account> AccountStore::findByUid(const std::string& uid) const {
    std::shared_lock lock(mutex_);
    const auto it = byUid_.find(uid);
    return it == byUid_.end() ? std::nullopt : std::optional<Account>(it->second);
}

bool AccountStore::exists(const std::string& uid) const {
    std::shared_lock lock(mutex_);
    return byUid_.count(uid) != 0;
}

std::optional<std::string> AccountStore::uidForRefreshToken(std::string_view token) const {
    // The presented token is hashed the same way as at insertion, so the map, like the database,
    // holds only hashes.
    const std::string hash = refreshTokenHash(token);
    std::shared_lock lock(mutex_);
    const auto it = uidByTokenHash_.find(hash);
    return it == uidByTokenHash_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

bool AccountStore::hasEmail(const std::string& uid, std::string_view email) const {
    const std::string key = emailKey(email);
    std::shared_lock lock(mutex_);
    const auto it = byUid_.find(uid);
    // sodium_memcmp compares in constant time but needs equal lengths, hence the size check first;
    // an account without an address has the key "none:" plus its uid, 33 characters against 64, so
    // it never matches.
    return it != byUid_.end() && it->second.emailKey.size() == key.size() &&
           sodium_memcmp(it->second.emailKey.data(), key.data(), key.size()) == 0;
}

std::optional<std::string> AccountStore::uidForIdentity(const std::string& issuer,
                                                        const std::string& subject) const {
    std::shared_lock lock(mutex_);
    const auto it = uidByIdentity_.find(issuer + '\n' + subject);
    return it == uidByIdentity_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

std::string AccountStore::newUid() {
    return randomBase62(28);
}

std::string AccountStore::newRefreshToken() {
    // 32 random bytes; the client gets the base64url text, and the store keeps only its
    // refreshTokenHash.
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    return base64Url(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

std::string AccountStore::refreshTokenHash(std::string_view token) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    // Unkeyed SHA-256 in hex: the same token always maps to the same 64-character hash, which is
    // what lookup needs.
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(token.data()), token.size());
    return toHex(digest, sizeof digest);
}

bool AccountStore::emailTakenInDatabase(const std::string& key) {
    // Asks the database rather than the cache, so rows from other instances count too; reset
    // readies the statement for the next call.
    const bool taken = findEmail_->bind(1, key).step();
    findEmail_->reset();
    return taken;
}

void AccountStore::insertAccount(const Account& account) {
    // The maps are not touched here; cacheAccount follows after the commit.
    const std::string sealed = seal(account.email);
    insertAccount_->bind(1, account.uid)
        .bind(2, account.emailKey)
        .bindBlob(3, sealed.data(), sealed.size())
        .bind(4, account.passwordHash)
        .bind(5, nowSeconds())
        .run();
    if (feed_) {
        // Other instances receive only the key, the sealed address and the password hash; they
        // open the address only with the same seal key.
        feed_->append("account", account.uid,
                      nlohmann::json{{"uid", account.uid},
                                     {"emailKey", account.emailKey},
                                     {"sealed", base64Url(sealed)},
                                     {"passwordHash", account.passwordHash}}
                          .dump());
    }
}

void AccountStore::insertRefreshToken(const std::string& tokenHash, const std::string& uid) {
    insertToken_->bind(1, tokenHash).bind(2, uid).bind(3, nowSeconds()).run();
    if (feed_) {
        feed_->append("token", uid, nlohmann::json{{"hash", tokenHash}, {"uid", uid}}.dump());
    }
}

void AccountStore::insertIdentity(const std::string& issuer, const std::string& subject,
                                  const std::string& uid) {
    insertIdentity_->bind(1, issuer).bind(2, subject).bind(3, uid).bind(4, nowSeconds()).run();
    if (feed_) {
        feed_->append(
            "identity", uid,
            nlohmann::json{{"issuer", issuer}, {"subject", subject}, {"uid", uid}}.dump());
    }
}

void AccountStore::deleteAccount(const std::string& uid) {
    // Only the accounts row is deleted here; forgetAccount clears the account, its tokens and its
    // identities from the maps.
    deleteAccount_->bind(1, uid).run();
    if (feed_) {
        // Applied by AuthService, which also ends the user's streams.
        feed_->append("account_deleted", uid, uid);
    }
}

void AccountStore::revokeRefreshTokens(const std::string& uid, const std::string& tokenHash) {
    if (tokenHash.empty()) {
        deleteTokensOf_->bind(1, uid).run();
    } else {
        // Matching on uid as well means a hash that belongs to another user deletes nothing.
        deleteToken_->bind(1, tokenHash).bind(2, uid).run();
    }
    if (feed_) {
        feed_->append("token_revoked", uid,
                      nlohmann::json{{"uid", uid}, {"hash", tokenHash}}.dump());
    }
}

void AccountStore::forgetRefreshTokens(const std::string& uid, const std::string& tokenHash) {
    std::unique_lock lock(mutex_);
    if (!tokenHash.empty()) {
        const auto it = uidByTokenHash_.find(tokenHash);
        // A hash mapped to a different uid stays, the same rule as the database delete.
        if (it != uidByTokenHash_.end() && it->second == uid) {
            uidByTokenHash_.erase(it);
        }
        return;
    }
    for (auto t = uidByTokenHash_.begin(); t != uidByTokenHash_.end();) {
        t = (t->second == uid) ? uidByTokenHash_.erase(t) : std::next(t);
    }
}

void AccountStore::cacheAccount(const Account& account) {
    std::unique_lock lock(mutex_);
    uidByEmailKey_[account.emailKey] = account.uid;
    byUid_[account.uid] = account;
}

void AccountStore::cacheRefreshToken(const std::string& tokenHash, const std::string& uid) {
    std::unique_lock lock(mutex_);
    uidByTokenHash_[tokenHash] = uid;
}

void AccountStore::cacheIdentity(const std::string& issuer, const std::string& subject,
                                 const std::string& uid) {
    std::unique_lock lock(mutex_);
    uidByIdentity_[issuer + '\n' + subject] = uid;
}

// Clears everything the maps hold for the uid; this is the cache side of deleteAccount.
void AccountStore::forgetAccount(const std::string& uid) {
    std::unique_lock lock(mutex_);
    const auto it = byUid_.find(uid);
    if (it != byUid_.end()) {
        uidByEmailKey_.erase(it->second.emailKey);
        byUid_.erase(it);
    }
    for (auto t = uidByTokenHash_.begin(); t != uidByTokenHash_.end();) {
        t = (t->second == uid) ? uidByTokenHash_.erase(t) : std::next(t);
    }
    for (auto i = uidByIdentity_.begin(); i != uidByIdentity_.end();) {
        i = (i->second == uid) ? uidByIdentity_.erase(i) : std::next(i);
    }
}

} // namespace kestrova::server
