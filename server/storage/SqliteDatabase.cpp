#include "storage/SqliteDatabase.h"

#include <sqlite3.h>

#include <stdexcept>

namespace kestrova::server {

namespace {
// The message comes from the connection, so this must be called before any later call on db
// replaces it.
[[noreturn]] void fail(sqlite3* db, const char* what) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}
} // namespace

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : db_(db) {
    // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and reused many times.
    // With a null tail pointer, only the first statement in sql is prepared.
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &stmt_, nullptr) != SQLITE_OK) {
        fail(db, "prepare");
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's buffer may be freed once bind
    // returns. Parameter indexes start at 1.
    if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        fail(db_, "bind");
    }
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) {
        fail(db_, "bind");
    }
    return *this;
}

SqliteStatement& SqliteStatement::bindBlob(int index, const void* data, std::size_t size) {
    if (sqlite3_bind_blob(stmt_, index, data, static_cast<int>(size), SQLITE_TRANSIENT) !=
        SQLITE_OK) {
        fail(db_, "bind");
    }
    return *this;
}

bool SqliteStatement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // The message is copied first because sqlite3_reset may replace the connection's error
    // message. The reset leaves the statement ready to run again.
    const std::string message = sqlite3_errmsg(db_);
    sqlite3_reset(stmt_);
    throw std::runtime_error("step: " + message);
}

// Rows are read and dropped. The reset then clears the bindings, so every run needs fresh bind
// calls.
void SqliteStatement::run() {
    while (step()) {
    }
    reset();
}

void SqliteStatement::reset() {
    sqlite3_reset(stmt_);
    // Clearing sets every parameter to NULL, so a parameter that is not bound again runs as NULL,
    // not as its earlier value.
    sqlite3_clear_bindings(stmt_);
}

std::string SqliteStatement::columnText(int index) const {
    // The text is fetched before its byte count, the order SQLite requires for the size to match
    // the converted text. A NULL column gives an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    const int size = sqlite3_column_bytes(stmt_, index);
    return text ? std::string(text, static_cast<std::size_t>(size)) : std::string();
}

std::int64_t SqliteStatement::columnInt(int index) const {
    return sqlite3_column_int64(stmt_, index);
}

std::string SqliteStatement::columnBlob(int index) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, index));
    const int size = sqlite3_column_bytes(stmt_, index);
    return data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

SqliteDatabase::SqliteDatabase(const std::string& file) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can fail and still set db_, so the message is read from it before
        // closing. A null db_ means SQLite could not allocate the handle.
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("cannot open database: " + message);
    }
    // WAL with a sync at every commit: a committed transaction survives a crash or power loss.
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    // Foreign key enforcement is a per-connection setting that is off by default, so it is
    // switched on at each open.
    exec("PRAGMA foreign_keys=ON");
}

SqliteDatabase::~SqliteDatabase() {
    // If statements are still unfinalized, sqlite3_close_v2 puts off the real close until the last
    // of them is finalized.
    sqlite3_close_v2(db_);
}

std::unique_ptr<Statement> SqliteDatabase::prepare(std::string_view sql) {
    return std::make_unique<SqliteStatement>(db_, sql);
}

void SqliteDatabase::exec(const char* sql) {
    char* error = nullptr;
    // sqlite3_exec runs each statement in sql in turn and stops at the first error. The error text
    // is allocated by SQLite and must be freed with sqlite3_free.
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error(std::string("sql: ") + message);
    }
}

} // namespace kestrova::server
