#pragma once

#include "rules/Principal.h"
#include "tree/TreeView.h"
#include "tree/TreeWrite.h"

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace kestrova::server {

struct RuleDecision {
    bool allowed = false;
    std::string reason; // for the log
    // A refusal with its own status and message for the client (a limit reached); 0 for the
    // plain denial (401 or 403).
    int status = 0;
    std::string message;
};

// What a queue of messages holds, as JSON text: all of it, and what the request's sender sent.
struct QueueUsage {
    std::size_t bytes = 0;
    std::size_t senderBytes = 0;
};

// Everything a rule may look at. A write is judged per node of its rule ("unit"), with the unit's
// whole value before and after the request.
class RuleContext {
public:
    RuleContext(const Principal& sender, const Path& place, const TreeView& data,
                const AccountDirectory& directory)
        : who(sender)
        , node(place)
        , tree(data)
        , accounts(directory) {}

    const Principal& who;
    const Path& node;
    const TreeView& tree;
    const AccountDirectory& accounts;
    std::map<std::string, std::string> vars; // "$uid" → the key at that place

    const std::string& var(const std::string& name) const { return vars.at(name); }
    bool isUser(const std::string& name) const { return who.signedIn() && who.uid == var(name); }

    // Write rules only.
    const Json& before() const;
    const Json& after() const;
    const std::vector<const PathSet*>* sets = nullptr; // this unit's places
    const std::vector<PathSet>* request = nullptr;     // every place of the request
    // Sums over whole queues, shared by the units of one request: node path → usage.
    std::map<std::string, QueueUsage>* queueMemo = nullptr;

private:
    mutable std::optional<Json> before_;
    mutable std::optional<Json> after_;
};

using RuleFn = std::function<RuleDecision(const RuleContext&)>;

struct Rule {
    std::vector<std::string> pattern; // fixed keys, or "$name" for any key
    RuleFn read;                      // empty: grants no read here
    RuleFn write;                     // empty: grants no write here
    // Who may ever write here, whatever the value: the user named by this variable, or any
    // signed-in user when empty. Lets a request be refused before its body is read.
    std::string writer;
};

// The access rules of the tree and of the photo store, deny by default. A read is allowed when a
// rule at the node or above it allows it; a write is judged by the deepest rule with a write
// entry at or above each written place.
class RulesTable {
public:
    explicit RulesTable(const AccountDirectory& accounts);

    RuleDecision canRead(const Principal& who, const Path& path, const TreeView& tree) const;
    RuleDecision canWrite(const Principal& who, const std::vector<PathSet>& sets,
                          const TreeView& tree) const;

    // What can be judged before a write's body is read: whether `who` may write at `path` with
    // some value at all (`orBelow`: also at places below it, as a PATCH does). Never denies a
    // write that canWrite would allow.
    RuleDecision mayWriteAt(const Principal& who, const Path& path, bool orBelow) const;

    // Photo objects: `name` is the object's name split at "/".
    RuleDecision canReadObject(const Principal& who, const Path& name, const TreeView& tree) const;
    RuleDecision canWriteObject(const Principal& who, const Path& name) const;

    // True when a write at `path` may change whether some stream may still read its node.
    static bool writeMayChangeReadAccess(const Path& path);

private:
    bool match(const Rule& rule, const Path& path, RuleContext& ctx) const;

    const AccountDirectory& accounts_;
    std::vector<Rule> rules_;
};

} // namespace kestrova::server
