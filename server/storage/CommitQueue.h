#pragma once

#include "storage/Database.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrova::server {

// One piece of durable work. `run` executes inside the batch's transaction on the commit thread
// and throws to refuse (its own changes are rolled back, the rest of the batch goes on).
// Exactly one of `committed` or `failed` follows, after the transaction ended.
//
// `run` may be called again in a new transaction: when a statement sent without waiting for its
// answer fails, the batch is rolled back and runs again without the job that sent it. So `run`
// starts from the same inputs every time and leaves its effects only in the database and in
// state that the batch listeners reset.
struct CommitJob {
    std::function<void()> run;
    std::function<void()> committed;
    std::function<void(std::exception_ptr)> failed;
};

// Hooks for state that lives as long as one batch (the pending view of the tree).
class BatchListener {
public:
    virtual ~BatchListener() = default;
    virtual void batchStarted() = 0;
    virtual void batchEnded() = 0;
};

// Hooks around each batch's transaction, for writers shared with other instances.
class WriteGate {
public:
    virtual ~WriteGate() = default;
    // Inside the transaction, before the first job; throws to fail the batch.
    virtual void batchBegun() = 0;
    // Around each job: before it runs, and when it was refused.
    virtual void jobStarted() {}
    virtual void jobRefused() {}
    // Inside the transaction, after the last job, before the commit.
    virtual void batchCommitting() {}
    // After the transaction ended and every job was answered; also after a failed start.
    virtual void batchFinished(bool committed) = 0;
};

// The single writer of this instance's database connection. Jobs that arrive while a commit is
// syncing are grouped into the next transaction, so many concurrent writes share one sync (group
// commit). A job is acknowledged only after its transaction committed, and every job of a batch
// is answered only then: a refusal stands for the batch that was committed.
class CommitQueue {
public:
    explicit CommitQueue(Database& db, std::size_t maxBatch = 512);
    ~CommitQueue();

    void addListener(BatchListener* listener) { listeners_.push_back(listener); }
    void setGate(WriteGate* gate) { gate_ = gate; }
    void start();
    // Runs every job already queued, then ends the thread. Later submissions fail.
    void stop();
    void submit(CommitJob job);
    bool onCommitThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void loop();
    // Moves up to maxBatch_ queued jobs into `batch`, and pointers to them into `jobs`.
    void takeBatch(std::deque<CommitJob>& batch, std::vector<CommitJob*>& jobs);
    // One transaction over `jobs`, which are taken from the queue into `batch` when it is
    // empty. False when a deferred statement of one job failed it: that job was answered and
    // taken out, and the others must run again.
    bool runAttempt(std::deque<CommitJob>& batch, std::vector<CommitJob*>& jobs);
    void batchOver(bool committed);

    Database& db_;
    WriteGate* gate_ = nullptr;
    const std::size_t maxBatch_;
    std::vector<BatchListener*> listeners_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<CommitJob> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace kestrova::server
