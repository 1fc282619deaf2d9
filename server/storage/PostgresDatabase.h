#pragma once

#include "storage/Database.h"

#include <deque>
#include <limits>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace kestrova::server {

class PostgresDatabase;

// A statement prepared on the server (PQprepare) and run with its parameters apart from the SQL
// text (PQexecPrepared). Prepared again after the connection was re-established.
class PostgresStatement : public Statement {
public:
    // A prepared statement's plan is made once and kept, which suits statements whose best plan
    // does not change as tables grow. A read of a range that may be empty or hold the whole
    // table is planned at each use instead, for the table and the parameters it then meets.
    enum class Planning { Once, EachUse };

    PostgresStatement(PostgresDatabase& db, std::string_view sql,
                      Planning planning = Planning::Once);
    ~PostgresStatement() override;
    PostgresStatement(const PostgresStatement&) = delete;
    PostgresStatement& operator=(const PostgresStatement&) = delete;

    PostgresStatement& bind(int index, std::string_view text) override;
    PostgresStatement& bind(int index, std::int64_t value) override;
    PostgresStatement& bindBlob(int index, const void* data, std::size_t size) override;
    bool step() override;
    void run() override;
    void reset() override;
    // In a write transaction: sends the query without waiting; its rows are there for step()
    // once the transaction committed.
    void send();
    // Whether the rows of send() arrived (only once its transaction committed).
    bool answered() const { return result_ != nullptr; }

    std::string columnText(int index) const override;
    std::int64_t columnInt(int index) const override;
    std::string columnBlob(int index) const override;

private:
    struct Parameter {
        std::string value;
        bool bound = false;
        bool binary = false;
    };
    friend class PostgresDatabase;
    enum class Wait { ForRows, ForNothing, ForCommit };
    Parameter& parameter(int index);
    void execute(Wait wait);

    PostgresDatabase& db_;
    std::string sql_;
    std::string name_;
    bool readOnly_ = false; // a SELECT
    Planning planning_;
    std::uint64_t preparedFor_ = 0; // the connection generation it was prepared on
    std::vector<Parameter> parameters_;
    pg_result* result_ = nullptr;
    int row_ = -1;
};

// One connection to a PostgreSQL database, used by one thread at a time. The address is a
// libpq URL such as postgresql://kestrova@db.example:5432/kestrova; the password comes from
// libpq's PGPASSFILE or PGPASSWORD, never from the command line.
class PostgresDatabase : public Database {
public:
    explicit PostgresDatabase(std::string url);
    ~PostgresDatabase() override;
    PostgresDatabase(const PostgresDatabase&) = delete;
    PostgresDatabase& operator=(const PostgresDatabase&) = delete;

    Engine engine() const override { return Engine::Postgres; }
    void exec(const char* sql) override;
    std::unique_ptr<Statement> prepare(std::string_view sql) override;
    // The write transaction runs in libpq's pipeline mode: statements whose answer nobody waits
    // for are sent at once, and their answers read together at the commit (or at the next
    // statement that returns rows), so a batch costs a few round trips rather than several per
    // job. Each answer is traced to the job that sent its statement. Jobs take no savepoint
    // (each would cost the server a subtransaction): a job refused after it changed something
    // is undone with its batch, which runs again without it, as after a failed statement.
    void beginWrite() override;
    void beginJob(std::size_t job) override;
    void endJob() override;
    void abandonJob() override;
    void commitWrite() override;
    void rollbackWrite() override;

    // Re-establishes a lost connection; throws when the server cannot be reached.
    void ensureConnected();
    pg_conn* handle() const { return conn_; }
    std::uint64_t generation() const { return generation_; }
    std::string nextStatementName();

    // Creates or brings up to date the tables of every store, once for all instances.
    void migrate();

    // Why `url` cannot be used as --store, or empty when it can: it must be a postgresql:// or
    // postgres:// URL that libpq understands, without a password in it.
    static std::string checkUrl(const std::string& url);

private:
    friend class PostgresStatement;
    static constexpr std::size_t noJob = std::numeric_limits<std::size_t>::max();
    // What a sent message will be answered with, in the order sent.
    struct Sent {
        enum class Kind { Prepare, Command, Sync } kind;
        std::size_t job;
        PostgresStatement* rowsFor; // keeps the rows of a query, else null
    };
    struct Failure {
        std::optional<std::size_t> job;
        std::string message;
    };

    void connect();
    // After a message was sent in pipeline mode; throws when sending failed.
    void sent(bool ok, Sent::Kind kind, PostgresStatement* rowsFor);
    // Reads the answer to everything sent, after asking the server to send what it holds.
    void awaitAnswers();
    void readAnswers();
    void sendSync();
    void throwIfFailed();
    void leavePipeline();
    void forget(const PostgresStatement* statement);

    std::string url_;
    pg_conn* conn_ = nullptr;
    std::uint64_t generation_ = 1;
    std::uint64_t nextStatement_ = 0;
    bool pipelining_ = false;
    std::size_t job_ = noJob;
    bool jobChanged_ = false; // the running job sent a statement other than a SELECT
    std::deque<Sent> sent_;
    std::optional<Failure> failure_; // the first failure since the last sync point
};

// A text[] literal of `items`, every element quoted: a list of values bound as one parameter.
std::string postgresTextArray(const std::vector<std::string>& items);

// The message of a failed PostgreSQL call without its detail lines, which may quote stored
// values.
std::string postgresError(pg_conn* conn, const pg_result* result);

} // namespace kestrova::server
