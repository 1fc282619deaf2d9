/*
 * Routes requests by path prefix to the database tree, the auth service and the object store, and
 * turns their answers into ApiResponse values passed to a respond callback. Before a body is read,
 * bodyLimit and checkBeforeBody let the caller cap its size and answer writes the rules forbid;
 * handle then does the full work. Principals come from the request's ID token through AuthService,
 * and access decisions come from RulesTable. A ServiceError anywhere becomes a JSON error with its
 * status, and any other exception becomes a logged 500.
 */
#include "http/ApiRouter.h"

#include "Log.h"
#include "ServiceError.h"
#include "auth/AuthService.h"
#include "rules/RulesTable.h"
#include "storage/ObjectStore.h"
#include "tree/EntityTag.h"
#include "tree/JsonValue.h"
#include "tree/TreeErrors.h"
#include "tree/TreeService.h"

#include <algorithm>

namespace kestrova::server {

namespace {

constexpr std::string_view databasePrefix = "/db/";
constexpr std::string_view authPrefix = "/auth/v1/";
constexpr std::string_view storagePrefix = "/storage/v0/o";
constexpr std::string_view jsonSuffix = ".json";

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool isDatabasePath(std::string_view path) {
    // "/db.json" alone names the root; every other database path lies under "/db/".
    return startsWith(path, databasePrefix) || path == "/db.json";
}

// Stands for the key a POST gets, so its value is checked against the limits it will meet.
const std::string postKeyPlaceholder(20, '-');

// A caller who is not signed in gets 401, and a signed-in caller gets 403.
ApiResponse denial(const Principal& who) {
    return who.signedIn() ? ApiResponse::error(403, "Permission denied")
                          : ApiResponse::error(401, "Unauthorized request");
}

// Used on PATCH paths once the relative key is joined to the target, since the target and the key
// can each be within the limits while the joined path is not.
void checkWholePath(const Path& path) {
    if (path.size() > maxPathSegments) {
        throw InvalidData("Path has more than 32 segments");
    }
    if (pathBytes(path) > maxPathBytes) {
        throw InvalidData("Path is longer than 768 bytes");
    }
}

} // namespace

ApiRouter::ApiRouter(TreeService& tree, AuthService& auth, ObjectStore& objects,
                     const RulesTable& rules)
    : tree_(tree)
    , auth_(auth)
    , objects_(objects)
    , rules_(rules) {}

// Chosen from the target alone, before the body arrives: database targets, storage targets and
// everything else each have their own cap.
std::size_t ApiRouter::bodyLimit(std::string_view target) const {
    if (isDatabasePath(target)) {
        return maxDatabaseBody;
    }
    if (startsWith(target, storagePrefix)) {
        return maxStorageBody;
    }
    return maxOtherBody;
}

// Runs on the head alone, so a forbidden write is answered before its body is received; nullopt
// lets the request go on to handle.
std::optional<ApiResponse> ApiRouter::checkBeforeBody(const ApiRequest& head) const {
    const std::string& method = head.method;
    try {
        if (isDatabasePath(head.path) &&
            (method == "PUT" || method == "PATCH" || method == "POST")) {
            Path path = databasePath(head);
            const Principal who = principalOf(head);
            if (method == "POST") {
                // A POST writes a new child, so the rules are asked about a child of the target,
                // with the placeholder standing in for its key; the last argument tells mayWriteAt
                // whether this is a PATCH.
                path = childPath(path, postKeyPlaceholder);
            }
            if (!rules_.mayWriteAt(who, path, method == "PATCH").allowed) {
                return denial(who);
            }
        } else if (method == "POST" &&
                   (head.path == storagePrefix || head.path == std::string(storagePrefix) + "/")) {
            const Principal who = principalOf(head);
            const Path segments = ObjectStore::validateName(head.queryParam("name"));
            if (!rules_.canWriteObject(who, segments).allowed) {
                return denial(who);
            }
        }
    } catch (const ServiceError& e) {
        // Bad paths or names become their own error responses here instead of escaping to the
        // caller.
        return ApiResponse::error(e.status, e.what());
    }
    return std::nullopt;
}

bool ApiRouter::wantsStream(const ApiRequest& request) const {
    // Only GETs on database paths whose Accept header mentions text/event-stream are streamed;
    // other GETs get a single read.
    return request.method == "GET" && isDatabasePath(request.path) &&
           request.accept.find("text/event-stream") != std::string::npos;
}

Principal ApiRouter::principalOf(const ApiRequest& request) const {
    const std::string token = request.idToken();
    // Without a token the default Principal is used, which is not signed in; otherwise whatever
    // principal AuthService gives for the token.
    if (token.empty()) {
        return {};
    }
    return auth_.authenticate(token).principal;
}

Path ApiRouter::databasePath(const ApiRequest& request) const {
    std::string_view path = request.path;
    if (path == "/db.json") {
        return {};
    }
    // "/db/users/ann.json" loses "/db/" and ".json", leaving "users/ann" for parseEncodedPath;
    // "/db/users" without the suffix is a 400.
    path.remove_prefix(databasePrefix.size());
    if (path.size() < jsonSuffix.size() ||
        path.substr(path.size() - jsonSuffix.size()) != jsonSuffix) {
        throw ServiceError(400, "Database paths end in .json");
    }
    path.remove_suffix(jsonSuffix.size());
    return parseEncodedPath(path);
}

// Works like principalOf but also keeps the token's expiry; without a token, who and expires stay
// at their defaults.
ApiRouter::StreamOpening ApiRouter::prepareStream(const ApiRequest& request) const {
    StreamOpening opening;
    opening.path = databasePath(request);
    const std::string token = request.idToken();
    if (!token.empty()) {
        const auto identity = auth_.authenticate(token);
        opening.who = identity.principal;
        opening.expires = identity.expires;
    }
    return opening;
}

void ApiRouter::handle(const ApiRequest& request, Respond respond) {
    try {
        if (isDatabasePath(request.path)) {
            handleDatabase(request, respond);
        } else if (startsWith(request.path, authPrefix)) {
            handleAuth(request, respond);
        } else if (startsWith(request.path, storagePrefix)) {
            handleStorage(request, respond);
        } else {
            respond(ApiResponse::error(404, "Not Found"));
        }
    } catch (const ServiceError& e) {
        // A ServiceError carries its own status and message to the client.
        respond(ApiResponse::error(e.status, e.what()));
    } catch (const std::exception& e) {
        // Other exceptions are logged with their message, while the client sees only a generic
        // 500.
        logLine(LogLevel::Error, std::string("request failed: ") + e.what());
        respond(ApiResponse::error(500, "Internal error"));
    }
}

void ApiRouter::handleDatabase(const ApiRequest& request, Respond respond) {
    const Path path = databasePath(request);
    const std::string& method = request.method;
    // Any other method is answered with 405 and an Allow list.
    if (method != "GET" && method != "PUT" && method != "PATCH" && method != "POST" &&
        method != "DELETE") {
        respond(ApiResponse::methodNotAllowed("GET, HEAD, PUT, PATCH, POST, DELETE"));
        return;
    }
    const Principal who = principalOf(request);
    if (method == "GET") {
        ApiResponse response{200, tree_.read(who, path)};
        // Hashing adds a sixth or more to serving a large node: only on request.
        if (request.wantsEntityTag) {
            response.entityTag = entityTagOf(response.body);
        }
        respond(std::move(response));
        return;
    }
    TreeWrite write;
    write.target = path;
    // An empty If-Match header leaves write.ifMatch untouched, so the write has no precondition.
    if (!request.ifMatch.empty()) {
        write.ifMatch = request.ifMatch;
    }
    if (method == "DELETE") {
        write.kind = WriteKind::Delete;
        // A delete is written as null at the target.
        write.sets.push_back({path, Json()});
    } else if (method == "PUT") {
        write.kind = WriteKind::Put;
        write.sets.push_back({path, normalizeValue(parseJsonBody(request.body), path)});
    } else if (method == "POST") {
        write.kind = WriteKind::Post;
        Json value =
            normalizeValue(parseJsonBody(request.body), childPath(path, postKeyPlaceholder));
        // A POST whose value is or normalizes to null would create nothing, so it is refused.
        if (value.is_null()) {
            throw InvalidData("POST needs a value");
        }
        write.sets.push_back({path, std::move(value)});
    } else {
        write.kind = WriteKind::Patch;
        Json body = parseJsonBody(request.body);
        if (!body.is_object()) {
            throw InvalidData("PATCH needs an object");
        }
        // The key count is checked before any key is parsed.
        if (body.size() > maxPatchKeys) {
            throw InvalidData("PATCH has more than " + std::to_string(maxPatchKeys) + " keys");
        }
        write.patchData = Json::object();
        for (auto& [key, value] : body.items()) {
            // Each key is a slash path relative to the target; a key that parses to no segments is
            // refused.
            const Path relative = parsePath(key);
            if (relative.empty()) {
                throw InvalidData("Invalid key in PATCH");
            }
            Path full = path;
            full.insert(full.end(), relative.begin(), relative.end());
            checkWholePath(full);
            Json normalized = normalizeValue(std::move(value), full);
            // patchData keeps the relative keys in joined form, while sets keeps the full paths;
            // both get the same normalized value.
            write.patchData[joinPath(relative)] = normalized;
            write.sets.push_back({std::move(full), std::move(normalized)});
        }
        // "a" and "a/b" in one PATCH would leave the result to the order of the keys.
        std::vector<const Path*> sorted;
        for (const auto& set : write.sets) {
            sorted.push_back(&set.path);
        }
        // After sorting, a key and a key nested under it, such as "a" and "a/b", sit next to each
        // other, so comparing neighbours finds the overlap.
        std::sort(sorted.begin(), sorted.end(),
                  [](const Path* a, const Path* b) { return *a < *b; });
        for (std::size_t i = 1; i < sorted.size(); ++i) {
            if (isPrefixOf(*sorted[i - 1], *sorted[i])) {
                throw InvalidData("PATCH keys overlap");
            }
        }
        // An empty object writes nothing and answers "{}" without reaching the tree.
        if (write.sets.empty()) {
            respond({200, "{}"});
            return;
        }
    }
    // write answers through this callback, possibly later, so respond is captured by value. The
    // outcome's entity tag is passed on and sent as ETag when it is not empty.
    tree_.write(who, std::move(write), [respond](WriteOutcome outcome) {
        ApiResponse response{outcome.status, std::move(outcome.body)};
        response.entityTag = std::move(outcome.entityTag);
        respond(std::move(response));
    });
}

void ApiRouter::handleAuth(const ApiRequest& request, Respond respond) {
    if (request.method != "POST") {
        respond(ApiResponse::methodNotAllowed("POST"));
        return;
    }
    std::string path;
    // The path is compared after decoding, so an endpoint written with "%3A" for its colon still
    // matches; a path that fails to decode gives 404.
    if (!percentDecode(request.path, path)) {
        respond(ApiResponse::error(404, "Not Found"));
        return;
    }
    auto reply = [respond](int status, std::string body) { respond({status, std::move(body)}); };
    // Only lookup, delete and signOut get the bearer token. The sign-up and sign-in calls get the
    // client address instead, and refresh gets the content type.
    const std::string bearer = request.idToken();
    if (path == "/auth/v1/accounts:signUp") {
        auth_.signUp(request.body, request.clientAddress, reply);
    } else if (path == "/auth/v1/accounts:signInWithPassword") {
        auth_.signIn(request.body, request.clientAddress, reply);
    } else if (path == "/auth/v1/accounts:signInWithIdp") {
        auth_.signInWithIdp(request.body, request.clientAddress, reply);
    } else if (path == "/auth/v1/accounts:lookup") {
        auth_.lookup(request.body, bearer, reply);
    } else if (path == "/auth/v1/accounts:delete") {
        auth_.deleteAccount(request.body, bearer, reply);
    } else if (path == "/auth/v1/accounts:signOut") {
        auth_.signOut(request.body, bearer, reply);
    } else if (path == "/auth/v1/token") {
        auth_.refresh(request.body, request.contentType, reply);
    } else {
        respond(ApiResponse::error(404, "Not Found"));
    }
}

void ApiRouter::handleStorage(const ApiRequest& request, Respond respond) {
    std::string_view rest = request.path;
    // rest is what follows "/storage/v0/o": empty or "/" for uploads, "/<name>" for one object.
    rest.remove_prefix(storagePrefix.size());
    const Principal who = principalOf(request);
    auto reply = [respond](int status, std::string body) { respond({status, std::move(body)}); };
    auto denied = [&]() { respond(denial(who)); };
    // The log message is built only when debug logging is on.
    auto logDecision = [&](const char* op, const std::string& name, const RuleDecision& d) {
        if (logEnabled(LogLevel::Debug)) {
            logLine(LogLevel::Debug, std::string("rules: ") + op + " object " + name + " by " +
                                         (who.signedIn() ? who.uid : "(nobody)") + ": " +
                                         (d.allowed ? "allowed" : "denied") + " (" + d.reason +
                                         ")");
        }
    };
    if (rest.empty() || rest == "/") {
        if (request.method != "POST") {
            respond(ApiResponse::methodNotAllowed("POST"));
            return;
        }
        const std::string name = request.queryParam("name");
        const Path segments = ObjectStore::validateName(name);
        const RuleDecision decision = rules_.canWriteObject(who, segments);
        logDecision("upload", name, decision);
        if (!decision.allowed) {
            denied();
            return;
        }
        objects_.upload(name, request.body, request.contentType, reply);
        return;
    }
    // A path like "/storage/v0/objects" shares the prefix but continues with "bjects" instead of
    // '/', so it gets 404.
    if (rest.front() != '/') {
        respond(ApiResponse::error(404, "Not Found"));
        return;
    }
    std::string name;
    // The name is percent-decoded as one string before validateName sees it; text that fails to
    // decode is a 400.
    if (!percentDecode(rest.substr(1), name)) {
        throw ServiceError(400, "Invalid object name");
    }
    const Path segments = ObjectStore::validateName(name);
    if (request.method == "GET") {
        // Read rules get a view of the tree through tree_.decide, while the upload and delete
        // checks take only the principal and the name.
        const RuleDecision decision = tree_.decide(
            [&](const TreeView& tree) { return rules_.canReadObject(who, segments, tree); });
        logDecision("read", name, decision);
        if (!decision.allowed) {
            denied();
            return;
        }
        // The object is looked up only after the rules allow the read, so a denied caller gets 401
        // or 403 whether or not the object exists.
        const auto meta = objects_.find(name);
        if (!meta) {
            respond(ApiResponse::error(404, "Not Found"));
            return;
        }
        // "alt=media" returns the stored bytes with the type servedContentType picks; otherwise
        // the object's metadata as JSON.
        if (request.queryParam("alt") == "media") {
            respond({200, objects_.readBytes(*meta),
                     ObjectStore::servedContentType(meta->contentType, meta->name)});
        } else {
            respond({200, ObjectStore::metadataJson(*meta)});
        }
    } else if (request.method == "DELETE") {
        const RuleDecision decision = rules_.canWriteObject(who, segments);
        logDecision("delete", name, decision);
        if (!decision.allowed) {
            denied();
            return;
        }
        objects_.remove(name, reply);
    } else {
        // Uploads go to the bare prefix, so POST on a named object falls here too.
        respond(ApiResponse::methodNotAllowed("GET, HEAD, DELETE"));
    }
}

} // namespace kestrova::server
