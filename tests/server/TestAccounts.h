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

// Sends the header of a PUT of `bodyLength` bytes with "Expect: 100-continue" and waits for the
// go-ahead: the request has passed its token and rules check and now waits for its body.
inline bool sendHeaderAndAwaitContinue(RawConnection& connection, const std::string& target,
                                       const std::string& token, std::size_t bodyLength) {
    connection.send("PUT " + target + " HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer " +
                    token + "\r\nContent-Type: application/json\r\nContent-Length: " +
                    std::to_string(bodyLength) + "\r\nExpect: 100-continue\r\n\r\n");
    return connection.receive(std::chrono::seconds(10)).rfind("HTTP/1.1 100", 0) == 0;
}

} // namespace kestrova::test
