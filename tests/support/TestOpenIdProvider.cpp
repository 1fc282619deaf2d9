/*
 * Runs a small HTTP/1.1 server on a loopback port, on its own thread, that plays an OpenID
 * provider: discovery, a key set, an authorization endpoint that redirects at once, a token
 * endpoint with PKCE S256 and an optional client secret, and userinfo. serve() reads one request
 * per connection into a Request and hands it to answer(), which routes by method and path to
 * keySetJson(), authorize() or exchangeCode(). The test-facing setters and mint() share keys,
 * pending codes, access tokens and switches with that thread under mutex_. A code stored by
 * authorize() is consumed by one exchangeCode().
 */
#include "TestOpenIdProvider.h"

#include <nlohmann/json.hpp>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace kestrova::test {

namespace {

using Json = nlohmann::json;

// Encodes to standard base64, then converts it to the unpadded URL-safe form JWS uses: trailing
// '=' dropped, '+' to '-', '/' to '_'. The buffer holds 4 characters per started group of 3 bytes,
// plus the NUL EVP_EncodeBlock writes; 5 input bytes give 9, and resize keeps the 8 encoded
// characters.
std::string base64Url(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    while (!out.empty() && out.back() == '=') {
        out.pop_back();
    }
    for (char& c : out) {
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    }
    return out;
}

// Same sizing as base64Url but keeps padded standard base64, as the Basic authorization header
// needs.
std::string base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Returns the raw 32-byte digest, not hex; exchangeCode base64url-encodes it to compare with an
// S256 code challenge.
std::string sha256(const std::string& data) {
    unsigned char digest[32];
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest), size);
}

// 18 bytes encode to exactly 24 base64url characters with no padding; used for authorization codes
// and access tokens.
std::string randomText() {
    unsigned char bytes[18];
    RAND_bytes(bytes, sizeof bytes);
    return base64Url(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

// A null key from a failed generation throws; otherwise EVP_PKEY_free runs when the last
// shared_ptr goes.
std::shared_ptr<EVP_PKEY> own(EVP_PKEY* key) {
    if (!key) {
        throw std::runtime_error("key generation failed");
    }
    return {key, EVP_PKEY_free};
}

// Big-endian bytes of a key parameter. Width 0 gives the number's minimal length; a nonzero width
// left-pads with zeros, which the P-256 coordinates need to stay 32 bytes when they start with
// zero bytes.
std::string bignumParam(EVP_PKEY* key, const char* name, int width = 0) {
    BIGNUM* bn = nullptr;
    EVP_PKEY_get_bn_param(key, name, &bn);
    std::string out(
        width ? static_cast<std::size_t>(width) : static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
    BN_bn2binpad(bn, reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(out.size()));
    BN_free(bn);
    return out;
}

// SHA-256 is the digest except for EdDSA, which takes none because Ed25519 hashes internally. The
// first EVP_DigestSign only reports the maximum size; the second writes the signature and sets
// size to its real length.
std::string sign(EVP_PKEY* key, const std::string& data, bool elliptic,
                 const std::string& algorithm = "RS256") {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::size_t size = 0;
    EVP_PKEY_CTX* keyContext = nullptr;
    EVP_DigestSignInit(context, &keyContext, algorithm == "EdDSA" ? nullptr : EVP_sha256(), nullptr,
                       key);
    // keyContext is filled by EVP_DigestSignInit, so PSS padding and a salt as long as the digest
    // can only be set after it.
    if (algorithm == "PS256") {
        EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PSS_PADDING);
        EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, RSA_PSS_SALTLEN_DIGEST);
    }
    EVP_DigestSign(context, nullptr, &size, reinterpret_cast<const unsigned char*>(data.data()),
                   data.size());
    std::string signature(size, '\0');
    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                   reinterpret_cast<const unsigned char*>(data.data()), data.size());
    signature.resize(size);
    EVP_MD_CTX_free(context);
    if (!elliptic) {
        return signature;
    }
    // JWS wants r and s of 32 bytes each instead of DER.
    const auto* der = reinterpret_cast<const unsigned char*>(signature.data());
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &der, static_cast<long>(signature.size()));
    std::string raw(64, '\0');
    // Each half is left-padded to 32 bytes, so a 31-byte r still leaves s starting at offset 32.
    BN_bn2binpad(ECDSA_SIG_get0_r(sig), reinterpret_cast<unsigned char*>(raw.data()), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(sig), reinterpret_cast<unsigned char*>(raw.data()) + 32, 32);
    ECDSA_SIG_free(sig);
    return raw;
}

// '+' becomes a space and '%' with two hex digits becomes that byte: "a%2Fb+c" yields "a/b c". A
// '%' with fewer than two characters after it is copied as is.
std::string percentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Only letters, digits and "-_.~" pass; every other byte becomes '%' and two uppercase hex digits,
// so a space becomes "%20".
std::string percentEncode(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Splits on '&', then each pair at its first '=', decoding both sides; a pair without '=' is
// dropped and a repeated key keeps its last value, so "a=1&b&a=2" gives a = "2".
std::map<std::string, std::string> parseForm(const std::string& text) {
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string pair = text.substr(start, end - start);
        const std::size_t eq = pair.find('=');
        if (eq != std::string::npos) {
            fields[percentDecode(pair.substr(0, eq))] = percentDecode(pair.substr(eq + 1));
        }
        start = end + 1;
    }
    return fields;
}

// Content-Length comes from the body and Connection is close, since serve() answers one request
// per connection. extraHeaders must already end in CRLF.
std::string response(int status, const std::string& body, const std::string& extraHeaders = "",
                     const std::string& type = "application/json") {
    const char* reason = status == 200 ? "OK" : status == 302 ? "Found" : "Error";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
           extraHeaders + "\r\n" + body;
}

} // namespace

struct TestOpenIdProvider::Request {
    std::string method;
    std::string path;
    std::map<std::string, std::string> query;
    std::string host;
    std::string authorization;
    std::string body;
};

// Keys are made before the socket, so a failed generation throws before any thread exists. Binding
// to port 0 lets the system pick a free port, which getsockname reads back. The thread starts
// last, once listenFd_ and port_ are set.
TestOpenIdProvider::TestOpenIdProvider()
    : rsaKey_(own(EVP_RSA_gen(2048)))
    , ecKey_(own(EVP_EC_gen("P-256")))
    , strangerKey_(own(EVP_RSA_gen(2048)))
    , pssKey_(own(EVP_RSA_gen(2048)))
    , edKey_(own(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"))) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("the test provider cannot listen");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

// Waking released_ ends a wait held by holdAnswers; serve() sees stopping_ within one 50 ms poll,
// so join returns.
TestOpenIdProvider::~TestOpenIdProvider() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    released_.notify_all();
    thread_.join();
    ::close(listenFd_);
}

std::string TestOpenIdProvider::issuer() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void TestOpenIdProvider::writeServerConfig(const std::string& path) const {
    const Json config = {
        {"issuers", Json::array({{{"issuer", issuer()}, {"clientIds", Json::array({clientId})}}})}};
    std::ofstream(path) << config.dump(2);
}

// The key is generated outside the lock so the server thread is not blocked meanwhile. Key ids
// count from rsa-1: the first rotation gives rsa-2, the second rsa-3.
void TestOpenIdProvider::rotateKeys() {
    auto key = own(EVP_RSA_gen(2048));
    std::lock_guard lock(mutex_);
    rsaKey_ = std::move(key);
    rsaKid_ = "rsa-" + std::to_string(++rotations_ + 1);
}

void TestOpenIdProvider::setNextSignIn(const NextSignIn& next) {
    std::lock_guard lock(mutex_);
    next_ = next;
}

void TestOpenIdProvider::setKeySetCacheControl(const std::string& value) {
    std::lock_guard lock(mutex_);
    keySetCacheControl_ = value;
}

void TestOpenIdProvider::setKeySetStatus(int status) {
    std::lock_guard lock(mutex_);
    keySetStatus_ = status;
}

void TestOpenIdProvider::holdAnswers(bool hold) {
    {
        std::lock_guard lock(mutex_);
        held_ = hold;
    }
    released_.notify_all();
}

void TestOpenIdProvider::setAddressesFromHost(bool fromHost) {
    std::lock_guard lock(mutex_);
    addressesFromHost_ = fromHost;
}

std::string TestOpenIdProvider::lastHost() {
    std::lock_guard lock(mutex_);
    return lastHost_;
}

// Builds a compact JWS: base64url header and claims joined by '.', then the base64url signature.
// The kid and the key are chosen separately, so signedByStranger keeps a published kid in the
// header while signing with an unpublished RSA key; for that key elliptic is cleared and alg falls
// back to algorithm. iat and exp are offsets from now in whole seconds: lifetime -10 gives an exp
// ten seconds past.
std::string TestOpenIdProvider::mint(const TokenSpec& spec) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    std::lock_guard lock(mutex_);
    const std::string& algorithm = spec.algorithm;
    const std::string kid = !spec.keyId.empty()    ? spec.keyId
                            : spec.elliptic        ? "ec-1"
                            : algorithm == "PS256" ? "ps-1"
                            : algorithm == "EdDSA" ? "ed-1"
                                                   : rsaKid_;
    EVP_PKEY* key = spec.signedByStranger  ? strangerKey_.get()
                    : spec.elliptic        ? ecKey_.get()
                    : algorithm == "PS256" ? pssKey_.get()
                    : algorithm == "EdDSA" ? edKey_.get()
                                           : rsaKey_.get();
    const bool elliptic = spec.elliptic && !spec.signedByStranger;
    Json header = {{"alg", elliptic ? "ES256" : algorithm}, {"kid", kid}, {"typ", "JWT"}};
    if (spec.withoutKeyId) {
        header.erase("kid");
    }
    Json claims = {{"iss", spec.issuer.empty() ? issuer() : spec.issuer},
                   {"sub", spec.subject},
                   {"aud", spec.audience},
                   {"iat", now - spec.issuedAgo.count()},
                   {"exp", now + spec.lifetime.count()},
                   {"nonce", spec.nonce}};
    // Without an email neither claim is written, which exchangeCode uses to leave the address to
    // userinfo.
    if (!spec.email.empty()) {
        claims["email"] = spec.email;
        claims["email_verified"] = spec.emailVerified;
    }
    const std::string signedPart = base64Url(header.dump()) + "." + base64Url(claims.dump());
    return signedPart + "." + base64Url(sign(key, signedPart, elliptic, algorithm));
}

void TestOpenIdProvider::requireClientSecret(const std::string& method, const std::string& secret) {
    std::lock_guard lock(mutex_);
    secretMethod_ = method;
    clientSecret_ = secret;
}

// The token maps to a NextSignIn whose deny and emailOnlyFromUserInfo stay false; userinfo answers
// with its subject, email and emailVerified.
std::string TestOpenIdProvider::issueAccessToken(const std::string& subject,
                                                 const std::string& email, bool emailVerified) {
    const std::string token = randomText();
    std::lock_guard lock(mutex_);
    accessTokens_[token] = {subject, email, emailVerified, false};
    return token;
}

void TestOpenIdProvider::setSingleKeyWithoutId(bool single) {
    std::lock_guard lock(mutex_);
    singleKeyWithoutId_ = single;
}

// answer() calls this without the lock, so it takes mutex_ itself and rotateKeys cannot swap
// rsaKey_ mid-read. Otherwise four keys are published, each with the kid mint writes; strangerKey_
// is never among them.
std::string TestOpenIdProvider::keySetJson() {
    std::lock_guard lock(mutex_);
    if (singleKeyWithoutId_) {
        return Json{
            {"keys",
             Json::array({{{"kty", "RSA"},
                           {"n", base64Url(bignumParam(rsaKey_.get(), OSSL_PKEY_PARAM_RSA_N))},
                           {"e", base64Url(bignumParam(rsaKey_.get(), OSSL_PKEY_PARAM_RSA_E))}}})}}
            .dump();
    }
    std::string edPublic(32, '\0');
    std::size_t edSize = edPublic.size();
    EVP_PKEY_get_raw_public_key(edKey_.get(), reinterpret_cast<unsigned char*>(edPublic.data()),
                                &edSize);
    return Json{
        {"keys",
         Json::array(
             {{{"kty", "RSA"},
               {"use", "sig"},
               {"alg", "RS256"},
               {"kid", rsaKid_},
               {"n", base64Url(bignumParam(rsaKey_.get(), OSSL_PKEY_PARAM_RSA_N))},
               {"e", base64Url(bignumParam(rsaKey_.get(), OSSL_PKEY_PARAM_RSA_E))}},
              {{"kty", "EC"},
               {"use", "sig"},
               {"alg", "ES256"},
               {"kid", "ec-1"},
               {"crv", "P-256"},
               {"x", base64Url(bignumParam(ecKey_.get(), OSSL_PKEY_PARAM_EC_PUB_X, 32))},
               {"y", base64Url(bignumParam(ecKey_.get(), OSSL_PKEY_PARAM_EC_PUB_Y, 32))}},
              {{"kty", "RSA"},
               {"use", "sig"},
               {"alg", "PS256"},
               {"kid", "ps-1"},
               {"n", base64Url(bignumParam(pssKey_.get(), OSSL_PKEY_PARAM_RSA_N))},
               {"e", base64Url(bignumParam(pssKey_.get(), OSSL_PKEY_PARAM_RSA_E))}},
              {{"kty", "OKP"}, {"crv", "Ed25519"}, {"kid", "ed-1"}, {"x", base64Url(edPublic)}}})}}
        .dump();
}

// Anything but this client id, a redirect_uri starting with the loopback address, the code
// response type and an S256 challenge gets a 400 instead of a redirect. deny redirects with
// error=access_denied and stores no code. Otherwise a fresh code keeps the nonce, challenge and a
// copy of next_, so a later setNextSignIn does not change who this code signs in.
std::string TestOpenIdProvider::authorize(const std::map<std::string, std::string>& query) {
    auto field = [&](const char* name) {
        const auto it = query.find(name);
        return it == query.end() ? std::string() : it->second;
    };
    const std::string redirectUri = field("redirect_uri");
    if (field("client_id") != clientId || redirectUri.rfind("http://127.0.0.1:", 0) != 0 ||
        field("response_type") != "code" || field("code_challenge_method") != "S256" ||
        field("code_challenge").empty()) {
        return response(400, R"({"error":"invalid_request"})");
    }
    // Appends with '&' when redirect_uri already has a query.
    const char separator = redirectUri.find('?') == std::string::npos ? '?' : '&';
    const std::string state = "state=" + percentEncode(field("state"));
    std::lock_guard lock(mutex_);
    if (next_.deny) {
        return response(302, "",
                        "Location: " + redirectUri + separator + "error=access_denied&" + state +
                            "\r\n");
    }
    const std::string code = randomText();
    codes_[code] = {clientId, redirectUri, field("nonce"), field("code_challenge"), next_};
    return response(302, "",
                    "Location: " + redirectUri + separator + "code=" + code + "&" + state + "\r\n");
}

// The code is erased under the lock before client authentication is checked, so a code sent with a
// wrong secret or verifier is used up too. client_secret_post needs the secret in the form and no
// Authorization header; client_secret_basic needs the Basic header of clientId:secret and no
// client_secret field; no method set accepts any client.
std::string TestOpenIdProvider::exchangeCode(const std::map<std::string, std::string>& form,
                                             const std::string& authorization) {
    auto field = [&](const char* name) {
        const auto it = form.find(name);
        return it == form.end() ? std::string() : it->second;
    };
    PendingCode pending;
    {
        std::lock_guard lock(mutex_);
        const auto it = codes_.find(field("code"));
        if (field("grant_type") != "authorization_code" || it == codes_.end()) {
            return response(400, R"({"error":"invalid_grant"})");
        }
        pending = it->second;
        codes_.erase(it); // a code is good for one exchange
        const std::string basic = "Basic " + base64(std::string(clientId) + ":" + clientSecret_);
        const bool authenticated =
            secretMethod_.empty() ||
            (secretMethod_ == "client_secret_post" && field("client_secret") == clientSecret_ &&
             authorization.empty()) ||
            (secretMethod_ == "client_secret_basic" && field("client_secret").empty() &&
             authorization == basic);
        if (!authenticated) {
            return response(401, R"({"error":"invalid_client"})");
        }
    }
    // The PKCE check base64url-encodes the SHA-256 of code_verifier and compares it with the
    // stored challenge.
    if (field("client_id") != pending.clientId || field("redirect_uri") != pending.redirectUri ||
        base64Url(sha256(field("code_verifier"))) != pending.challenge) {
        return response(400, R"({"error":"invalid_grant"})");
    }
    TokenSpec spec;
    spec.subject = pending.user.subject;
    spec.email = pending.user.email;
    spec.emailVerified = pending.user.emailVerified;
    spec.nonce = pending.nonce;
    // The access token keeps the full user, email included, so userinfo still returns the address
    // when emailOnlyFromUserInfo drops it from the ID token.
    const std::string accessToken = randomText();
    {
        std::lock_guard lock(mutex_);
        accessTokens_[accessToken] = pending.user;
    }
    if (pending.user.emailOnlyFromUserInfo) {
        spec.email.clear();
    }
    // mint locks mutex_ itself, so it runs only after the scoped locks above are released.
    return response(200, Json{{"access_token", accessToken},
                              {"token_type", "Bearer"},
                              {"expires_in", 3600},
                              {"id_token", mint(spec)}}
                             .dump());
}

// Shared fields are copied into locals under the lock and replies are built outside it, because
// keySetJson, authorize, exchangeCode and mint lock mutex_ themselves.
std::string TestOpenIdProvider::answer(const Request& request) {
    if (request.method == "GET" && request.path == "/.well-known/openid-configuration") {
        std::string base = issuer();
        std::string secretMethod;
        {
            std::lock_guard lock(mutex_);
            // Endpoint URLs then use the request's Host while issuer stays the loopback address.
            if (addressesFromHost_) {
                base = "http://" + request.host;
            }
            secretMethod = secretMethod_;
        }
        Json document{{"issuer", issuer()},
                      {"authorization_endpoint", base + "/authorize"},
                      {"token_endpoint", base + "/token"},
                      {"jwks_uri", base + "/keys"},
                      {"userinfo_endpoint", base + "/userinfo"},
                      {"response_types_supported", Json::array({"code"})},
                      {"code_challenge_methods_supported", Json::array({"S256"})}};
        if (!secretMethod.empty()) {
            document["token_endpoint_auth_methods_supported"] = Json::array({secretMethod});
        }
        return response(200, document.dump());
    }
    if (request.method == "GET" && request.path == "/keys") {
        // Counted before the status check, so failed fetches count too.
        ++keySetFetches_;
        std::string cacheControl;
        int status = 200;
        {
            std::lock_guard lock(mutex_);
            cacheControl = keySetCacheControl_;
            status = keySetStatus_;
        }
        if (status != 200) {
            return response(status, R"({"error":"unavailable"})");
        }
        return response(200, keySetJson(),
                        cacheControl.empty() ? "" : "Cache-Control: " + cacheControl + "\r\n");
    }
    if (request.method == "GET" && request.path == "/userinfo") {
        std::lock_guard lock(mutex_);
        const std::string prefix = "Bearer ";
        // Only a value starting with "Bearer " is looked up, by the text after it; anything else
        // is answered with 401.
        const auto it = request.authorization.rfind(prefix, 0) == 0
                            ? accessTokens_.find(request.authorization.substr(prefix.size()))
                            : accessTokens_.end();
        if (it == accessTokens_.end()) {
            return response(401, R"({"error":"invalid_token"})");
        }
        return response(200, Json{{"sub", it->second.subject},
                                  {"email", it->second.email},
                                  {"email_verified", it->second.emailVerified}}
                                 .dump());
    }
    if (request.method == "GET" && request.path == "/authorize") {
        return authorize(request.query);
    }
    if (request.method == "POST" && request.path == "/token") {
        return exchangeCode(parseForm(request.body), request.authorization);
    }
    return response(404, R"({"error":"not_found"})");
}

// Polls the listening socket every 50 ms so stopping_ is seen without a connection arriving.
void TestOpenIdProvider::serve() {
    while (!stopping_) {
        pollfd waiting{listenFd_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0) {
            continue;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // One request per connection, read within a few seconds.
        std::string data;
        std::size_t headerEnd = std::string::npos;
        std::size_t wanted = 0;
        char buffer[4096];
        // Stops once the headers and Content-Length body bytes are in, or after 5 s of silence or
        // a failed or closed recv. For headers ending at offset 100 with length 20, wanted is 100
        // + 4 + 20 = 124.
        while (true) {
            pollfd readable{fd, POLLIN, 0};
            if (::poll(&readable, 1, 5000) <= 0) {
                break;
            }
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            data.append(buffer, static_cast<std::size_t>(n));
            if (headerEnd == std::string::npos) {
                headerEnd = data.find("\r\n\r\n");
                if (headerEnd != std::string::npos) {
                    // Lowercased only to find content-length; stoul skips the spaces after the
                    // colon and stops at the CR.
                    std::string lower = data.substr(0, headerEnd);
                    for (char& c : lower) {
                        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    }
                    const std::size_t length = lower.find("content-length:");
                    wanted =
                        headerEnd + 4 +
                        (length == std::string::npos ? 0 : std::stoul(lower.substr(length + 15)));
                }
            }
            if (headerEnd != std::string::npos && data.size() >= wanted) {
                break;
            }
        }
        std::string reply = response(400, R"({"error":"bad_request"})");
        if (headerEnd != std::string::npos) {
            Request request;
            // The request line splits at its first two spaces; the target splits at '?' into path
            // and form-decoded query.
            const std::string line = data.substr(0, data.find("\r\n"));
            const std::size_t space = line.find(' ');
            const std::size_t secondSpace = line.find(' ', space + 1);
            request.method = line.substr(0, space);
            std::string target = line.substr(space + 1, secondSpace - space - 1);
            const std::size_t question = target.find('?');
            request.path = target.substr(0, question);
            if (question != std::string::npos) {
                request.query = parseForm(target.substr(question + 1));
            }
            request.body = data.substr(headerEnd + 4);
            const std::string head = data.substr(0, headerEnd);
            // Walks the header lines after the request line, keeping Host and Authorization in
            // title or lower case, without the spaces after the colon.
            for (std::size_t at = head.find("\r\n"); at != std::string::npos;
                 at = head.find("\r\n", at + 2)) {
                const std::size_t end = head.find("\r\n", at + 2);
                const std::string header = head.substr(at + 2, end - at - 2);
                if (header.size() > 5 &&
                    (header.compare(0, 5, "Host:") == 0 || header.compare(0, 5, "host:") == 0)) {
                    request.host = header.substr(header.find_first_not_of(' ', 5));
                }
                if (header.size() > 14 && (header.compare(0, 14, "Authorization:") == 0 ||
                                           header.compare(0, 14, "authorization:") == 0)) {
                    request.authorization = header.substr(header.find_first_not_of(' ', 14));
                }
            }
            // Counted before any wait, so a held request shows as received.
            ++requestsSeen_;
            {
                std::unique_lock lock(mutex_);
                lastHost_ = request.host;
                // answer() runs after this lock is dropped, because it locks mutex_ again.
                released_.wait(lock, [this] { return !held_ || stopping_; });
            }
            reply = answer(request);
        }
        std::size_t sent = 0;
        // send may write part of the reply, so it loops until all is sent or it fails;
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
        while (sent < reply.size()) {
            const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            sent += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
}

} // namespace kestrova::test
