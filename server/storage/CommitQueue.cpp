/*
 * Runs write jobs in batches on one background thread, with one database transaction per batch.
 * submit() queues a job, and loop() wakes to run attempts with runAttempt(). Each attempt begins
 * the transaction, lets the optional gate act first, runs each job inside its own job scope, and
 * then commits. Listeners and the gate are told when each attempt starts and ends, and every job
 * ends with exactly one committed() or failed() call.
 */
#include "storage/CommitQueue.h"

#include "Log.h"
#include "ServiceError.h"

namespace kestrova::server {

CommitQueue::CommitQueue(Database& db, std::size_t maxBatch) : db_(db), maxBatch_(maxBatch) {}

CommitQueue::~CommitQueue() {
    stop();
}

void CommitQueue::start() {
    thread_ = std::thread([this] { loop(); });
}

void CommitQueue::stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so a concurrent submit() either queues its job before the stop or
        // sees the flag and refuses it.
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void CommitQueue::submit(CommitJob job) {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            queue_.push_back(std::move(job));
            wake_.notify_one();
            return;
        }
    }
    // The job is refused outside the lock, so its failed() handler may call back into the queue.
    job.failed(std::make_exception_ptr(ServiceError(503, "Server is shutting down")));
}

void CommitQueue::loop() {
    while (true) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Returns only once the queue is empty, so jobs queued before stop() still run before
            // the thread ends.
            if (queue_.empty()) {
                return;
            }
        }
        std::deque<CommitJob> batch;
        std::vector<CommitJob*> jobs;
        // A false result means one job was removed for failing the transaction, and the rest run
        // again with the same batch.
        while (!runAttempt(batch, jobs)) {
        }
    }
}

void CommitQueue::takeBatch(std::deque<CommitJob>& batch, std::vector<CommitJob*>& jobs) {
    {
        std::lock_guard lock(mutex_);
        while (!queue_.empty() && batch.size() < maxBatch_) {
            batch.push_back(std::move(queue_.front()));
            queue_.pop_front();
        }
    }
    for (auto& job : batch) {
        // Pointers are taken only after every push_back, and a deque keeps its elements in place,
        // so they stay valid across retries.
        jobs.push_back(&job);
    }
}

void CommitQueue::batchOver(bool committed) {
    if (gate_) {
        gate_->batchFinished(committed);
    }
    for (auto* listener : listeners_) {
        listener->batchEnded();
    }
}

bool CommitQueue::runAttempt(std::deque<CommitJob>& batch, std::vector<CommitJob*>& jobs) {
    for (auto* listener : listeners_) {
        listener->batchStarted();
    }
    const auto unavailable = [] {
        return std::make_exception_ptr(ServiceError(503, "Storage unavailable"));
    };
    // The jobs are taken once the transaction has begun: on PostgreSQL that waits for the other
    // instances' batches, and what arrived meanwhile joins this one rather than the next.
    const bool first = batch.empty();
    try {
        db_.beginWrite();
        if (gate_) {
            gate_->batchBegun();
        }
        if (first) {
            takeBatch(batch, jobs);
        }
    } catch (const std::exception& e) {
        // Jobs are still taken when the transaction never began, so the callers waiting on them
        // get a 503 rather than nothing.
        if (first && batch.empty()) {
            takeBatch(batch, jobs);
        }
        logLine(LogLevel::Error, std::string("cannot begin a transaction: ") + e.what());
        try {
            db_.rollbackWrite();
        } catch (...) {
        }
        for (auto* job : jobs) {
            job->failed(unavailable());
        }
        batchOver(false);
        return true;
    }
    // Why each job was refused; null for the jobs in the transaction.
    std::vector<std::exception_ptr> refusals(jobs.size());
    // The job whose deferred statement failed the transaction, when one did.
    std::optional<std::size_t> culprit;
    std::exception_ptr culpritError;
    bool broken = false; // the connection or the transaction failed as a whole
    // A failure tied to a job of this batch names that job as the one to drop. Any other failure
    // marks the whole attempt as broken.
    const auto blame = [&](const StatementFailed& e) {
        if (e.job && *e.job < jobs.size()) {
            culprit = e.job;
            culpritError = std::current_exception();
        } else {
            logLine(LogLevel::Error, std::string("write transaction failed: ") + e.what());
            broken = true;
        }
    };
    for (std::size_t i = 0; i < jobs.size() && !culprit && !broken; ++i) {
        try {
            db_.beginJob(i);
            if (gate_) {
                gate_->jobStarted();
            }
            jobs[i]->run();
            db_.endJob();
        } catch (const StatementFailed& e) {
            // A deferred statement of an earlier job surfaced here. The failure belongs to that
            // job, not to job i, and the loop then stops.
            if (!e.job || *e.job != i) {
                blame(e); // an earlier job's statement, or the connection
                continue;
            }
            refusals[i] = std::current_exception();
        } catch (...) {
            refusals[i] = std::current_exception();
        }
        if (refusals[i]) {
            if (gate_) {
                // Called before abandonJob(), so the gate discards what this job added while its
                // statements are rolled back.
                gate_->jobRefused();
            }
            try {
                db_.abandonJob();
            } catch (const StatementFailed& e) {
                blame(e);
            } catch (const std::exception& e) {
                logLine(LogLevel::Error, std::string("cannot roll back a job: ") + e.what());
                broken = true;
            }
        }
    }
    bool committed = false;
    if (!culprit && !broken) {
        try {
            if (gate_) {
                gate_->batchCommitting();
            }
            db_.commitWrite();
            committed = true;
        } catch (const StatementFailed& e) {
            blame(e);
        } catch (const std::exception& e) {
            logLine(LogLevel::Error, std::string("commit failed: ") + e.what());
        }
    }
    if (!committed) {
        try {
            db_.rollbackWrite();
        } catch (...) {
        }
    }
    if (culprit) {
        // Every job before and after it ran in a transaction that is gone: they run again.
        CommitJob* failing = jobs[*culprit];
        const std::exception_ptr why = refusals[*culprit] ? refusals[*culprit] : culpritError;
        // With three jobs and job 1 as culprit, jobs 0 and 2 remain, and the attempt returns false
        // so they retry. If no jobs remain, it returns true.
        jobs.erase(jobs.begin() + static_cast<long>(*culprit));
        batchOver(false);
        failing->failed(why);
        return jobs.empty();
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (refusals[i]) {
            jobs[i]->failed(refusals[i]);
        } else if (committed) {
            jobs[i]->committed();
        } else {
            // When the commit fails without naming a job, every job not refused fails as
            // unavailable and none is retried.
            jobs[i]->failed(unavailable());
        }
    }
    batchOver(committed);
    return true;
}

} // namespace kestrova::server
