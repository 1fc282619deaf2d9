/*
 * Reads the identity provider file into IdentityProvider records and decides which provider
 * addresses are acceptable; the verifier applies the same rule to discovered addresses. Loading
 * stops at the first bad entry and returns no providers at all, so one mistake disables the whole
 * file rather than a single issuer.
 */
#include "auth/IdentityProviders.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace kestrova::server {

namespace {

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

bool isAcceptableProviderUrl(const std::string& url, bool allowInsecureLoopback) {
    if (startsWith(url, "https://") && url.size() > 8) {
        return true;
    }
    if (!allowInsecureLoopback) {
        return false;
    }
    for (const std::string_view host : {"http://127.0.0.1", "http://[::1]", "http://localhost"}) {
        if (startsWith(url, host)) {
            const char next = url.size() > host.size() ? url[host.size()] : '/';
            if (next == ':' || next == '/') {
                return true;
            }
        }
    }
    return false;
}

std::optional<std::vector<IdentityProvider>>
loadIdentityProviders(const std::string& file, bool allowInsecureLoopback, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "cannot read the identity provider file " + file;
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    // Bad JSON becomes a discarded value instead of an exception; it fails the object test and the
    // error reports the expected shape.
    const auto json = nlohmann::json::parse(text.str(), nullptr, false);
    if (!json.is_object() || !json.contains("issuers") || !json["issuers"].is_array()) {
        error = file + ": expected {\"issuers\": [...]}";
        return std::nullopt;
    }
    std::vector<IdentityProvider> providers;
    for (const auto& entry : json["issuers"]) {
        IdentityProvider provider;
        if (!entry.is_object() || !entry.contains("issuer") || !entry["issuer"].is_string()) {
            error = file + ": every issuer needs \"issuer\"";
            return std::nullopt;
        }
        provider.issuer = entry["issuer"].get<std::string>();
        if (entry.contains("clientIds") && entry["clientIds"].is_array()) {
            for (const auto& id : entry["clientIds"]) {
                // Non-string and empty ids are skipped silently; it is an error only when an
                // issuer is left with none.
                if (id.is_string() && !id.get<std::string>().empty()) {
                    provider.clientIds.push_back(id.get<std::string>());
                }
            }
        }
        if (provider.clientIds.empty()) {
            error = file + ": " + provider.issuer + " needs at least one of \"clientIds\"";
            return std::nullopt;
        }
        if (entry.contains("jwksUri") && entry["jwksUri"].is_string()) {
            provider.jwksUri = entry["jwksUri"].get<std::string>();
        }
        // An absent jwksUri stays empty and skips the check, leaving the key set address to
        // discovery.
        for (const std::string* url : {&provider.issuer, &provider.jwksUri}) {
            if (!url->empty() && !isAcceptableProviderUrl(*url, allowInsecureLoopback)) {
                error = file + ": " + *url +
                        " is not an https address (http is allowed only on the loopback "
                        "interface with --allow-insecure-issuer)";
                return std::nullopt;
            }
        }
        providers.push_back(std::move(provider));
    }
    return providers;
}

} // namespace kestrova::server
