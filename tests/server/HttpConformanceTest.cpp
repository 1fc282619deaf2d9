// HTTP/1.1 as standard clients speak it, against the real server: HEAD, the Allow header of
// every 405, and request targets in absolute form.
#include "ServerProcess.h"
#include "TestAccounts.h"

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

using namespace std::chrono_literals;

class HttpConformanceTest : public ::testing::Test {
protected:
    // Sends `first` and then a GET on the same kept-alive connection at once, and returns all
    // that came back once the GET's answer ("null") is complete.
    std::string followedByGet(const std::string& first) {
        RawConnection connection(server.port());
        connection.send(first + "GET /db/barcodelookup/1.json HTTP/1.1\r\nHost: x\r\n\r\n");
        std::string received;
        while (received.size() < 4 || received.compare(received.size() - 4, 4, "null") != 0) {
            const std::string more = connection.receive(5s);
            if (more.empty()) {
                break;
            }
            received += more;
        }
        return received;
    }

    TempDir dir;
    ServerProcess server{dir.path() + "/data"};
    HttpClient http{server.port()};
};

TEST_F(HttpConformanceTest, AHeadAnswerHasTheGetsHeaderAndNoBody) {
    const TestUser user = signUpUser(http);
    ASSERT_EQ(http.put("/db/backups/" + user.uid + "/s.json", R"("Market")", user.idToken).status,
              200);
    struct Case {
        std::string target;
        std::string status;
        std::string contentLength;
    };
    const std::vector<Case> cases = {
        {"/db/backups/" + user.uid + "/s.json?auth=" + user.idToken, "200", "8"},
        {"/db/backups/" + user.uid + "/s.json", "401", ""},
        {"/auth/v1/token", "405", ""},
        {"/nowhere", "404", ""},
    };
    for (const Case& c : cases) {
        const std::string answers =
            followedByGet("HEAD " + c.target + " HTTP/1.1\r\nHost: x\r\n\r\n");
        const std::size_t headerEnd = answers.find("\r\n\r\n");
        ASSERT_NE(headerEnd, std::string::npos) << c.target << ": " << answers;
        EXPECT_EQ(answers.substr(0, 12), "HTTP/1.1 " + c.status) << c.target;
        // The next answer starts right after the header: the HEAD's carried no body.
        EXPECT_EQ(answers.substr(headerEnd + 4, 12), "HTTP/1.1 200") << c.target << ": " << answers;
        if (!c.contentLength.empty()) {
            EXPECT_NE(answers.substr(0, headerEnd).find("Content-Length: " + c.contentLength),
                      std::string::npos)
                << answers;
        }
    }
}

TEST_F(HttpConformanceTest, Every405NamesTheAllowedMethods) {
    struct Case {
        const char* method;
        const char* target;
        const char* allow;
    };
    const std::vector<Case> cases = {
        {"GET", "/auth/v1/token", "POST"},
        {"PUT", "/auth/v1/accounts:signUp", "POST"},
        {"GET", "/storage/v0/o", "POST"},
        {"PUT", "/storage/v0/o/shared%2Fa%2Fb.jpg", "GET, HEAD, DELETE"},
        {"OPTIONS", "/db/barcodelookup/1.json", "GET, HEAD, PUT, PATCH, POST, DELETE"},
    };
    for (const Case& c : cases) {
        const auto result = http.request(c.method, c.target);
        EXPECT_EQ(result.status, 405) << c.method << " " << c.target;
        EXPECT_EQ(result.headers.count("allow") ? result.headers.at("allow") : "(none)", c.allow)
            << c.method << " " << c.target;
    }
}

TEST_F(HttpConformanceTest, ARequestTargetInAbsoluteFormIsServed) {
    const TestUser user = signUpUser(http);
    const std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
    const std::string node = "/db/backups/" + user.uid + "/s.json";
    const auto written = http.request("PUT", origin + node, R"("Bakery")",
                                      {{"Authorization", "Bearer " + user.idToken}});
    EXPECT_EQ(written.status, 200) << written.body;
    const auto read = http.request("GET", "HTTP://localhost" + node + "?auth=" + user.idToken);
    EXPECT_EQ(read.status, 200) << read.body;
    EXPECT_EQ(read.body, R"("Bakery")");
    // Its path is judged as any other: the rules still hold.
    EXPECT_EQ(http.request("GET", origin + node).status, 401);
}

} // namespace
} // namespace kestrova::test
