#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

typedef struct evp_pkey_st EVP_PKEY;

namespace kestrova::test {

// An OpenID provider of our own on a loopback port, so no test reaches a real one: discovery
// document, key set (an RSA and a P-256 key made with OpenSSL at start), authorization endpoint
// (answers at once with a redirect to the client's loopback address, as a browser would after
// the user agreed) and token endpoint (authorization code with PKCE S256). Tests also mint ID
// tokens directly, correct or broken in one way each.
class TestOpenIdProvider {
public:
    static constexpr const char* clientId = "kestrova-test-client";

    struct TokenSpec {
        std::string subject = "user-1";
        std::string email = "user1@example.org";
        bool emailVerified = true;
        std::string nonce;
        std::string audience = clientId;
        std::string issuer;                 // empty: this provider
        std::chrono::seconds lifetime{600}; // from now; negative: already expired
        std::chrono::seconds issuedAgo{0};
        bool elliptic = false;         // ES256 with the P-256 key, else RS256
        bool signedByStranger = false; // a key this provider does not publish
        std::string keyId;             // empty: the signing key's own
        // "RS256" (default), "PS256" or "EdDSA", each with a key of its own; ES256: elliptic.
        std::string algorithm = "RS256";
        bool withoutKeyId = false; // no "kid" in the header
    };

    // What the next authorization yields: this user, or the user's refusal.
    struct NextSignIn {
        std::string subject = "user-1";
        std::string email = "user1@example.org";
        bool emailVerified = true;
        bool deny = false;
        // The address only at the userinfo endpoint, as standard providers do in the code flow.
        bool emailOnlyFromUserInfo = false;
    };

    TestOpenIdProvider();
    ~TestOpenIdProvider();
    TestOpenIdProvider(const TestOpenIdProvider&) = delete;
    TestOpenIdProvider& operator=(const TestOpenIdProvider&) = delete;

    // "http://127.0.0.1:PORT"
    std::string issuer() const;
    unsigned short port() const { return port_; }
    std::string mint(const TokenSpec& spec);
    // An access token for the userinfo endpoint, which answers it with this user.
    std::string issueAccessToken(const std::string& subject, const std::string& email,
                                 bool emailVerified = true);
    // The token endpoint takes the client only with this secret, sent the way `method`
    // ("client_secret_basic" or "client_secret_post") says; discovery names that method.
    void requireClientSecret(const std::string& method, const std::string& secret);
    // Publish only the RS256 key, without "kid", as providers with a single key do.
    void setSingleKeyWithoutId(bool single);
    // Replaces the RSA key by a new one with a new key id, as providers rotate their keys.
    void rotateKeys();
    void setNextSignIn(const NextSignIn& next);
    // How often the key set was fetched.
    int keySetFetches() const { return keySetFetches_; }
    // Requests received so far, of any kind (counted before a held answer is sent).
    int requestsSeen() const { return requestsSeen_; }
    // The key set's Cache-Control header ("" sends none) and status (not 200: no keys).
    void setKeySetCacheControl(const std::string& value);
    void setKeySetStatus(int status);
    // While held, requests are read but not answered, as by a provider that hangs.
    void holdAnswers(bool hold);
    // Build the discovery document's addresses from the request's Host header, as providers
    // that serve several names do, instead of from the issuer.
    void setAddressesFromHost(bool fromHost);
    // The Host header of the last request.
    std::string lastHost();
    // The server's configuration file naming this provider, written to `path`.
    void writeServerConfig(const std::string& path) const;

private:
    struct Request;
    void serve();
    std::string answer(const Request& request);
    std::string keySetJson();
    std::string authorize(const std::map<std::string, std::string>& query);
    std::string exchangeCode(const std::map<std::string, std::string>& form,
                             const std::string& authorization);

    std::shared_ptr<EVP_PKEY> rsaKey_;
    std::shared_ptr<EVP_PKEY> ecKey_;
    std::shared_ptr<EVP_PKEY> strangerKey_;
    std::shared_ptr<EVP_PKEY> pssKey_;
    std::shared_ptr<EVP_PKEY> edKey_;
    bool singleKeyWithoutId_ = false;
    std::map<std::string, NextSignIn> accessTokens_;
    std::string secretMethod_;
    std::string clientSecret_;
    std::string rsaKid_ = "rsa-1";
    int rotations_ = 0;
    NextSignIn next_;
    struct PendingCode {
        std::string clientId, redirectUri, nonce, challenge;
        NextSignIn user;
    };
    std::map<std::string, PendingCode> codes_;
    std::mutex mutex_;
    std::atomic<int> keySetFetches_{0};
    std::atomic<int> requestsSeen_{0};
    std::string keySetCacheControl_ = "public, max-age=3600";
    int keySetStatus_ = 200;
    bool held_ = false;
    std::condition_variable released_;
    bool addressesFromHost_ = false;
    std::string lastHost_;

    int listenFd_ = -1;
    unsigned short port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace kestrova::test
