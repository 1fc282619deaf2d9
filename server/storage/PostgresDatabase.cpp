#include "storage/PostgresDatabase.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace kestrova::server {

namespace {

// Every instance takes this lock to change the schema, so two starting at once do not collide.
constexpr const char* migrationLock = "SELECT pg_advisory_xact_lock(7348120001)";

// Each step brings the schema from its index to the next version. Paths and object names
// compare byte by byte (COLLATE "C"), so a node's descendants are the range ["path/", "path0")
// as in SQLite.
const char* const migrations[] = {
    R"SQL(
CREATE TABLE tree (path text COLLATE "C" PRIMARY KEY, value text NOT NULL);
CREATE TABLE accounts (uid text PRIMARY KEY, email_key text NOT NULL UNIQUE,
  email_sealed bytea NOT NULL, password_hash text NOT NULL, created_at bigint NOT NULL);
CREATE TABLE refresh_tokens (token_hash text PRIMARY KEY,
  uid text NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE, created_at bigint NOT NULL);
CREATE INDEX refresh_tokens_uid ON refresh_tokens(uid);
CREATE TABLE linked_identities (issuer text NOT NULL, subject text NOT NULL,
  uid text NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE, created_at bigint NOT NULL,
  PRIMARY KEY (issuer, subject));
CREATE INDEX linked_identities_uid ON linked_identities(uid);
CREATE TABLE objects (name text COLLATE "C" PRIMARY KEY, blob_id text NOT NULL,
  size bigint NOT NULL, content_type text NOT NULL, updated_ms bigint NOT NULL);
CREATE TABLE settings (name text PRIMARY KEY, value text NOT NULL);
CREATE TABLE change_log (seq bigserial PRIMARY KEY, kind text NOT NULL, path text NOT NULL,
  payload text NOT NULL, created_at timestamptz NOT NULL DEFAULT now());
CREATE INDEX change_log_created_at ON change_log(created_at);
-- A notification names only the sequence number and the path (a payload holds at most 8,000
-- bytes); the instances read the change itself from change_log.
CREATE FUNCTION kestrova_notify_change() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  PERFORM pg_notify('kestrova_changes', NEW.seq::text || ' ' || left(NEW.path, 1000));
  RETURN NULL;
END $$;
CREATE TRIGGER change_log_notify AFTER INSERT ON change_log
  FOR EACH ROW EXECUTE FUNCTION kestrova_notify_change();
)SQL",
    // A batch inserts its rows with one statement: one notification for all of them, with the
    // last sequence number, wakes the other instances once.
    R"SQL(
DROP TRIGGER change_log_notify ON change_log;
DROP FUNCTION kestrova_notify_change();
CREATE FUNCTION kestrova_notify_changes() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  PERFORM pg_notify('kestrova_changes', max(seq)::text) FROM new_rows HAVING count(*) > 0;
  RETURN NULL;
END $$;
CREATE TRIGGER change_log_notify AFTER INSERT ON change_log REFERENCING NEW TABLE AS new_rows
  FOR EACH STATEMENT EXECUTE FUNCTION kestrova_notify_changes();
)SQL",
};

// Answers the server owes before the writer stops sending to read them: far below what the
// server's socket buffer holds, so it never blocks on a writer that is blocked on it.
constexpr std::size_t maxUnanswered = 1000;

// A failure that lies with the statement (bad data, a constraint, the SQL itself) rather than
// with the connection, the server's resources or the transaction as a whole.
bool statementAtFault(const PGresult* result) {
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    if (!state) {
        return false;
    }
    const std::string_view errorClass(state, 2);
    return errorClass == "22" || errorClass == "23" || errorClass == "42" || errorClass == "P0";
}

// "?1" → "$1": the stores write their parameters as SQLite numbers them.
std::string postgresPlaceholders(std::string_view sql, int& count) {
    std::string out;
    out.reserve(sql.size());
    count = 0;
    char quote = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            quote = (c == quote) ? 0 : quote;
            out += c;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out += c;
            continue;
        }
        if (c == '?' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
            out += '$';
            int number = 0;
            while (i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
                number = number * 10 + (sql[i + 1] - '0');
                out += sql[++i];
            }
            count = std::max(count, number);
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace

std::string postgresTextArray(const std::vector<std::string>& items) {
    std::string out = "{";
    for (const auto& item : items) {
        if (out.size() > 1) {
            out += ',';
        }
        out += '"';
        for (const char c : item) {
            if (c == '"' || c == '\\') {
                out += '\\';
            }
            out += c;
        }
        out += '"';
    }
    out += '}';
    return out;
}

std::string postgresError(pg_conn* conn, const pg_result* result) {
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string message = primary ? primary : PQerrorMessage(conn);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
    }
    return "postgresql: " + message;
}

PostgresStatement::PostgresStatement(PostgresDatabase& db, std::string_view sql, Planning planning)
    : db_(db)
    , name_(db.nextStatementName())
    , planning_(planning) {
    int count = 0;
    sql_ = postgresPlaceholders(sql, count);
    readOnly_ = sql_.rfind("SELECT ", 0) == 0;
    parameters_.resize(static_cast<std::size_t>(count));
}

PostgresStatement::~PostgresStatement() {
    db_.forget(this);
    PQclear(result_);
}

PostgresStatement::Parameter& PostgresStatement::parameter(int index) {
    if (index < 1 || static_cast<std::size_t>(index) > parameters_.size()) {
        throw std::runtime_error("postgresql: no parameter " + std::to_string(index));
    }
    return parameters_[static_cast<std::size_t>(index - 1)];
}

PostgresStatement& PostgresStatement::bind(int index, std::string_view text) {
    auto& p = parameter(index);
    p.value.assign(text);
    p.bound = true;
    p.binary = false;
    return *this;
}

PostgresStatement& PostgresStatement::bind(int index, std::int64_t value) {
    return bind(index, std::to_string(value));
}

PostgresStatement& PostgresStatement::bindBlob(int index, const void* data, std::size_t size) {
    auto& p = parameter(index);
    p.value.assign(static_cast<const char*>(data), size);
    p.bound = true;
    p.binary = true;
    return *this;
}

void PostgresStatement::execute(Wait wait) {
    PGconn* conn = db_.handle();
    const bool pipelined = db_.pipelining_;
    const int count = static_cast<int>(parameters_.size());
    if (planning_ == Planning::Once && preparedFor_ != db_.generation()) {
        if (pipelined) {
            db_.sent(PQsendPrepare(conn, name_.c_str(), sql_.c_str(), count, nullptr) == 1,
                     PostgresDatabase::Sent::Kind::Prepare, this);
        } else {
            PGresult* prepared = PQprepare(conn, name_.c_str(), sql_.c_str(), count, nullptr);
            const bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
            const std::string error = ok ? std::string() : postgresError(conn, prepared);
            PQclear(prepared);
            if (!ok) {
                throw std::runtime_error(error);
            }
        }
        preparedFor_ = db_.generation();
    }
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const auto& p : parameters_) {
        values.push_back(p.bound ? p.value.data() : nullptr);
        lengths.push_back(static_cast<int>(p.value.size()));
        formats.push_back(p.binary ? 1 : 0);
    }
    PQclear(result_);
    result_ = nullptr;
    row_ = -1;
    if (pipelined) {
        // libpq copies the parameters into its buffer: they may change once this returns.
        const bool ok = (planning_ == Planning::Once
                             ? PQsendQueryPrepared(conn, name_.c_str(), count, values.data(),
                                                   lengths.data(), formats.data(), 0)
                             : PQsendQueryParams(conn, sql_.c_str(), count, nullptr, values.data(),
                                                 lengths.data(), formats.data(), 0)) == 1;
        db_.sent(ok, PostgresDatabase::Sent::Kind::Command,
                 wait == Wait::ForNothing ? nullptr : this);
        if (wait == Wait::ForRows) {
            db_.awaitAnswers();
            if (!result_) {
                throw std::runtime_error("postgresql: a query was answered without rows");
            }
        }
        return;
    }
    result_ = planning_ == Planning::Once
                  ? PQexecPrepared(conn, name_.c_str(), count, values.data(), lengths.data(),
                                   formats.data(), 0)
                  : PQexecParams(conn, sql_.c_str(), count, nullptr, values.data(), lengths.data(),
                                 formats.data(), 0);
    const auto status = PQresultStatus(result_);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const std::string error = postgresError(conn, result_);
        reset();
        throw std::runtime_error(error);
    }
}

bool PostgresStatement::step() {
    if (!result_) {
        execute(Wait::ForRows);
    }
    ++row_;
    return row_ < PQntuples(result_);
}

void PostgresStatement::run() {
    execute(Wait::ForNothing);
    reset();
}

void PostgresStatement::send() {
    execute(Wait::ForCommit);
    for (auto& p : parameters_) {
        p = Parameter{};
    }
}

void PostgresStatement::reset() {
    PQclear(result_);
    result_ = nullptr;
    row_ = -1;
    for (auto& p : parameters_) {
        p.value.clear();
        p.bound = false;
        p.binary = false;
    }
}

std::string PostgresStatement::columnText(int index) const {
    const char* value = PQgetvalue(result_, row_, index);
    return std::string(value, static_cast<std::size_t>(PQgetlength(result_, row_, index)));
}

std::int64_t PostgresStatement::columnInt(int index) const {
    return std::strtoll(PQgetvalue(result_, row_, index), nullptr, 10);
}

std::string PostgresStatement::columnBlob(int index) const {
    std::size_t size = 0;
    unsigned char* bytes = PQunescapeBytea(
        reinterpret_cast<const unsigned char*>(PQgetvalue(result_, row_, index)), &size);
    if (!bytes) {
        throw std::runtime_error("postgresql: cannot decode a bytea value");
    }
    std::string out(reinterpret_cast<const char*>(bytes), size);
    PQfreemem(bytes);
    return out;
}

PostgresDatabase::PostgresDatabase(std::string url) : url_(std::move(url)) {
    connect();
}

PostgresDatabase::~PostgresDatabase() {
    PQfinish(conn_);
}

void PostgresDatabase::connect() {
    conn_ = PQconnectdb(url_.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) {
        const std::string error = postgresError(conn_, nullptr);
        PQfinish(conn_);
        conn_ = nullptr;
        throw std::runtime_error("cannot connect to the database: " + error);
    }
    // A prepared statement is planned once, for any parameters. Left to itself the server plans
    // some again at every run (a tree write's deletion, whose custom plan looks a little
    // cheaper), which costs more than running them. Statements that need a plan for the table
    // as it is now are planned at each use (Planning::EachUse).
    exec("SET plan_cache_mode = force_generic_plan");
}

void PostgresDatabase::ensureConnected() {
    if (conn_ && PQstatus(conn_) == CONNECTION_OK) {
        return;
    }
    PQfinish(conn_);
    conn_ = nullptr;
    connect();
    ++generation_; // statements prepared on the old connection are gone
}

void PostgresDatabase::exec(const char* sql) {
    if (pipelining_) {
        sent(PQsendQueryParams(conn_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1,
             Sent::Kind::Command, nullptr);
        return;
    }
    PGresult* result = PQexec(conn_, sql);
    const auto status = PQresultStatus(result);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    const std::string error = ok ? std::string() : postgresError(conn_, result);
    PQclear(result);
    if (!ok) {
        throw std::runtime_error(error);
    }
}

std::unique_ptr<Statement> PostgresDatabase::prepare(std::string_view sql) {
    return std::make_unique<PostgresStatement>(*this, sql);
}

void PostgresDatabase::beginWrite() {
    ensureConnected();
    if (PQenterPipelineMode(conn_) != 1) {
        throw std::runtime_error(postgresError(conn_, nullptr));
    }
    pipelining_ = true;
    job_ = noJob;
    sent_.clear();
    failure_.reset();
    exec("BEGIN");
}

void PostgresDatabase::beginJob(std::size_t job) {
    job_ = job;
    jobChanged_ = false;
}

void PostgresDatabase::endJob() {
    job_ = noJob;
    // The server runs this job's statements while the next job is prepared.
    if (PQflush(conn_) != 0) {
        throw StatementFailed(std::nullopt, postgresError(conn_, nullptr));
    }
}

void PostgresDatabase::abandonJob() {
    throwIfFailed(); // the transaction failed: it is rolled back as a whole
    if (jobChanged_) {
        throw StatementFailed(job_, "postgresql: a refused write is undone with its batch");
    }
    job_ = noJob; // it only read: nothing to undo
}

void PostgresDatabase::commitWrite() {
    exec("COMMIT");
    sendSync();
    readAnswers();
    leavePipeline();
    throwIfFailed();
}

void PostgresDatabase::rollbackWrite() {
    if (pipelining_) {
        try {
            sendSync();
            readAnswers();
        } catch (const std::exception&) {
            // the connection is gone; leaving the pipeline below drops it
        }
        leavePipeline();
    }
    failure_.reset();
    sent_.clear();
    job_ = noJob;
    if (conn_ && PQstatus(conn_) == CONNECTION_OK) {
        exec("ROLLBACK"); // a warning only when the failed commit already ended the transaction
    }
}

void PostgresDatabase::sent(bool ok, Sent::Kind kind, PostgresStatement* rowsFor) {
    if (!ok) {
        throw StatementFailed(std::nullopt, postgresError(conn_, nullptr));
    }
    sent_.push_back(Sent{kind, job_, rowsFor});
    if (kind == Sent::Kind::Command && !(rowsFor && rowsFor->readOnly_)) {
        jobChanged_ = true;
    }
    if (sent_.size() >= maxUnanswered) {
        awaitAnswers();
    }
}

void PostgresDatabase::sendSync() {
    if (PQpipelineSync(conn_) != 1) {
        throw StatementFailed(std::nullopt, postgresError(conn_, nullptr));
    }
    sent_.push_back(Sent{Sent::Kind::Sync, noJob, nullptr});
}

void PostgresDatabase::awaitAnswers() {
    // Without a sync point or a flush request the server keeps its answers in its buffer.
    if (PQsendFlushRequest(conn_) != 1 || PQflush(conn_) != 0) {
        throw StatementFailed(std::nullopt, postgresError(conn_, nullptr));
    }
    readAnswers();
    throwIfFailed();
}

void PostgresDatabase::readAnswers() {
    while (!sent_.empty()) {
        const Sent sent = sent_.front();
        sent_.pop_front();
        PGresult* result = PQgetResult(conn_);
        if (!result) {
            // The connection ended: nothing sent after this is answered.
            if (!failure_) {
                failure_ = Failure{std::nullopt, postgresError(conn_, nullptr)};
            }
            sent_.clear();
            return;
        }
        if (sent.kind == Sent::Kind::Sync) {
            PQclear(result); // a sync point's answer is not followed by a null
            continue;
        }
        const auto status = PQresultStatus(result);
        const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        // After a failure the server skips to the sync point: libpq answers the rest with
        // PGRES_PIPELINE_ABORTED, and the first failure is the one to report.
        if (!ok && status != PGRES_PIPELINE_ABORTED && !failure_) {
            const bool jobAtFault =
                sent.job != noJob && PQstatus(conn_) == CONNECTION_OK && statementAtFault(result);
            failure_ = Failure{jobAtFault ? std::optional<std::size_t>(sent.job) : std::nullopt,
                               postgresError(conn_, result)};
        }
        if (sent.kind == Sent::Kind::Prepare && !ok && sent.rowsFor) {
            sent.rowsFor->preparedFor_ = 0; // prepared again at its next use
        }
        if (sent.kind == Sent::Kind::Command && ok && sent.rowsFor) {
            PQclear(sent.rowsFor->result_);
            sent.rowsFor->result_ = result;
            sent.rowsFor->row_ = -1;
        } else {
            PQclear(result);
        }
        while (PGresult* end = PQgetResult(conn_)) { // the null that ends a statement's answer
            PQclear(end);
        }
    }
}

void PostgresDatabase::throwIfFailed() {
    if (failure_) {
        throw StatementFailed(failure_->job, failure_->message);
    }
}

void PostgresDatabase::leavePipeline() {
    pipelining_ = false;
    if (conn_ && PQexitPipelineMode(conn_) != 1) {
        // Answers are still owed on a broken connection: start afresh at the next write.
        PQfinish(conn_);
        conn_ = nullptr;
    }
}

void PostgresDatabase::forget(const PostgresStatement* statement) {
    for (auto& sent : sent_) {
        if (sent.rowsFor == statement) {
            sent.rowsFor = nullptr;
        }
    }
}

std::string PostgresDatabase::nextStatementName() {
    return "kestrova_" + std::to_string(++nextStatement_);
}

void PostgresDatabase::migrate() {
    // Keys and values are UTF-8 text; another encoding would refuse or alter some of them.
    const char* encoding = PQparameterStatus(conn_, "server_encoding");
    if (!encoding || std::string_view(encoding) != "UTF8") {
        throw std::runtime_error("the database must use the UTF8 encoding");
    }
    exec("BEGIN");
    try {
        exec(migrationLock);
        exec("CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)");
        auto select = prepare("SELECT version FROM schema_version");
        std::int64_t version = select->step() ? select->columnInt(0) : -1;
        select->reset();
        if (version < 0) {
            exec("INSERT INTO schema_version (version) VALUES (0)");
            version = 0;
        }
        const auto known = static_cast<std::int64_t>(std::size(migrations));
        if (version > known) {
            throw std::runtime_error("the database was made by a newer kestrova-server");
        }
        for (; version < known; ++version) {
            exec(migrations[version]);
            prepare("UPDATE schema_version SET version = ?1")->bind(1, version + 1).run();
        }
        exec("COMMIT");
    } catch (...) {
        try {
            exec("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
}

std::string PostgresDatabase::checkUrl(const std::string& url) {
    if (url.rfind("postgresql://", 0) != 0 && url.rfind("postgres://", 0) != 0) {
        return "--store needs a postgresql://USER@HOST:PORT/DBNAME address";
    }
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
    if (!options) {
        std::string message = error ? error : "cannot parse the address";
        PQfreemem(error);
        return "--store: " + message;
    }
    bool hasPassword = false;
    for (auto* o = options; o->keyword; ++o) {
        if (std::string_view(o->keyword) == "password" && o->val && *o->val) {
            hasPassword = true;
        }
    }
    PQconninfoFree(options);
    if (hasPassword) {
        // A password on the command line is readable by every user of the machine (ps).
        return "--store must not hold a password: give it in PGPASSFILE or PGPASSWORD";
    }
    return {};
}

} // namespace kestrova::server
