/*
 * Turns the command line into a ServerConfig. It starts from the defaults and a data folder taken
 * from the environment, walks the arguments as flag and value pairs, checks each value according
 * to its flag, and reads the identity-provider file only after every argument is seen. Any problem
 * stops parsing at once, returns nullopt and leaves a message in `error`; --help returns the usage
 * text the same way.
 */
#include "ServerConfig.h"

#include "auth/IdentityProviders.h"
#include "storage/PostgresDatabase.h"

#include <charconv>
#include <cstdlib>

namespace kestrova::server {

namespace {

// Accepts only a whole, non-negative decimal: from_chars must consume every character, so "12x"
// fails (ptr stops at 'x'), "-5" parses but fails the sign test, and an empty string or a value
// beyond long long fails on its error code.
bool parseNumber(std::string_view text, long long& out) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && out >= 0;
}

} // namespace

// Returned for --help and appended to the message for an unknown option; the test-only flags
// listed in the header are not in it.
const char* ServerConfig::usage() {
    return "usage: kestrova-server [--listen ADDR:PORT] [--data DIR] [--store URL] [limits]\n"
           "  --listen ADDR:PORT  address to listen on (default 127.0.0.1:8790; port 0 picks a\n"
           "                      free port, printed at start)\n"
           "  --data DIR          data folder (default $XDG_DATA_HOME/kestrova-server or\n"
           "                      ~/.local/share/kestrova-server); holds the photos and the\n"
           "                      secret, so several instances share one folder\n"
           "  --store URL         keep the tree and the accounts in PostgreSQL instead of\n"
           "                      SQLite in the data folder: postgresql://USER@HOST:PORT/DBNAME;\n"
           "                      several instances may share it. The password comes from\n"
           "                      PGPASSFILE or PGPASSWORD, never from the URL\n"
           "  --storage-quota-mb N  what one user's photos may take together (default 200)\n"
           "  --trusted-proxy ADDR[/BITS]  a reverse proxy whose X-Forwarded-For names the\n"
           "                      client (repeat for several); per-address limits then count\n"
           "                      the client's address\n"
           "  --max-connections-per-address N  connections one client address may hold\n"
           "                      (default 256; trusted proxies are exempt)\n"
           "  --max-streams-per-user N  event streams one user, or one address without a\n"
           "                      token, may hold (default 64)\n"
           "  --max-signups-per-address N  sign-ups one client address may start within\n"
           "                      15 minutes (default 20)\n"
           "  --identity-providers FILE  OpenID providers whose users may sign in, a JSON file:\n"
           "                      {\"issuers\": [{\"issuer\": URL, \"clientIds\": [ID, ...],\n"
           "                      \"jwksUri\": URL (optional)}]}\n"
           "  --allow-insecure-issuer  let http issuers on the loopback interface pass (a test\n"
           "                      provider); never for real providers\n";
}

std::string ServerConfig::defaultDataDir() {
    // XDG_DATA_HOME counts only when it is an absolute path; unset, empty or relative values fall
    // through to HOME.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        return std::string(xdg) + "/kestrova-server";
    }
    const char* home = std::getenv("HOME");
    // Without a usable HOME the path becomes relative to the working directory:
    // "./.local/share/kestrova-server".
    return std::string(home && *home ? home : ".") + "/.local/share/kestrova-server";
}

std::optional<ServerConfig> ServerConfig::parse(int argc, char** argv, std::string& error) {
    ServerConfig config;
    // Set before the loop so a later --data overrides it; repeated flags keep their last value,
    // while --trusted-proxy adds one entry per use.
    config.dataDir = defaultDataDir();
    std::string providersFile;
    auto& identityProviders = config.auth.identityProviders;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            error = usage();
            return std::nullopt;
        }
        // Together with --help, the only flag that takes no value, so it is checked before a value
        // is consumed.
        if (flag == "--allow-insecure-issuer") {
            identityProviders.allowInsecureIssuer = true;
            continue;
        }
        // Every other flag consumes the next argument; a trailing flag with nothing after it is
        // reported as missing its value even when the flag is unknown.
        if (i + 1 >= argc) {
            error = "missing value for " + std::string(flag);
            return std::nullopt;
        }
        const std::string_view value = argv[++i];
        // The value is parsed as a number for every flag, but only the branches that call
        // needNumber reject a non-numeric value; the others ignore `number`.
        long long number = 0;
        const bool numeric = parseNumber(value, number);
        auto needNumber = [&]() {
            if (!numeric) {
                error = "not a number for " + std::string(flag) + ": " + std::string(value);
            }
            return numeric;
        };
        if (flag == "--listen") {
            // Splitting at the last colon keeps an IPv6 address whole: "[::1]:8080" gives host
            // "[::1]" and port 8080, and the brackets are stripped below to "::1". Port 0 passes;
            // a missing port or one above 65535 fails.
            const std::size_t colon = value.rfind(':');
            long long port = 0;
            if (colon == std::string_view::npos || !parseNumber(value.substr(colon + 1), port) ||
                port > 65535) {
                error = "--listen needs ADDR:PORT";
                return std::nullopt;
            }
            config.host = std::string(value.substr(0, colon));
            // Requiring more than two characters leaves "[]" as it is instead of turning it into
            // an empty host.
            if (config.host.size() > 2 && config.host.front() == '[' && config.host.back() == ']') {
                config.host = config.host.substr(1, config.host.size() - 2);
            }
            config.port = static_cast<unsigned short>(port);
        } else if (flag == "--data") {
            config.dataDir = std::string(value);
        } else if (flag == "--store") {
            config.store = std::string(value);
            // checkUrl returns an empty string for an acceptable URL and the reason otherwise.
            if (const std::string why = PostgresDatabase::checkUrl(config.store); !why.empty()) {
                error = why;
                return std::nullopt;
            }
        } else if (flag == "--log-level") {
            if (value == "debug") {
                config.logLevel = LogLevel::Debug;
            } else if (value == "info") {
                config.logLevel = LogLevel::Info;
            } else if (value == "warning") {
                config.logLevel = LogLevel::Warning;
            } else if (value == "error") {
                config.logLevel = LogLevel::Error;
            } else {
                error = "unknown log level";
                return std::nullopt;
            }
        } else if (flag == "--keepalive-ms") {
            if (!needNumber())
                return std::nullopt;
            config.http.keepAliveInterval = std::chrono::milliseconds(number);
        } else if (flag == "--token-lifetime-ms") {
            if (!needNumber())
                return std::nullopt;
            config.auth.tokenLifetime = std::chrono::milliseconds(number);
        } else if (flag == "--auth-window-ms") {
            if (!needNumber())
                return std::nullopt;
            config.auth.failureWindow = std::chrono::milliseconds(number);
        } else if (flag == "--max-failures-per-account") {
            if (!needNumber())
                return std::nullopt;
            config.auth.maxFailuresPerAccount = static_cast<int>(number);
        } else if (flag == "--header-timeout-ms") {
            if (!needNumber())
                return std::nullopt;
            // One value sets both the header and the body timeout.
            config.http.headerTimeout = std::chrono::milliseconds(number);
            config.http.bodyTimeout = std::chrono::milliseconds(number);
        } else if (flag == "--idle-timeout-ms") {
            if (!needNumber())
                return std::nullopt;
            config.http.idleTimeout = std::chrono::milliseconds(number);
        } else if (flag == "--write-timeout-ms") {
            if (!needNumber())
                return std::nullopt;
            config.http.writeTimeout = std::chrono::milliseconds(number);
        } else if (flag == "--max-connections") {
            if (!needNumber())
                return std::nullopt;
            config.http.maxConnections = static_cast<std::size_t>(number);
        } else if (flag == "--trusted-proxy") {
            // add returns false when the text is not ADDR or ADDR/BITS; repeating the flag names
            // several proxies.
            if (!config.http.trustedProxies.add(value)) {
                error = "--trusted-proxy needs ADDR or ADDR/BITS: " + std::string(value);
                return std::nullopt;
            }
        } else if (flag == "--max-connections-per-address") {
            if (!needNumber())
                return std::nullopt;
            config.http.maxConnectionsPerAddress = static_cast<std::size_t>(number);
        } else if (flag == "--max-streams-per-user") {
            if (!needNumber())
                return std::nullopt;
            config.http.maxStreamsPerUser = static_cast<std::size_t>(number);
        } else if (flag == "--max-signups-per-address") {
            if (!needNumber())
                return std::nullopt;
            config.auth.maxSignUpsPerAddress = static_cast<int>(number);
        } else if (flag == "--storage-quota-mb") {
            if (!needNumber())
                return std::nullopt;
            // Megabytes to bytes: 200 gives 200 × 1024 × 1024 = 209715200.
            config.storageQuotaBytes = number * 1024 * 1024;
        } else if (flag == "--identity-providers") {
            // Only remembered here; the file is read after the loop.
            providersFile = std::string(value);
        } else if (flag == "--idp-refetch-interval-ms") {
            if (!needNumber())
                return std::nullopt;
            identityProviders.minRefetchInterval = std::chrono::milliseconds(number);
        } else if (flag == "--threads") {
            if (!needNumber())
                return std::nullopt;
            config.threads = static_cast<unsigned>(number);
        } else {
            // The usage text follows the message so the caller can print both at once.
            error = "unknown option " + std::string(flag) + "\n" + usage();
            return std::nullopt;
        }
    }
    // Loading after the loop lets --allow-insecure-issuer take effect wherever it stands on the
    // command line, before or after --identity-providers.
    if (!providersFile.empty()) {
        auto providers =
            loadIdentityProviders(providersFile, identityProviders.allowInsecureIssuer, error);
        // An empty result ends parsing; `error` went to loadIdentityProviders for its message.
        if (!providers) {
            return std::nullopt;
        }
        identityProviders.providers = std::move(*providers);
    }
    return config;
}

} // namespace kestrova::server
