/*
 * Declares the SQLite versions of Statement and Database. A SqliteDatabase owns one connection and
 * creates SqliteStatements that hold its raw handle, not the database object. Copying is deleted
 * for both, because each frees its handle in its destructor.
 */
#pragma once

#include "storage/Database.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kestrova::server {

class SqliteStatement : public Statement {
public:
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement() override;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bind(int index, std::string_view text) override;
    SqliteStatement& bind(int index, std::int64_t value) override;
    SqliteStatement& bindBlob(int index, const void* data, std::size_t size) override;
    bool step() override;
    void run() override;
    void reset() override;

    std::string columnText(int index) const override;
    std::int64_t columnInt(int index) const override;
    std::string columnBlob(int index) const override;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// The database file in the data folder, in WAL mode with a sync at every commit.
class SqliteDatabase : public Database {
public:
    explicit SqliteDatabase(const std::string& file);
    ~SqliteDatabase() override;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    Engine engine() const override { return Engine::Sqlite; }
    void exec(const char* sql) override;
    std::unique_ptr<Statement> prepare(std::string_view sql) override;
    // BEGIN IMMEDIATE takes the write lock at once rather than at the first write. A busy database
    // therefore fails at the start of the transaction, not partway through it.
    void beginWrite() override { exec("BEGIN IMMEDIATE"); }
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

} // namespace kestrova::server
