#include "rules/RulesTable.h"

#include "auth/EmailAddress.h"

namespace kestrova::server {

namespace {

RuleDecision makeDecision(bool allowed, std::string reason) {
    RuleDecision out;
    out.allowed = allowed;
    out.reason = std::move(reason);
    return out;
}
RuleDecision allow(std::string reason) {
    return makeDecision(true, std::move(reason));
}
RuleDecision deny(std::string reason) {
    return makeDecision(false, std::move(reason));
}
// A refusal the client is told about in its own words (a limit it reached).
RuleDecision refuse(int status, std::string message) {
    RuleDecision out = deny(message);
    out.status = status;
    out.message = std::move(message);
    return out;
}

constexpr std::size_t maxBarcodeTextBytes = 256;
// The longest address an account may have; user_to_mail holds one.
constexpr std::size_t maxEmailBytes = 254;
// A message carries one whole list; the app's largest real lists fit many times over.
constexpr std::size_t maxMessageTextBytes = 2 * 1024 * 1024;
constexpr std::size_t maxMessageTypeBytes = 64;
// The sender's sync metadata that rides along with a message.
constexpr std::size_t maxMessageMetaBytes = 256 * 1024;
// A user's message queue holds at most this much (as JSON text). The app removes what it has
// taken, so only a recipient that has been away for long comes near it.
constexpr std::size_t maxMessageQueueBytes = 16 * 1024 * 1024;
// A sender the recipient has not answered yet (a request) holds at most this much in the
// recipient's queue: its lists, sent with the request. So strangers cannot fill the queue.
constexpr std::size_t maxUnansweredSenderBytes = 2 * 1024 * 1024;

// For checks that look at no data.
const TreeView& noTree() {
    static const struct : TreeView {
        Json valueAt(const Path&) const override { return {}; }
        void forEachChild(const Path&, const ChildVisitor&) const override {}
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

// The owner of connections/<owner> agreed to share with `other`: it asked `other`
// ("requested") or they are connected ("approved"). Only the owner, an approval or the circle
// rules set these; a request `other` wrote itself says "pending" and grants nothing.
bool ownerConsents(const TreeView& tree, const std::string& owner, const std::string& other) {
    const std::string status = statusOf(tree, owner, other);
    return status == "requested" || status == "approved";
}

// A record is an object of at most "status", "user_to" and "user_to_mail", all short strings,
// "user_to" naming the record's other user.
RuleDecision checkRecordShape(const Json& record, const std::string& other) {
    if (!record.is_object()) {
        return deny("a connection record is an object");
    }
    for (const auto& [field, value] : record.items()) {
        if (field != "status" && field != "user_to" && field != "user_to_mail") {
            return deny("a connection record holds status, user_to and user_to_mail only");
        }
        if (!value.is_string()) {
            return deny("the fields of a connection record are strings");
        }
    }
    if (stringField(record, "user_to") != other) {
        return deny("user_to must name the record's other user");
    }
    const std::string status = stringField(record, "status");
    if (status != "requested" && status != "pending" && status != "approved" &&
        status != "disapproved") {
        return deny("unknown status");
    }
    if (stringField(record, "user_to_mail").size() > maxEmailBytes) {
        return deny("user_to_mail is an e-mail address");
    }
    return allow("a well-formed record");
}

// connections/<a>/<b>: a's record of b, judged as the whole record after the write.
RuleDecision judgeConnectionRecord(const RuleContext& ctx) {
    const std::string& a = ctx.var("$a");
    const std::string& b = ctx.var("$b");
    const std::string& w = ctx.who.uid;
    if (!ctx.who.signedIn()) {
        return deny("not signed in");
    }
    const Json& before = ctx.before();
    const std::string statusBefore = stringField(before, "status");
    const Json& after = ctx.after();
    if (after.is_null()) {
        if (w == a) {
            return allow("the owner removes its record");
        }
        if (w == b && statusBefore != "disapproved") {
            return allow("the other user removes the record");
        }
        return deny("an ended connection's record stays until its owner removes it");
    }
    if (RuleDecision shape = checkRecordShape(after, b); !shape.allowed) {
        return shape;
    }
    const std::string status = stringField(after, "status");
    if (w == a) {
        return allow("the owner writes its own view");
    }
    const auto mailAfter = after.find("user_to_mail");
    const bool mailChanged =
        mailAfter != after.end() && (!before.is_object() || !before.contains("user_to_mail") ||
                                     before.at("user_to_mail") != *mailAfter);
    if (mailChanged && !ctx.accounts.hasEmail(b, mailAfter->get<std::string>())) {
        return deny("user_to_mail must be the account e-mail of the record's other user");
    }
    // Once the owner's record says the connection ended, only the owner changes that, or the
    // other user's new request (which asks again: "pending", never "approved").
    if (statusBefore == "disapproved" && status != "disapproved" &&
        !(w == b && status == "pending")) {
        return deny("an ended connection changes only by its owner or a new request");
    }
    // Approval on the owner's behalf through a shared circle may create a record or confirm
    // one the owner wrote, never answer a request the owner has not answered.
    const bool circleMayApprove =
        statusBefore.empty() || statusBefore == "requested" || statusBefore == "approved";
    if (w == b) {
        if (status == "pending" || status == "disapproved") {
            return allow("the other user asks or declines");
        }
        if (status != "approved") {
            return deny("the other user cannot claim this status");
        }
        if (statusBefore == "approved") {
            return allow("the other user keeps an approved record");
        }
        if (statusBefore == "requested") {
            return allow("the other user approves a request");
        }
        if (circleMayApprove) {
            const Json ownerRecords = ctx.tree.valueAt({"connections", a});
            if (ownerRecords.is_object()) {
                for (const auto& [m, record] : ownerRecords.items()) {
                    if (m != b && stringField(record, "status") == "approved" &&
                        statusOf(ctx.tree, m, b) == "approved") {
                        return allow("circle merging through a shared member");
                    }
                }
            }
        }
        return deny("approval without a request or a shared member");
    }
    if (status != "approved") {
        return deny("a third user only approves");
    }
    if (!circleMayApprove) {
        return deny("the owner has not answered this request");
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
        if (RuleDecision shape = checkRecordShape(record, other); !shape.allowed) {
            return shape;
        }
    }
    return allow("the owner writes its own records");
}

RuleDecision judgeUserEmail(const RuleContext& ctx) {
    if (!ctx.isUser("$uid")) {
        return deny("not the owner");
    }
    const Json& after = ctx.after();
    if (after.is_null() || (after.is_string() && after.get_ref<const std::string&>().empty())) {
        return allow("the owner removes or empties its entry");
    }
    if (after.is_string() &&
        ctx.accounts.hasEmail(ctx.who.uid, after.get_ref<const std::string&>())) {
        return allow("the owner writes its account e-mail");
    }
    return deny("users/<uid> holds the account e-mail or the empty string");
}

RuleDecision judgeBucketEntry(const RuleContext& ctx) {
    if (!ctx.isUser("$uid")) {
        return deny("not the owner");
    }
    const Json& after = ctx.after();
    if (after.is_null()) {
        return allow("the owner removes its entry");
    }
    if (!after.is_string() ||
        !ctx.accounts.hasEmail(ctx.who.uid, after.get_ref<const std::string&>())) {
        return deny("the entry must be the account e-mail");
    }
    if (userBucketKey(after.get_ref<const std::string&>()) != ctx.var("$bucket")) {
        return deny("the entry must sit under the bucket key of its e-mail");
    }
    return allow("the owner indexes its account e-mail");
}

RuleDecision readConnections(const RuleContext& ctx) {
    if (ctx.isUser("$owner")) {
        return allow("owner");
    }
    if (ctx.who.signedIn() && ownerConsents(ctx.tree, ctx.var("$owner"), ctx.who.uid)) {
        return allow("the owner asked or approved the reader");
    }
    return deny("neither the owner nor consented to by the owner");
}

RuleDecision judgeMessageQueue(const RuleContext& ctx) {
    return (ctx.isUser("$uid") && ctx.after().is_null())
               ? allow("the recipient removes its messages")
               : deny("only the recipient removes the whole node");
}

// A message is its four fields: the list text, the sending time, the type and the sender; and
// optionally a fifth, "meta": the sender's sync metadata, a bounded string.
RuleDecision checkMessageShape(const Json& message, const std::string& sender) {
    const auto shapeError = [] {
        return deny("a message holds message, timestamp, type, user_from and an optional meta");
    };
    if (!message.is_object()) {
        return shapeError();
    }
    const auto meta = message.find("meta");
    const bool hasMeta = meta != message.end();
    if (message.size() != (hasMeta ? 5u : 4u) || (hasMeta && !meta->is_string())) {
        return shapeError();
    }
    const auto text = message.find("message");
    const auto time = message.find("timestamp");
    const auto type = message.find("type");
    if (text == message.end() || !text->is_string() || time == message.end() ||
        !time->is_number_integer() || type == message.end() || !type->is_string() ||
        type->get_ref<const std::string&>().size() > maxMessageTypeBytes) {
        return shapeError();
    }
    if (stringField(message, "user_from") != sender) {
        return deny("user_from must be the sender");
    }
    if (text->get_ref<const std::string&>().size() > maxMessageTextBytes) {
        return refuse(413, "Message is larger than 2 MB");
    }
    if (hasMeta && meta->get_ref<const std::string&>().size() > maxMessageMetaBytes) {
        return refuse(413, "Message metadata is larger than 256 KB");
    }
    return allow("a well-formed message");
}

RuleDecision judgeMessage(const RuleContext& ctx) {
    const Json& after = ctx.after();
    const std::string& recipient = ctx.var("$uid");
    const std::string& sender = ctx.who.uid;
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
    if (RuleDecision shape = checkMessageShape(after, sender); !shape.allowed) {
        return shape;
    }
    // The sender asked the recipient ("pending"), or the recipient asked or approved the sender.
    const std::string status = statusOf(ctx.tree, recipient, sender);
    const bool answered = status == "requested" || status == "approved";
    if (!answered && status != "pending") {
        return deny("the recipient has no open connection with the sender");
    }
    // What the queue holds once this request is applied: the queue as the tree has it, plus
    // every message of the same request. Summed once per request and queue, however many
    // messages the request adds.
    const Path queue = {"messages", recipient};
    const std::string memoKey = joinPath(queue);
    auto memo = ctx.queueMemo->find(memoKey);
    if (memo == ctx.queueMemo->end()) {
        QueueUsage usage;
        ctx.tree.forEachChild(queue, [&](const std::string&, const Json& message) {
            const std::size_t size = jsonTextSize(message);
            usage.bytes += size;
            if (stringField(message, "user_from") == sender) {
                usage.senderBytes += size;
            }
        });
        for (const PathSet& set : *ctx.request) {
            if (set.path.size() > queue.size() && isPrefixOf(queue, set.path)) {
                usage.bytes += jsonTextSize(set.value);
                usage.senderBytes += jsonTextSize(set.value);
            }
        }
        memo = ctx.queueMemo->emplace(memoKey, usage).first;
    }
    const std::size_t queueBytes = memo->second.bytes;
    const std::size_t senderBytes = memo->second.senderBytes;
    if (queueBytes > maxMessageQueueBytes) {
        return refuse(413, "The recipient's message queue is full");
    }
    if (!answered && senderBytes > maxUnansweredSenderBytes) {
        return refuse(413, "The recipient has not answered the request; its queue takes no more "
                           "from this sender");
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
        // A set at the node itself replaces what was there: the value before is not needed
        // (a removal of a large message costs nothing to judge).
        std::size_t from = 0;
        const PathSet* whole = nullptr;
        if (sets) {
            for (std::size_t i = 0; i < sets->size(); ++i) {
                if ((*sets)[i]->path.size() == node.size()) {
                    whole = (*sets)[i];
                    from = i + 1;
                }
            }
        }
        Json value = whole ? whole->value : before();
        if (sets) {
            for (std::size_t i = from; i < sets->size(); ++i) {
                setValueAt(value, (*sets)[i]->path, node.size(), (*sets)[i]->value);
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
    // Judged again in the write's transaction, after what other instances committed: a token
    // whose account was deleted since its request began writes nothing.
    if (who.signedIn() && !accounts_.exists(who.uid)) {
        return {false, "account deleted", 401, "USER_NOT_FOUND"};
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
    std::map<std::string, QueueUsage> queueMemo;
    for (const Unit& unit : units) {
        RuleContext ctx(who, unit.node, tree, accounts_);
        match(*unit.rule, unit.node, ctx);
        ctx.sets = &unit.sets;
        ctx.request = &sets;
        ctx.queueMemo = &queueMemo;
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
    if (ownerConsents(tree, name[1], who.uid)) {
        return allow("the owner asked or approved the reader");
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
