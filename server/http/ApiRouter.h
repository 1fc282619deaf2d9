#pragma once

#include "http/ApiMessage.h"
#include "rules/Principal.h"
#include "tree/Path.h"

#include <chrono>
#include <functional>
#include <optional>

namespace kestrova::server {

class AuthService;
class ObjectStore;
class RulesTable;
class TreeService;

// Where each request goes: /db to the tree, /auth/v1 to accounts, /storage/v0 to the photo
// store. Answers may come from another thread (after a commit).
class ApiRouter {
public:
    using Respond = std::function<void(ApiResponse)>;
    static constexpr std::size_t maxDatabaseBody = 16 * 1024 * 1024;
    static constexpr std::size_t maxStorageBody = 20 * 1024 * 1024;
    static constexpr std::size_t maxOtherBody = 64 * 1024;

    struct StreamOpening {
        Principal who;
        Path path;
        std::optional<std::chrono::system_clock::time_point> expires;
    };

    ApiRouter(TreeService& tree, AuthService& auth, ObjectStore& objects, const RulesTable& rules);

    std::size_t bodyLimit(std::string_view target) const;
    // Judges what the header alone allows, before the body is read: the token, and for a
    // write whether its sender may write at that place at all. Returns the refusal, if any.
    std::optional<ApiResponse> checkBeforeBody(const ApiRequest& head) const;
    bool wantsStream(const ApiRequest& request) const;
    // Checks path and token of a stream request; throws ServiceError.
    StreamOpening prepareStream(const ApiRequest& request) const;
    void handle(const ApiRequest& request, Respond respond);

private:
    void handleDatabase(const ApiRequest& request, Respond respond);
    void handleAuth(const ApiRequest& request, Respond respond);
    void handleStorage(const ApiRequest& request, Respond respond);
    Principal principalOf(const ApiRequest& request) const;
    Path databasePath(const ApiRequest& request) const;

    TreeService& tree_;
    AuthService& auth_;
    ObjectStore& objects_;
    const RulesTable& rules_;
};

} // namespace kestrova::server
