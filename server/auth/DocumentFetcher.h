#pragma once

#include <chrono>
#include <string>

namespace kestrova::server {

struct FetchedDocument {
    int status = 0; // 0: not reached; `error` says why
    std::string body;
    std::string cacheControl;
    std::string error;
};

// GET of a provider's discovery document or key set: https with the system's certificate
// authorities and the host name checked, or http on the loopback interface when allowed (a test
// provider). At most 1 MB, all of it within `timeout`. Blocking: runs on the sign-in worker.
// With a `bearer` token, it is sent as "Authorization: Bearer" (the userinfo endpoint).
FetchedDocument fetchDocument(const std::string& url, bool allowInsecureLoopback,
                              std::chrono::milliseconds timeout, const std::string& bearer = {});

// Seconds of "max-age" in a Cache-Control value; 0 when absent, or when "no-store" or
// "no-cache" forbids keeping the answer.
long long cacheMaxAge(const std::string& cacheControl);

} // namespace kestrova::server
