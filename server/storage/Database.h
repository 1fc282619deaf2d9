#pragma once

#include <cstdint>
#include <memory>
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
    // Starts the commit queue's write transaction.
    virtual void beginWrite() = 0;
};

} // namespace kestrova::server
