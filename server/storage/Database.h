#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrova::server {

// A prepared statement. Values are always bound as parameters, never spliced into SQL text.
// Parameters are written ?1, ?2, … in the SQL of both engines.
class Statement {
public:
    virtual ~Statement() = default;

    virtual Statement& bind(int index, std::string_view text) = 0;
    virtual Statement& bind(int index, std::int64_t value) = 0;
    virtual Statement& bindBlob(int index, const void* data, std::size_t size) = 0;
    // Steps once; true while a row is available.
    virtual bool step() = 0;
    // Runs to completion and resets for the next use.
    virtual void run() = 0;
    virtual void reset() = 0;

    virtual std::string columnText(int index) const = 0;
    virtual std::int64_t columnInt(int index) const = 0;
    virtual std::string columnBlob(int index) const = 0;
};

// A statement of the commit queue's transaction failed after it was sent without waiting for its
// answer (PostgreSQL's pipeline): `job` is the index, in the batch, of the job that sent it;
// empty when the connection or the transaction as a whole failed. Nothing of the batch commits.
class StatementFailed : public std::runtime_error {
public:
    StatementFailed(std::optional<std::size_t> failedJob, const std::string& message)
        : std::runtime_error(message)
        , job(failedJob) {}
    std::optional<std::size_t> job;
};

// The store of the tree, the accounts, the refresh tokens and the photos' metadata: SQLite in
// the data folder (one instance), or PostgreSQL (several instances sharing one database). The
// stores above write SQL that both engines understand and ask `engine()` only for the schema.
class Database {
public:
    enum class Engine { Sqlite, Postgres };

    virtual ~Database() = default;
    virtual Engine engine() const = 0;
    // Statements without parameters: schema and transaction control.
    virtual void exec(const char* sql) = 0;
    virtual std::unique_ptr<Statement> prepare(std::string_view sql) = 0;
    // The commit queue's write transaction. Each job runs between beginJob and endJob, or
    // abandonJob when it was refused, which undoes its statements and nothing else, or throws
    // StatementFailed naming the job when they can only be undone with the whole transaction.
    // An engine may send the statements of a transaction without waiting for each answer: a
    // failure then shows as StatementFailed at a later statement that returns rows or at
    // commitWrite.
    virtual void beginWrite() = 0;
    virtual void beginJob(std::size_t /*job*/) { exec("SAVEPOINT job"); }
    virtual void endJob() { exec("RELEASE job"); }
    virtual void abandonJob() {
        exec("ROLLBACK TO job");
        exec("RELEASE job");
    }
    virtual void commitWrite() { exec("COMMIT"); }
    virtual void rollbackWrite() { exec("ROLLBACK"); }
};

} // namespace kestrova::server
