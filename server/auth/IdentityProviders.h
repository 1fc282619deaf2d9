#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrova::server {

// An OpenID Connect issuer whose ID tokens sign users in: its address (the tokens' "iss"), the
// client ids of our apps there (the tokens' "aud"), and where its keys are published when not
// at the "jwks_uri" of its discovery document.
struct IdentityProvider {
    std::string issuer;
    std::vector<std::string> clientIds;
    std::string jwksUri;
};

// The issuers of the server's configuration file:
//   {"issuers": [{"issuer": "https://accounts.example.com", "clientIds": ["…"],
//                 "jwksUri": "https://…"}]}
// Every address is https; `allowInsecureLoopback` also lets an http address on the loopback
// interface pass, for a test provider. Returns nullopt and fills `error` when the file is
// unreadable or wrong.
std::optional<std::vector<IdentityProvider>>
loadIdentityProviders(const std::string& file, bool allowInsecureLoopback, std::string& error);

// True for https addresses, and with `allowInsecureLoopback` for http ones on 127.0.0.1, ::1 or
// localhost.
bool isAcceptableProviderUrl(const std::string& url, bool allowInsecureLoopback);

} // namespace kestrova::server
