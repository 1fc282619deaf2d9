/*
 * Serves reads, writes and event streams over an in-memory JSON tree, with a commit queue storing
 * writes and an optional change feed that shares them between instances. Reads, stream openings
 * and rule checks first catch up on the feed, then hold the shared lock, so no write is applied
 * while they look at the tree. A write becomes a CommitJob: its run step checks rules and If-Match
 * against pending_, which is the tree plus the earlier sets of the same batch, then stores the
 * sets and records them in pending_ and the feed. Its committed step applies the sets to tree_
 * under the exclusive lock and publishes them. Its failed step turns the error into the client's
 * answer.
 */
#include "tree/TreeService.h"

#include "Log.h"
#include "ServiceError.h"
#include "storage/ChangeFeed.h"
#include "tree/EntityTag.h"

#include <chrono>
#include <mutex>

namespace kestrova::server {

namespace {

// 401 when nobody is signed in, 403 when a signed-in user is denied.
int denialStatus(const Principal& who) {
    return who.signedIn() ? 403 : 401;
}

const char* denialMessage(const Principal& who) {
    return who.signedIn() ? "Permission denied" : "Unauthorized request";
}

// Wall-clock milliseconds since the epoch; this clock can step back, and PushKeyGenerator keeps
// key order when it does.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A write as the change log carries it to the other instances.
std::string encodeWrite(const TreeWrite& write) {
    // Each set becomes a two-element array [path, value]; ifMatch is left out on purpose.
    Json sets = Json::array();
    for (const auto& set : write.sets) {
        sets.push_back(Json::array({set.path, set.value}));
    }
    // The kind travels as its integer value, so every instance must share the same WriteKind
    // order.
    return Json{{"kind", static_cast<int>(write.kind)},
                {"target", write.target},
                {"sets", std::move(sets)},
                {"patch", write.patchData}}
        .dump();
}

// The inverse of encodeWrite; ifMatch stays unset because the log never carries it.
TreeWrite decodeWrite(const std::string& text) {
    const Json json = Json::parse(text);
    TreeWrite write;
    write.kind = static_cast<WriteKind>(json.at("kind").get<int>());
    write.target = json.at("target").get<Path>();
    for (const auto& set : json.at("sets")) {
        write.sets.push_back({set.at(0).get<Path>(), set.at(1)});
    }
    write.patchData = json.at("patch");
    return write;
}

} // namespace

TreeService::TreeService(Database& db, CommitQueue& commits, const RulesTable& rules,
                         ChangeFeed* feed)
    : commits_(commits)
    , rules_(rules)
    , feed_(feed)
    , table_(db) {
    // The stored tree is loaded before the service registers for batches and feed payloads, so
    // neither one reaches a half-loaded tree.
    table_.loadInto(tree_);
    commits_.addListener(this);
    if (feed_) {
        // Writes from other instances go through the same apply as local commits, so streams here
        // see them too.
        feed_->on("tree", [this](const std::string& payload) { apply(decodeWrite(payload)); });
    }
}

// The exclusive lock covers the sets, publishing and the access re-check, so openStream never
// registers in the middle of a write.
void TreeService::apply(const TreeWrite& write) {
    std::unique_lock lock(treeMutex_);
    for (const auto& set : write.sets) {
        tree_.set(set.path, set.value);
    }
    hub_.publish(write);
    // Runs after the sets, so the rules are judged on the updated tree.
    cancelStreamsThatLostAccess(write);
}

void TreeService::logDecision(const char* op, const Principal& who, const Path& path,
                              const RuleDecision& decision) const {
    // Returns early so the message string is not built when debug logging is off.
    if (!logEnabled(LogLevel::Debug)) {
        return;
    }
    logLine(LogLevel::Debug, std::string("rules: ") + op + " /" + joinPath(path) + " by " +
                                 (who.signedIn() ? who.uid : std::string("(nobody)")) + ": " +
                                 (decision.allowed ? "allowed" : "denied") + " (" +
                                 decision.reason + ")");
}

void TreeService::catchUp() const {
    if (feed_) {
        try {
            feed_->catchUp();
        } catch (const std::exception& e) {
            logLine(LogLevel::Error, std::string("cannot read the change log: ") + e.what());
            // A failed catch-up becomes 503, so the caller never goes on with a tree that may be
            // behind other instances.
            throw ServiceError(503, "Storage unavailable");
        }
    }
}

std::string TreeService::read(const Principal& who, const Path& path) const {
    // Catches up before taking the lock, so the rules and the answer both see what other instances
    // committed.
    catchUp();
    std::shared_lock lock(treeMutex_);
    const RuleDecision decision = rules_.canRead(who, path, tree_);
    logDecision("read", who, path, decision);
    if (!decision.allowed) {
        throw ServiceError(denialStatus(who), denialMessage(who));
    }
    const Json* node = tree_.find(path);
    // An absent node answers with the JSON text null.
    return node ? node->dump() : "null";
}

void TreeService::requireRead(const Principal& who, const Path& path) const {
    // A pre-check: openStream() checks again after catching up.
    std::shared_lock lock(treeMutex_);
    const RuleDecision decision = rules_.canRead(who, path, tree_);
    if (!decision.allowed) {
        // Only denials are logged here; openStream logs its own decision both ways.
        logDecision("stream", who, path, decision);
        throw ServiceError(denialStatus(who), denialMessage(who));
    }
}

void TreeService::write(const Principal& who, TreeWrite request,
                        std::function<void(WriteOutcome)> done) {
    // The three job callbacks share this through a shared_ptr, so it outlives write() returning
    // before the commit thread runs them.
    struct State {
        Principal who;
        TreeWrite write;
        std::string answer;
        std::function<void(WriteOutcome)> done;
        std::string entityTag;
        bool keyed = false; // a POST's path holds the key of an earlier run
    };
    auto state = std::make_shared<State>(State{who, std::move(request), {}, std::move(done), {}});
    CommitJob job;
    // Runs on the commit thread inside the batch's transaction; throwing here leads to the failed
    // callback.
    job.run = [this, state] {
        TreeWrite& write = state->write;
        state->answer.clear(); // a batch may run again
        state->entityTag.clear();
        // A POST gets a fresh key on every run. On a rerun the previous key is popped first, so
        // the path ends in exactly one key: a first set at messages/u1 becomes messages/u1/<key>.
        if (write.kind == WriteKind::Post) {
            const std::string key = keys_.next(nowMs());
            Path& place = write.sets.front().path;
            if (state->keyed) {
                place.pop_back();
            }
            place.push_back(key);
            state->keyed = true;
            state->answer = Json{{"name", key}}.dump();
        }
        // Rules are judged on pending_, so earlier writes in the same batch count.
        const RuleDecision decision = rules_.canWrite(state->who, write.sets, pending_);
        logDecision("write", state->who, write.target, decision);
        if (!decision.allowed) {
            // A nonzero status is an error chosen by the rules and is passed on as it stands.
            if (decision.status != 0) {
                throw ServiceError(decision.status, decision.message);
            }
            throw ServiceError(denialStatus(state->who), denialMessage(state->who));
        }
        // The precondition is judged on the tree as every earlier commit left it (on PostgreSQL
        // under the writers' shared lock, after catching up), so no other write comes between
        // the check and this write.
        auto tagOfTarget = [&] {
            // The tag is taken over the dumped value, or "null" when absent; the flag tells
            // whether the target exists.
            const Json current = pending_.valueAt(write.target);
            return std::pair(entityTagOf(current.is_null() ? "null" : current.dump()),
                             !current.is_null());
        };
        if (write.ifMatch) {
            // The answer to a precondition tells about the target's value: only for its readers.
            if (!rules_.canRead(state->who, write.target, pending_).allowed) {
                throw ServiceError(denialStatus(state->who), denialMessage(state->who));
            }
            const auto [tag, exists] = tagOfTarget();
            if (!ifMatchAccepts(*write.ifMatch, tag, exists)) {
                // The current tag is kept so that failed can return it with the 412.
                state->entityTag = tag;
                throw ServiceError(412, "Precondition Failed");
            }
        }
        // Every set is stored in the table before any of them is added to pending_.
        for (const auto& set : write.sets) {
            table_.write(set);
        }
        for (const auto& set : write.sets) {
            // Later jobs in this batch now see these sets through pending_.
            pending_.add(set.path, set.value);
        }
        if (write.ifMatch) {
            // Computed again after pending_ holds this write, so this is the new tag.
            state->entityTag = tagOfTarget().first;
        }
        if (feed_) {
            // The feed entry is keyed by the joined target path.
            feed_->append("tree", joinPath(write.target), encodeWrite(write));
        }
    };
    // Memory and streams change only after the transaction has committed.
    job.committed = [this, state] {
        apply(state->write);
        // A POST's answer was set in run. Otherwise PATCH answers with its body, DELETE with null,
        // and PUT or anything else with the first set's value.
        if (state->answer.empty()) {
            switch (state->write.kind) {
            case WriteKind::Patch:
                state->answer = state->write.patchData.dump();
                break;
            case WriteKind::Delete:
                state->answer = "null";
                break;
            default:
                state->answer = state->write.sets.front().value.dump();
            }
        }
        state->done({200, std::move(state->answer), std::move(state->entityTag)});
    };
    // A ServiceError keeps its status and gets a JSON error body, with an entity tag only for 412.
    // Any other exception is logged and answered with a generic 500.
    job.failed = [state](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const ServiceError& e) {
            state->done({e.status,
                         Json{{"error", {{"code", e.status}, {"message", e.what()}}}}.dump(),
                         e.status == 412 ? state->entityTag : std::string()});
        } catch (const std::exception& e) {
            logLine(LogLevel::Error, std::string("write failed: ") + e.what());
            state->done({500, R"({"error":{"code":500,"message":"Internal error"}})", {}});
        }
    };
    commits_.submit(std::move(job));
}

// Scans messages/<recipient>/<key> in pending_ and collects a Delete for each object whose string
// user_from equals uid. Each removal is then stored, recorded in pending_ and sent to the feed.
// Messages that are not objects, or whose user_from is missing or not a string, are kept.
std::function<void()> TreeService::removeMessagesFrom(const std::string& uid) {
    // The queues as the batch will leave them: a message of this batch counts too.
    std::vector<TreeWrite> removals;
    const Path queues{"messages"};
    pending_.forEachChild(queues, [&](const std::string& recipient, const Json&) {
        const Path queue{"messages", recipient};
        pending_.forEachChild(queue, [&](const std::string& key, const Json& message) {
            const auto from = message.is_object() ? message.find("user_from") : message.end();
            if (from != message.end() && from->is_string() && from->get<std::string>() == uid) {
                Path place{"messages", recipient, key};
                removals.push_back({WriteKind::Delete, place, {{place, Json(nullptr)}}, {}});
            }
        });
    });
    for (const TreeWrite& removal : removals) {
        table_.write(removal.sets.front());
        // Lets later jobs in the batch see the message as deleted.
        pending_.add(removal.target, nullptr);
        if (feed_) {
            feed_->append("tree", joinPath(removal.target), encodeWrite(removal));
        }
    }
    // Applying to memory waits for the caller to run this after the commit, like a job's committed
    // step.
    return [this, removals = std::move(removals)] {
        for (const TreeWrite& removal : removals) {
            apply(removal);
        }
    };
}

// Only writes that may change read access trigger the check. Then every watcher at or below
// connections is judged again on the updated tree, and streams that lost access are removed and
// ended with authRevoked false.
void TreeService::cancelStreamsThatLostAccess(const TreeWrite& write) {
    bool mayChange = false;
    for (const auto& set : write.sets) {
        mayChange = mayChange || RulesTable::writeMayChangeReadAccess(set.path);
    }
    if (!mayChange) {
        return;
    }
    for (const auto& watcher : hub_.watchersAtOrBelow({"connections"})) {
        Principal who{watcher.uid};
        const RuleDecision decision = rules_.canRead(who, watcher.path, tree_);
        if (decision.allowed) {
            continue;
        }
        logDecision("stream", who, watcher.path, decision);
        hub_.remove(watcher.id, watcher.path);
        // Sinks are held weakly; one already gone is only unregistered.
        if (auto sink = watcher.sink.lock()) {
            sink->endStream(false);
        }
    }
}

std::uint64_t TreeService::openStream(const Principal& who, const Path& path,
                                      const std::shared_ptr<EventSink>& sink) {
    // Under the shared lock no write is applied, so the first put and the registration see the
    // same state: the stream gets every later change exactly once.
    catchUp();
    std::shared_lock lock(treeMutex_);
    const RuleDecision decision = rules_.canRead(who, path, tree_);
    logDecision("stream", who, path, decision);
    if (!decision.allowed) {
        throw ServiceError(denialStatus(who), denialMessage(who));
    }
    // Registration comes before the first put, while both are still under the same shared lock.
    const std::uint64_t id = hub_.add(path, who.uid, sink);
    const Json* node = tree_.find(path);
    sink->sendEvent(
        std::make_shared<const std::string>(eventChunk("put", "/", node ? node->dump() : "null")));
    return id;
}

void TreeService::closeStream(std::uint64_t id, const Path& path) {
    hub_.remove(id, path);
}

// The flag is passed to each sink so the stream end can say whether authorization was revoked.
void TreeService::endStreamsOf(const std::string& uid, bool authRevoked) {
    for (const auto& watcher : hub_.watchersOf(uid)) {
        hub_.remove(watcher.id, watcher.path);
        if (auto sink = watcher.sink.lock()) {
            sink->endStream(authRevoked);
        }
    }
}

void TreeService::closeAllStreams() {
    for (const auto& watcher : hub_.all()) {
        hub_.remove(watcher.id, watcher.path);
        if (auto sink = watcher.sink.lock()) {
            // close() ends the stream without an event, unlike endStream.
            sink->close();
        }
    }
}

// The check gets a caught-up tree and runs under the shared lock, so it must not write.
RuleDecision TreeService::decide(const std::function<RuleDecision(const TreeView&)>& check) const {
    catchUp();
    std::shared_lock lock(treeMutex_);
    return check(tree_);
}

} // namespace kestrova::server
