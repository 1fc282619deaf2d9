#pragma once

#include "storage/CommitQueue.h"
#include "storage/PostgresDatabase.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrova::server {

// Keeps what this instance holds in memory (the tree, the accounts, the photos' metadata) in
// step with the writes of the other instances that share the PostgreSQL database.
//
// Every write adds a row to change_log in its own transaction; a trigger notifies the channel
// "kestrova_changes" with the row's sequence number and path. Each instance LISTENs and applies
// the rows after the last one it applied, in sequence order, through the handler registered for
// the row's kind.
//
// Writers of all instances take one advisory lock for the length of their transaction and first
// apply what the others committed, so rules and checks see every earlier write, and sequence
// order is commit order: writes keep their order per node (and overall) across instances.
class ChangeFeed : public WriteGate {
public:
    using Handler = std::function<void(const std::string& payload)>;

    // `writer` is the commit queue's connection; the feed opens two more to `url`: one to
    // listen, one to read the log.
    ChangeFeed(PostgresDatabase& writer, const std::string& url);
    ~ChangeFeed() override;

    // Before start(): what to do with another instance's change of this kind.
    void on(const std::string& kind, Handler handler);

    // Opens a snapshot on the writer's connection in which the stores load what they hold;
    // endSnapshot() ends it. Changes after the snapshot are applied once start() runs.
    void beginSnapshot();
    void endSnapshot();
    void start();
    void stop();

    // Commit thread, inside the batch's transaction: records a change for the other instances.
    // The rows of a batch go to the log together, in the order appended, with one statement.
    void append(std::string_view kind, std::string_view path, std::string_view payload);

    // Applies, now, what other instances committed before this call and this one has not
    // applied yet. Reads call it first, so a client that wrote through one instance reads its
    // write through any other (no sticky sessions); so do threads that met something they do
    // not know (a token of a user made a moment ago elsewhere). Callers waiting together share
    // one read of the log.
    void catchUp();

    void batchBegun() override;
    void jobStarted() override;
    void jobRefused() override;
    void batchCommitting() override;
    void batchFinished(bool committed) override;

    // How long rows stay in change_log. An instance that could not read the log for half of it
    // exits, so that its supervisor restarts it with a fresh load.
    static constexpr std::chrono::minutes retention{60};

private:
    // Applies the rows after the last applied one, read with `read` (on the reader's
    // connection, or on the writer's inside a batch, after its lock).
    void catchUpLocked(Statement& read);
    // catchUp(), unless the rows up to `seq` (when above 0) were applied while it waited.
    void catchUpTo(std::int64_t seq);
    // Sends the rows appended so far to the log.
    void flushRows();
    void listen();

    PostgresDatabase& writer_;
    std::unique_ptr<Statement> append_;
    // The batch's rows not sent yet, and where the running job's begin.
    std::vector<std::string> kinds_;
    std::vector<std::string> paths_;
    std::vector<std::string> payloads_;
    std::size_t rowBytes_ = 0;
    std::size_t jobFirstRow_ = 0;
    std::unique_ptr<Statement> prune_;
    std::unique_ptr<Statement> readInBatch_;
    std::unique_ptr<PostgresStatement> lastSeq_;
    PostgresDatabase reader_;
    std::unique_ptr<Statement> read_;
    PostgresDatabase listener_;
    std::map<std::string, Handler> handlers_;

    std::mutex applyMutex_; // held while applying, and by the commit thread for a whole batch
    std::unique_lock<std::mutex> batchLock_;
    std::atomic<std::int64_t> lastApplied_{0}; // written under applyMutex_
    std::chrono::steady_clock::time_point lastRead_;
    std::chrono::steady_clock::time_point lastReadStarted_;
    std::chrono::steady_clock::time_point lastPrune_;

    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace kestrova::server
