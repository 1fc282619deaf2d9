#pragma once

#include "Log.h"
#include "auth/AuthService.h"
#include "http/HttpSettings.h"

#include <optional>
#include <string>

namespace kestrova::server {

// Command line: kestrova-server [--listen ADDR:PORT] [--data DIR] and the limits usage() lists.
// Hidden flags shorten the timing of streams, tokens and rate limits for tests: --keepalive-ms,
// --token-lifetime-ms, --auth-window-ms, --header-timeout-ms, --idle-timeout-ms,
// --write-timeout-ms, --max-connections, --threads, --log-level, --idp-refetch-interval-ms.
struct ServerConfig {
    std::string host = "127.0.0.1";
    unsigned short port = 8790;
    std::string dataDir;
    unsigned threads = 0; // 0: one per core
    LogLevel logLevel = LogLevel::Info;
    // What one user's photos may take together.
    std::int64_t storageQuotaBytes = 200LL * 1024 * 1024;
    HttpSettings http;
    AuthSettings auth;

    // Parses arguments; on a bad or unknown flag returns nullopt and fills `error`.
    static std::optional<ServerConfig> parse(int argc, char** argv, std::string& error);
    static std::string defaultDataDir();
    static const char* usage();
};

} // namespace kestrova::server
