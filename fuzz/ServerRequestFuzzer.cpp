// kestrova-server's request handling in process, without sockets: the path, query and JSON body
// of any request, by nobody or by one of two signed-in users, through the same steps a
// connection takes (body limit, the check before the body, streams, the router and the rules).
// Every request gets exactly one answer, a JSON answer is JSON, and a refused request leaves the
// stored tree as it was.
#include "ServiceError.h"
#include "auth/AccountStore.h"
#include "auth/AuthService.h"
#include "auth/ServerSecret.h"
#include "fuzz/FuzzCheck.h"
#include "http/ApiRouter.h"
#include "rules/RulesTable.h"
#include "storage/CommitQueue.h"
#include "storage/ObjectStore.h"
#include "storage/SqliteDatabase.h"
#include "tree/TreeService.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>

using namespace kestrova::server;

namespace {

// One answer to wait for, and how often it came.
struct Answer {
    std::mutex mutex;
    std::condition_variable arrived;
    int count = 0;
    ApiResponse response;
};

struct User {
    std::string uid;
    std::string token;
};

class Server {
public:
    Server()
        : dir_(makeDataDir())
        , db_(dir_ + "/kestrova.sqlite3")
        , secret_(ServerSecret::loadOrCreate(dir_))
        , accounts_(db_, secret_)
        , rules_(accounts_)
        , commits_(db_)
        , tree_(db_, commits_, rules_)
        , objects_(db_, commits_, dir_ + "/objects", 1024 * 1024)
        , auth_(accounts_, commits_, tree_, secret_, AuthSettings{})
        , router_(tree_, auth_, objects_, rules_) {
        commits_.start();
        users_[0] = signUp("one@example.org");
        users_[1] = signUp("two@example.org");
    }

    const User& user(int index) const { return users_[index]; }

    ApiResponse handle(const ApiRequest& request) {
        auto answer = std::make_shared<Answer>();
        router_.handle(request, [answer](ApiResponse response) {
            std::lock_guard lock(answer->mutex);
            ++answer->count;
            answer->response = std::move(response);
            answer->arrived.notify_all();
        });
        std::unique_lock lock(answer->mutex);
        const bool answered = answer->arrived.wait_for(lock, std::chrono::seconds(20),
                                                       [&] { return answer->count > 0; });
        FUZZ_CHECK(answered);
        FUZZ_CHECK(answer->count == 1);
        previous_ = answer;
        return answer->response;
    }

    // The whole stored tree.
    Json storedTree() const {
        Json whole;
        tree_.decide([&](const TreeView& view) {
            whole = view.valueAt({});
            return RuleDecision{};
        });
        return whole;
    }

    ApiRouter& router() { return router_; }
    TreeService& tree() { return tree_; }

    // An answer is given once, also later on.
    void checkPreviousAnswer() const {
        if (previous_) {
            std::lock_guard lock(previous_->mutex);
            FUZZ_CHECK(previous_->count == 1);
        }
    }

private:
    static std::string makeDataDir() {
        if (sodium_init() < 0) {
            std::abort();
        }
        char templ[] = "/tmp/kestrova-fuzz-server-XXXXXX";
        const char* dir = ::mkdtemp(templ);
        FUZZ_CHECK(dir != nullptr);
        return dir;
    }

    User signUp(const std::string& email) {
        ApiRequest request;
        request.method = "POST";
        request.path = "/auth/v1/accounts:signUp";
        request.contentType = "application/json";
        request.clientAddress = "127.0.0.1";
        request.body = Json{{"email", email}, {"password", "correct horse"}}.dump();
        const ApiResponse response = handle(request);
        FUZZ_CHECK(response.status == 200);
        const Json answer = Json::parse(response.body);
        return {answer["localId"], answer["idToken"]};
    }

    std::string dir_;
    SqliteDatabase db_;
    ServerSecret secret_;
    AccountStore accounts_;
    RulesTable rules_;
    CommitQueue commits_;
    TreeService tree_;
    ObjectStore objects_;
    AuthService auth_;
    ApiRouter router_;
    User users_[2];
    std::shared_ptr<Answer> previous_;
};

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

bool isRefusal(int status) {
    return status >= 400;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Server server;
    server.checkPreviousAnswer();
    if (size == 0) {
        return 0;
    }
    // Byte 0: bits 0-2 the method, bits 3-4 the sender (nobody, user one, user two, a forged
    // token), bit 5 asks for an event stream, bit 6 sends the token as "?auth=". Then the target
    // up to a line feed, then the body. "$U1" and "$U2" stand for the two users' ids.
    static const char* const methods[] = {"GET",    "PUT",  "PATCH",   "POST",
                                          "DELETE", "HEAD", "OPTIONS", "PUT"};
    const std::uint8_t control = data[0];
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    replaceAll(rest, "$U1", server.user(0).uid);
    replaceAll(rest, "$U2", server.user(1).uid);
    const std::size_t newline = rest.find('\n');
    const std::string target = rest.substr(0, newline);

    ApiRequest request;
    request.method = methods[control & 7];
    const std::size_t question = target.find('?');
    request.path = target.substr(0, question);
    if (question != std::string::npos) {
        request.query = target.substr(question + 1);
    }
    const int sender = (control >> 3) & 3;
    const std::string token = sender == 1   ? server.user(0).token
                              : sender == 2 ? server.user(1).token
                              : sender == 3 ? std::string("eyJhbGciOiJIUzI1NiJ9.e30.forged")
                                            : std::string();
    if (!token.empty()) {
        if (control & 64) {
            request.query += (request.query.empty() ? "auth=" : "&auth=") + token;
        } else {
            request.authorization = "Bearer " + token;
        }
    }
    request.accept = (control & 32) ? "text/event-stream" : "application/json";
    request.contentType = "application/json";
    request.clientAddress = "127.0.0.1";

    const Json before = server.storedTree();
    ApiRouter& router = server.router();
    const std::string body = newline == std::string::npos ? "" : rest.substr(newline + 1);
    if (body.size() > router.bodyLimit(target)) {
        return 0; // answered 413 before the body is read
    }
    if (const auto refusal = router.checkBeforeBody(request)) {
        FUZZ_CHECK(isRefusal(refusal->status));
        FUZZ_CHECK(server.storedTree() == before);
        return 0;
    }
    request.body = body;
    if (router.wantsStream(request)) {
        try {
            const auto opening = router.prepareStream(request);
            server.tree().requireRead(opening.who, opening.path);
        } catch (const ServiceError& e) {
            FUZZ_CHECK(isRefusal(e.status));
        }
        return 0;
    }
    const ApiResponse response = server.handle(request);
    FUZZ_CHECK(response.status >= 200 && response.status <= 599);
    if (response.contentType == "application/json") {
        FUZZ_CHECK(Json::accept(response.body));
    }
    if (isRefusal(response.status)) {
        FUZZ_CHECK(server.storedTree() == before);
    }
    return 0;
}
