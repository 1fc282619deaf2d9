#pragma once

#include "TestHttpClient.h"

#include <atomic>

namespace kestrova::test {

struct TestUser {
    std::string uid;
    std::string email;
    std::string idToken;
    std::string refreshToken;
};

// Signs up a new account with a unique address; fails the test on any other answer.
inline TestUser signUpUser(const HttpClient& http, const std::string& prefix = "user") {
    static std::atomic<int> counter{0};
    const std::string email = prefix + std::to_string(++counter) + "@example.org";
    const auto result = http.post("/auth/v1/accounts:signUp",
                                  Json{{"email", email}, {"password", "correct horse"}}.dump());
    if (result.status != 200) {
        throw std::runtime_error("sign-up failed: " + result.body);
    }
    const Json j = result.json();
    return {j["localId"], email, j["idToken"], j["refreshToken"]};
}

} // namespace kestrova::test
