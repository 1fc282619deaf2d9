#include "storage/ChangeFeed.h"

#include "Log.h"

#include <libpq-fe.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>

namespace kestrova::server {

namespace {

// The one lock all writers of all instances share for the length of a transaction.
constexpr const char* writeLock = "SELECT pg_advisory_xact_lock(7348120002)";
// With no notification, the log is read this often anyway (a lost notification, a reconnect).
constexpr int pollIntervalMs = 500;
constexpr auto pruneInterval = std::chrono::minutes(1);

} // namespace

ChangeFeed::ChangeFeed(PostgresDatabase& writer, const std::string& url)
    : writer_(writer)
    , reader_(url)
    , listener_(url) {
    append_ = writer_.prepare("INSERT INTO change_log (kind, path, payload) SELECT * FROM "
                              "unnest(?1::text[], ?2::text[], ?3::text[])");
    prune_ = writer_.prepare("DELETE FROM change_log WHERE created_at < now() - "
                             "make_interval(mins => ?1::integer)");
    constexpr const char* readSql =
        "SELECT seq, kind, payload FROM change_log WHERE seq > ?1 ORDER BY seq LIMIT 1000";
    // A plan made while the log was nearly empty would scan it whole once it has grown.
    read_ =
        std::make_unique<PostgresStatement>(reader_, readSql, PostgresStatement::Planning::EachUse);
    readInBatch_ =
        std::make_unique<PostgresStatement>(writer_, readSql, PostgresStatement::Planning::EachUse);
    // Only writers holding the write lock draw sequence numbers: after the batch's catch-up,
    // every number up to the last one drawn is applied or the batch's own (or was rolled back).
    lastSeq_ = std::make_unique<PostgresStatement>(
        writer_, "SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM change_log_seq_seq");
    lastRead_ = lastPrune_ = std::chrono::steady_clock::now();
}

ChangeFeed::~ChangeFeed() {
    stop();
}

void ChangeFeed::on(const std::string& kind, Handler handler) {
    handlers_[kind] = std::move(handler);
}

void ChangeFeed::beginSnapshot() {
    // Listening before the snapshot is taken: a change committed after it is notified.
    listener_.exec("LISTEN kestrova_changes");
    writer_.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    auto last = writer_.prepare("SELECT COALESCE(MAX(seq), 0) FROM change_log");
    last->step();
    lastApplied_ = last->columnInt(0);
}

void ChangeFeed::endSnapshot() {
    writer_.exec("COMMIT");
}

void ChangeFeed::start() {
    catchUp();
    thread_ = std::thread([this] { listen(); });
}

void ChangeFeed::stop() {
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

void ChangeFeed::append(std::string_view kind, std::string_view path, std::string_view payload) {
    kinds_.emplace_back(kind);
    paths_.emplace_back(path);
    payloads_.emplace_back(payload);
    rowBytes_ += payload.size() + path.size();
    // Large values go out before the batch ends rather than as one huge parameter.
    constexpr std::size_t maxRowBytes = 1 << 20;
    if (rowBytes_ > maxRowBytes) {
        flushRows();
    }
}

void ChangeFeed::flushRows() {
    if (!kinds_.empty()) {
        append_->bind(1, postgresTextArray(kinds_))
            .bind(2, postgresTextArray(paths_))
            .bind(3, postgresTextArray(payloads_))
            .run();
    }
    kinds_.clear();
    paths_.clear();
    payloads_.clear();
    rowBytes_ = 0;
    jobFirstRow_ = 0;
}

void ChangeFeed::jobStarted() {
    jobFirstRow_ = kinds_.size();
}

void ChangeFeed::jobRefused() {
    // Rows already sent are undone with the job's other statements.
    kinds_.resize(std::min(kinds_.size(), jobFirstRow_));
    paths_.resize(kinds_.size());
    payloads_.resize(kinds_.size());
}

void ChangeFeed::catchUp() {
    catchUpTo(0);
}

void ChangeFeed::catchUpTo(std::int64_t seq) {
    const auto called = std::chrono::steady_clock::now();
    std::lock_guard lock(applyMutex_);
    if (lastReadStarted_ > called) {
        return; // a read of the log that began after this call already applied everything
    }
    if (seq > 0 && seq <= lastApplied_.load()) {
        return; // applied meanwhile, by a batch that waited for the write lock
    }
    reader_.ensureConnected();
    catchUpLocked(*read_);
}

void ChangeFeed::catchUpLocked(Statement& read) {
    lastReadStarted_ = std::chrono::steady_clock::now();
    while (true) {
        read.bind(1, lastApplied_.load());
        std::size_t rows = 0;
        while (read.step()) {
            ++rows;
            const std::int64_t seq = read.columnInt(0);
            const std::string kind = read.columnText(1);
            const auto handler = handlers_.find(kind);
            if (handler == handlers_.end()) {
                logLine(LogLevel::Error, "change log: no handler for " + kind);
            } else {
                try {
                    handler->second(read.columnText(2));
                } catch (const std::exception& e) {
                    logLine(LogLevel::Error, "change log: cannot apply change " +
                                                 std::to_string(seq) + ": " + e.what());
                }
            }
            lastApplied_ = seq;
        }
        read.reset();
        if (rows < 1000) {
            break;
        }
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - lastRead_ > retention / 2) {
        // Rows this instance never read may have been pruned meanwhile: what it holds in
        // memory can no longer be brought up to date. Acknowledged writes are in the database;
        // a restart loads them.
        logLine(LogLevel::Error, "lost the shared database's change log for too long; exiting");
        std::_Exit(75);
    }
    lastRead_ = now;
}

void ChangeFeed::batchBegun() {
    // The lock, then the read of the log on the writer's connection: sent together, answered in
    // one round trip, and the read's snapshot is taken once the lock is held.
    kinds_.clear(); // what an attempt of this batch that was rolled back appended
    paths_.clear();
    payloads_.clear();
    rowBytes_ = 0;
    jobFirstRow_ = 0;
    writer_.exec(writeLock);
    batchLock_ = std::unique_lock(applyMutex_);
    catchUpLocked(*readInBatch_);
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPrune_ > pruneInterval) {
        lastPrune_ = now;
        prune_->bind(1, static_cast<std::int64_t>(retention.count())).run();
    }
}

void ChangeFeed::batchCommitting() {
    flushRows();
    lastSeq_->send();
}

void ChangeFeed::batchFinished(bool committed) {
    if (committed && lastSeq_->answered() && lastSeq_->step()) {
        // Under the write lock no other instance committed between the catch-up and this
        // batch: its rows are the next ones, and it applied them itself.
        lastApplied_ = std::max(lastApplied_.load(), lastSeq_->columnInt(0));
    }
    lastSeq_->reset();
    if (batchLock_.owns_lock()) {
        batchLock_.unlock();
    }
}

void ChangeFeed::listen() {
    bool listening = true;
    while (!stopping_) {
        if (!listening) {
            try {
                listener_.ensureConnected();
                listener_.exec("LISTEN kestrova_changes");
                listening = true;
            } catch (const std::exception& e) {
                logLine(LogLevel::Warning, std::string("change log: ") + e.what());
                std::this_thread::sleep_for(std::chrono::milliseconds(pollIntervalMs));
                continue;
            }
        }
        PGconn* conn = listener_.handle();
        pollfd p{PQsocket(conn), POLLIN, 0};
        ::poll(&p, 1, pollIntervalMs);
        if (PQconsumeInput(conn) == 0 || PQstatus(conn) != CONNECTION_OK) {
            listening = false;
        }
        // A notification names the last row of a batch. Without one (the poll timed out), or
        // with one beyond what was applied, the log is read; this instance's own batches,
        // applied as they committed, are not.
        std::int64_t notified = -1; // the last row named, 0 when one named none
        while (PGnotify* note = PQnotifies(conn)) {
            const std::int64_t seq = std::strtoll(note->extra, nullptr, 10);
            notified = (notified == 0 || seq <= 0) ? 0 : std::max(notified, seq);
            PQfreemem(note);
        }
        if (notified > 0 && notified <= lastApplied_.load()) {
            continue;
        }
        try {
            catchUpTo(std::max<std::int64_t>(notified, 0));
        } catch (const std::exception& e) {
            logLine(LogLevel::Warning, std::string("change log: ") + e.what());
        }
    }
}

} // namespace kestrova::server
