#pragma once

#include "rules/RulesTable.h"
#include "storage/CommitQueue.h"
#include "storage/TreeTable.h"
#include "tree/EventHub.h"
#include "tree/JsonTree.h"
#include "tree/PendingTreeView.h"
#include "tree/PushKeyGenerator.h"

#include <functional>
#include <shared_mutex>

namespace kestrova::server {

class ChangeFeed;

// The answer to a write: an HTTP status, the JSON body, and for a conditional write the target's
// entity tag (the new one once written, the current one when the precondition failed).
struct WriteOutcome {
    int status = 200;
    std::string body;
    std::string entityTag{};
};

// The database behind /db: reads from the in-memory tree, writes through the commit queue, and
// event streams fed in the order the writes were applied.
class TreeService : public BatchListener {
public:
    // With a `feed`, writes are recorded for the other instances and theirs are applied and
    // published here as if they had been made through this one.
    TreeService(Database& db, CommitQueue& commits, const RulesTable& rules,
                ChangeFeed* feed = nullptr);

    // The value at `path` as JSON text. Throws ServiceError 401/403 when the rules deny it.
    std::string read(const Principal& who, const Path& path) const;

    // Throws ServiceError 401/403 unless the rules allow reading `path`.
    void requireRead(const Principal& who, const Path& path) const;

    // Checks the rules and stores the write; `done` runs on the commit thread after the
    // transaction ended, with the answer for the client.
    void write(const Principal& who, TreeWrite write, std::function<void(WriteOutcome)> done);

    // Registers a stream and sends its first put. Throws ServiceError when the rules deny it.
    std::uint64_t openStream(const Principal& who, const Path& path,
                             const std::shared_ptr<EventSink>& sink);
    void closeStream(std::uint64_t id, const Path& path);
    // Ends every stream of a user, e.g. when the account is deleted.
    void endStreamsOf(const std::string& uid, bool authRevoked);
    // Commit thread, in the transaction that deletes account `uid`: removes every message it
    // left in other users' queues. Returns what to run once that transaction has committed.
    std::function<void()> removeMessagesFrom(const std::string& uid);
    std::size_t streamCount() const { return hub_.size(); }
    // Ends every stream without an event, for shutdown.
    void closeAllStreams();
    // Runs a rule check that needs the tree (photo reads) under the read lock.
    RuleDecision decide(const std::function<RuleDecision(const TreeView&)>& check) const;

    void batchStarted() override { pending_.clear(); }
    void batchEnded() override { pending_.clear(); }

private:
    void logDecision(const char* op, const Principal& who, const Path& path,
                     const RuleDecision& decision) const;
    void cancelStreamsThatLostAccess(const TreeWrite& write);
    // Applies a committed write to the tree in memory and sends its events.
    void apply(const TreeWrite& write);
    // Before a read: applies what other instances committed (nothing with one instance).
    void catchUp() const;

    CommitQueue& commits_;
    const RulesTable& rules_;
    ChangeFeed* feed_;
    TreeTable table_;
    JsonTree tree_;
    mutable std::shared_mutex treeMutex_;
    PendingTreeView pending_{tree_};
    EventHub hub_;
    PushKeyGenerator keys_;
};

} // namespace kestrova::server
