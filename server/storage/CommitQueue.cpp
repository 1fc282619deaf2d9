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
    job.failed(std::make_exception_ptr(ServiceError(503, "Server is shutting down")));
}

void CommitQueue::loop() {
    while (true) {
        std::deque<CommitJob> batch;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) {
                return;
            }
            while (!queue_.empty() && batch.size() < maxBatch_) {
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
        }
        runBatch(batch);
    }
}

void CommitQueue::runBatch(std::deque<CommitJob>& batch) {
    for (auto* listener : listeners_) {
        listener->batchStarted();
    }
    std::vector<CommitJob*> accepted;
    bool begun = false;
    try {
        db_.beginWrite();
        begun = true;
        if (gate_) {
            gate_->batchBegun();
        }
    } catch (const std::exception& e) {
        logLine(LogLevel::Error, std::string("cannot begin a transaction: ") + e.what());
        if (begun) {
            try {
                db_.exec("ROLLBACK");
            } catch (...) {
            }
        }
        for (auto& job : batch) {
            job.failed(std::make_exception_ptr(ServiceError(503, "Storage unavailable")));
        }
        if (gate_) {
            gate_->batchFinished(false);
        }
        for (auto* listener : listeners_) {
            listener->batchEnded();
        }
        return;
    }
    for (auto& job : batch) {
        try {
            db_.exec("SAVEPOINT job");
            job.run();
            db_.exec("RELEASE job");
            accepted.push_back(&job);
        } catch (...) {
            const auto error = std::current_exception();
            try {
                db_.exec("ROLLBACK TO job");
                db_.exec("RELEASE job");
            } catch (const std::exception& e) {
                logLine(LogLevel::Error, std::string("cannot roll back a job: ") + e.what());
            }
            job.failed(error);
        }
    }
    bool committed = false;
    try {
        db_.exec("COMMIT");
        committed = true;
    } catch (const std::exception& e) {
        logLine(LogLevel::Error, std::string("commit failed: ") + e.what());
        try {
            db_.exec("ROLLBACK");
        } catch (...) {
        }
    }
    for (auto* job : accepted) {
        if (committed) {
            job->committed();
        } else {
            job->failed(std::make_exception_ptr(ServiceError(503, "Storage unavailable")));
        }
    }
    if (gate_) {
        gate_->batchFinished(committed);
    }
    for (auto* listener : listeners_) {
        listener->batchEnded();
    }
}

} // namespace kestrova::server
