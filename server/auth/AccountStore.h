#pragma once

#include "auth/ServerSecret.h"
#include "rules/Principal.h"
#include "storage/Database.h"

#include <memory>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

namespace kestrova::server {

class ChangeFeed;

struct Account {
    std::string uid;
    std::string emailKey; // keyed hash of the address's comparison form: unique, comparable
    std::string email;    // as given at sign-up; sealed in the database file, clear only in memory
    std::string passwordHash;
};

// Accounts and refresh tokens. The database file holds no address or token in the clear: an
// address is kept as a keyed hash (for lookups) and sealed with a key of this installation (to
// answer lookups); a refresh token only as its SHA-256. Reads come from memory; the write
// methods run on the commit thread and the cache follows after the commit.
class AccountStore : public AccountDirectory {
public:
    // With a `feed`, the write methods also record their change for the other instances, and
    // the cache follows theirs.
    AccountStore(Database& db, const ServerSecret& secret, ChangeFeed* feed = nullptr);
    ~AccountStore() override;

    std::string emailKey(std::string_view email) const;
    std::optional<Account> findByEmail(std::string_view email) const;
    std::optional<Account> findByUid(const std::string& uid) const;
    bool exists(const std::string& uid) const override;
    std::optional<std::string> uidForRefreshToken(std::string_view token) const;
    bool hasEmail(const std::string& uid, std::string_view email) const override;
    // The account a provider's user (issuer, subject) signs in to.
    std::optional<std::string> uidForIdentity(const std::string& issuer,
                                              const std::string& subject) const;
    // The index key of an account without an e-mail: unique, and never equal to the key of any
    // address.
    static std::string noEmailKey(const std::string& uid) { return "none:" + uid; }

    static std::string newUid();
    static std::string newRefreshToken();
    static std::string refreshTokenHash(std::string_view token);

    // Commit thread, inside a transaction.
    bool emailTakenInDatabase(const std::string& emailKey);
    void insertAccount(const Account& account);
    void insertRefreshToken(const std::string& tokenHash, const std::string& uid);
    void insertIdentity(const std::string& issuer, const std::string& subject,
                        const std::string& uid);
    void deleteAccount(const std::string& uid);
    // One refresh token of `uid` (by its hash), or with an empty hash all of them.
    void revokeRefreshTokens(const std::string& uid, const std::string& tokenHash);

    // After the commit.
    void cacheAccount(const Account& account);
    void cacheRefreshToken(const std::string& tokenHash, const std::string& uid);
    void cacheIdentity(const std::string& issuer, const std::string& subject,
                       const std::string& uid);
    void forgetAccount(const std::string& uid);
    void forgetRefreshTokens(const std::string& uid, const std::string& tokenHash);

private:
    void rekeyAddresses();
    std::string seal(const std::string& email) const;
    std::string unseal(const std::string& sealed) const;

    Database& db_;
    ChangeFeed* feed_;
    Key256 indexKey_;
    Key256 sealKey_;
    std::unique_ptr<Statement> insertAccount_;
    std::unique_ptr<Statement> insertToken_;
    std::unique_ptr<Statement> deleteAccount_;
    std::unique_ptr<Statement> deleteToken_;
    std::unique_ptr<Statement> deleteTokensOf_;
    std::unique_ptr<Statement> findEmail_;
    std::unique_ptr<Statement> insertIdentity_;

    mutable std::shared_mutex mutex_;
    std::unordered_map<std::string, Account> byUid_;
    std::unordered_map<std::string, std::string> uidByEmailKey_;
    std::unordered_map<std::string, std::string> uidByTokenHash_;
    // Linked provider identities: issuer, "\n", subject → uid.
    std::unordered_map<std::string, std::string> uidByIdentity_;
};

} // namespace kestrova::server
