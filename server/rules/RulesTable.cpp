#include "rules/RulesTable.h"

namespace kestrova::server {

namespace {

RuleDecision allow(std::string reason) {
    return {true, std::move(reason)};
}
RuleDecision deny(std::string reason) {
    return {false, std::move(reason)};
}

constexpr std::size_t maxBarcodeTextBytes = 256;

// For checks that look at no data.
const TreeView& noTree() {
    static const struct : TreeView {
        Json valueAt(const Path&) const override { return {}; }
    } empty;
    return empty;
}

std::string stringField(const Json& record, const char* field) {
    if (!record.is_object()) {
        return {};
    }
    const auto it = record.find(field);
    return (it != record.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

std::string statusOf(const TreeView& tree, const std::string& owner, const std::string& other) {
    return stringField(tree.valueAt({"connections", owner, other}), "status");
}

bool hasRecord(const TreeView& tree, const std::string& owner, const std::string& other) {
    return !tree.valueAt({"connections", owner, other}).is_null();
}

// connections/<a>/<b>: a's record of b, judged as the whole record after the write.
RuleDecision judgeConnectionRecord(const RuleContext& ctx) {
    const std::string& a = ctx.var("$a");
    const std::string& b = ctx.var("$b");
    const std::string& w = ctx.who.uid;
    if (!ctx.who.signedIn()) {
        return deny("not signed in");
    }
    const Json& after = ctx.after();
    if (after.is_null()) {
        return (w == a || w == b) ? allow("a party removes the record")
                                  : deny("only the two parties remove a record");
    }
    if (!after.is_object()) {
        return deny("a connection record is an object");
    }
    if (stringField(after, "user_to") != b) {
        return deny("user_to must name the record's other user");
    }
    const std::string status = stringField(after, "status");
    if (status != "requested" && status != "pending" && status != "approved" &&
        status != "disapproved") {
        return deny("unknown status");
    }
    if (w == a) {
        return allow("the owner writes its own view");
    }
    const Json& before = ctx.before();
    const auto mailAfter = after.find("user_to_mail");
    const bool mailChanged =
        mailAfter != after.end() && (!before.is_object() || !before.contains("user_to_mail") ||
                                     before.at("user_to_mail") != *mailAfter);
    if (mailChanged &&
        (!mailAfter->is_string() || !ctx.accounts.hasEmail(b, mailAfter->get<std::string>()))) {
        return deny("user_to_mail must be the account e-mail of the record's other user");
    }
    const bool statusUnchanged = stringField(before, "status") == status;
    if (w == b) {
        if (status == "pending" || status == "disapproved") {
            return allow("the other user asks or declines");
        }
        if (status == "approved") {
            if (statusUnchanged) {
                return allow("the other user keeps an approved record");
            }
            if (stringField(before, "status") == "requested") {
                return allow("the other user approves a request");
            }
            const Json ownerRecords = ctx.tree.valueAt({"connections", a});
            if (ownerRecords.is_object()) {
                for (const auto& [m, record] : ownerRecords.items()) {
                    if (m != b && stringField(record, "status") == "approved" &&
                        statusOf(ctx.tree, m, b) == "approved") {
                        return allow("circle merging through a shared member");
                    }
                }
            }
            return deny("approval without a request or a shared member");
        }
        return deny("the other user cannot claim this status");
    }
    if (status != "approved") {
        return deny("a third user only approves");
    }
    if (statusOf(ctx.tree, a, w) == "approved" && statusOf(ctx.tree, b, w) == "approved") {
        return allow("circle merging by a member connected to both");
    }
    return deny("a third user must be connected to both users");
}

RuleDecision judgeOwnConnections(const RuleContext& ctx) {
    if (!ctx.isUser("$owner")) {
        return deny("only the owner writes a whole connections node");
    }
    const Json& after = ctx.after();
    if (after.is_null()) {
        return allow("the owner removes its connections");
    }
    if (!after.is_object()) {
        return deny("a connections node holds records");
    }
    for (const auto& [other, record] : after.items()) {
        if (stringField(record, "user_to") != other) {
            return deny("user_to must name the record's other user");
        }
    }
    return allow("the owner writes its own records");
}

RuleDecision judgeUserEmail(const RuleContext& ctx) {
    if (!ctx.isUser("$uid")) {
        return deny("not the owner");
    }
    return (ctx.after().is_null() || ctx.after().is_string()) ? allow("the owner writes its e-mail")
                                                              : deny("users/<uid> holds a string");
}

RuleDecision judgeBucketEntry(const RuleContext& ctx) {
    if (!ctx.isUser("$uid")) {
        return deny("not the owner");
    }
    const Json& after = ctx.after();
    if (after.is_null()) {
        return allow("the owner removes its entry");
    }
    if (after.is_string() &&
        ctx.accounts.hasEmail(ctx.who.uid, after.get_ref<const std::string&>())) {
        return allow("the owner indexes its account e-mail");
    }
    return deny("the entry must be the account e-mail");
}

RuleDecision readConnections(const RuleContext& ctx) {
    if (ctx.isUser("$owner")) {
        return allow("owner");
    }
    if (ctx.who.signedIn() && hasRecord(ctx.tree, ctx.var("$owner"), ctx.who.uid)) {
        return allow("the reader has a record in this node");
    }
    return deny("neither the owner nor in the owner's records");
}

RuleDecision judgeMessageQueue(const RuleContext& ctx) {
    return (ctx.isUser("$uid") && ctx.after().is_null())
               ? allow("the recipient removes its messages")
               : deny("only the recipient removes the whole node");
}

RuleDecision judgeMessage(const RuleContext& ctx) {
    const Json& after = ctx.after();
    if (ctx.isUser("$uid")) {
        return after.is_null() ? allow("the recipient removes a message")
                               : deny("the recipient only removes messages");
    }
    if (!ctx.who.signedIn()) {
        return deny("not signed in");
    }
    if (!ctx.before().is_null()) {
        return deny("a sender only adds new messages");
    }
    if (stringField(after, "user_from") != ctx.who.uid) {
        return deny("user_from must be the sender");
    }
    if (!hasRecord(ctx.tree, ctx.var("$uid"), ctx.who.uid)) {
        return deny("the sender has no record with the recipient");
    }
    return allow("a connected sender adds a message");
}

RuleDecision judgeBarcodeName(const RuleContext& ctx) {
    if (!ctx.who.signedIn()) {
        return deny("not signed in");
    }
    const Json& after = ctx.after();
    if (!after.is_string() || after.get_ref<const std::string&>().size() > maxBarcodeTextBytes) {
        return deny("a product name is a short string");
    }
    return allow("a signed-in user writes a product name");
}

// A guess lives until some user confirms or rejects it; then the app removes it. Cache entries
// (barcodelookup) are never removed.
RuleDecision judgeBarcodeGuess(const RuleContext& ctx) {
    if (ctx.who.signedIn() && ctx.after().is_null()) {
        return allow("a signed-in user removes an answered guess");
    }
    return judgeBarcodeName(ctx);
}

RuleDecision ownerOnly(const RuleContext& ctx) {
    return ctx.isUser("$uid") ? allow("owner") : deny("not the owner");
}

RuleDecision anyone(const RuleContext&) {
    return allow("public");
}

RuleDecision signedIn(const RuleContext& ctx) {
    return ctx.who.signedIn() ? allow("signed in") : deny("not signed in");
}

} // namespace

const Json& RuleContext::before() const {
    if (!before_) {
        before_ = tree.valueAt(node);
    }
    return *before_;
}

const Json& RuleContext::after() const {
    if (!after_) {
        Json value = before();
        if (sets) {
            for (const PathSet* set : *sets) {
                setValueAt(value, set->path, node.size(), set->value);
            }
        }
        after_ = std::move(value);
    }
    return *after_;
}

RulesTable::RulesTable(const AccountDirectory& accounts) : accounts_(accounts) {
    rules_ = {
        {{"users", "$uid"}, ownerOnly, judgeUserEmail, "$uid"},
        {{"backups", "$uid"}, ownerOnly, ownerOnly, "$uid"},
        {{"userbuckets", "$bucket"}, signedIn, {}, ""},
        {{"userbuckets", "$bucket", "$uid"}, {}, judgeBucketEntry, "$uid"},
        {{"connections", "$owner"}, readConnections, judgeOwnConnections, "$owner"},
        {{"connections", "$a", "$b"}, {}, judgeConnectionRecord, ""},
        {{"messages", "$uid"}, ownerOnly, judgeMessageQueue, "$uid"},
        {{"messages", "$uid", "$key"}, {}, judgeMessage, ""},
        {{"barcodelookup"}, anyone, {}, ""},
        {{"barcodelookup", "$code"}, {}, judgeBarcodeName, ""},
        {{"barcodeguess"}, anyone, {}, ""},
        {{"barcodeguess", "$code"}, {}, judgeBarcodeGuess, ""},
    };
}

bool RulesTable::match(const Rule& rule, const Path& path, RuleContext& ctx) const {
    if (rule.pattern.size() > path.size()) {
        return false;
    }
    ctx.vars.clear();
    for (std::size_t i = 0; i < rule.pattern.size(); ++i) {
        const std::string& part = rule.pattern[i];
        if (part.front() == '$') {
            ctx.vars[part] = path[i];
        } else if (part != path[i]) {
            return false;
        }
    }
    return true;
}

RuleDecision RulesTable::canRead(const Principal& who, const Path& path,
                                 const TreeView& tree) const {
    RuleDecision last = deny("no rule grants this read");
    for (const Rule& rule : rules_) {
        if (!rule.read) {
            continue;
        }
        const Path node(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                         rule.pattern.size(), path.size())));
        RuleContext ctx(who, node, tree, accounts_);
        if (!match(rule, path, ctx)) {
            continue;
        }
        RuleDecision decision = rule.read(ctx);
        if (decision.allowed) {
            return decision;
        }
        last = std::move(decision);
    }
    return last;
}

RuleDecision RulesTable::canWrite(const Principal& who, const std::vector<PathSet>& sets,
                                  const TreeView& tree) const {
    if (sets.empty()) {
        return allow("nothing to write");
    }
    // Group the sets by the node of the deepest rule with a write entry that covers them, in
    // the order the units first appear; the index keeps this linear in the number of sets.
    struct Unit {
        const Rule* rule;
        Path node;
        std::vector<const PathSet*> sets;
    };
    std::vector<Unit> units;
    std::map<std::pair<const Rule*, std::string>, std::size_t> unitIndex;
    for (const PathSet& set : sets) {
        const Rule* best = nullptr;
        RuleContext probe(who, set.path, tree, accounts_);
        for (const Rule& rule : rules_) {
            if (rule.write && (!best || rule.pattern.size() > best->pattern.size()) &&
                match(rule, set.path, probe)) {
                best = &rule;
            }
        }
        if (!best) {
            return deny("no rule grants a write at /" + joinPath(set.path));
        }
        Path node(set.path.begin(),
                  set.path.begin() + static_cast<std::ptrdiff_t>(best->pattern.size()));
        const auto [it, inserted] = unitIndex.try_emplace({best, joinPath(node)}, units.size());
        if (inserted) {
            units.push_back({best, std::move(node), {}});
        }
        units[it->second].sets.push_back(&set);
    }
    RuleDecision decision = allow("no units");
    for (const Unit& unit : units) {
        RuleContext ctx(who, unit.node, tree, accounts_);
        match(*unit.rule, unit.node, ctx);
        ctx.sets = &unit.sets;
        decision = unit.rule->write(ctx);
        if (!decision.allowed) {
            decision.reason = "/" + joinPath(unit.node) + ": " + decision.reason;
            return decision;
        }
    }
    return decision;
}

RuleDecision RulesTable::mayWriteAt(const Principal& who, const Path& path, bool orBelow) const {
    // Every write rule needs a signed-in user.
    if (!who.signedIn()) {
        return deny("not signed in");
    }
    if (orBelow) {
        // A deeper rule may let others write below this place; the body decides then.
        for (const Rule& rule : rules_) {
            if (!rule.write || rule.pattern.size() <= path.size()) {
                continue;
            }
            bool prefixMatches = true;
            for (std::size_t i = 0; i < path.size() && prefixMatches; ++i) {
                prefixMatches = rule.pattern[i].front() == '$' || rule.pattern[i] == path[i];
            }
            if (prefixMatches) {
                return allow("a deeper rule may allow it");
            }
        }
    }
    const Rule* best = nullptr;
    RuleContext ctx(who, path, noTree(), accounts_);
    for (const Rule& rule : rules_) {
        if (rule.write && (!best || rule.pattern.size() > best->pattern.size()) &&
            match(rule, path, ctx)) {
            best = &rule;
        }
    }
    if (!best) {
        return deny("no rule grants a write at /" + joinPath(path));
    }
    match(*best, path, ctx);
    if (!best->writer.empty() && !ctx.isUser(best->writer)) {
        return deny("only the owner writes here");
    }
    return allow("the value decides");
}

RuleDecision RulesTable::canReadObject(const Principal& who, const Path& name,
                                       const TreeView& tree) const {
    if (name.size() < 2 || name[0] != "shared") {
        return deny("objects live under shared/<uid>");
    }
    if (!who.signedIn()) {
        return deny("not signed in");
    }
    if (who.uid == name[1]) {
        return allow("owner");
    }
    if (hasRecord(tree, name[1], who.uid)) {
        return allow("the reader has a record with the owner");
    }
    return deny("not connected with the owner");
}

RuleDecision RulesTable::canWriteObject(const Principal& who, const Path& name) const {
    if (name.size() < 2 || name[0] != "shared") {
        return deny("objects live under shared/<uid>");
    }
    if (!who.signedIn() || who.uid != name[1]) {
        return deny("not the owner");
    }
    return allow("owner");
}

bool RulesTable::writeMayChangeReadAccess(const Path& path) {
    return path.empty() || path[0] == "connections";
}

} // namespace kestrova::server
