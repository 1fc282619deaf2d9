#pragma once

#include "storage/Database.h"
#include "tree/JsonTree.h"
#include "tree/TreeWrite.h"

#include <memory>
#include <string>
#include <vector>

namespace kestrova::server {

// The tree in the database file: one row per leaf, keyed by its path joined with "/". A node's
// descendants are the rows in ["path/", "path0"), since keys never hold "/".
class TreeTable {
public:
    explicit TreeTable(Database& db);
    ~TreeTable();

    void loadInto(JsonTree& tree);
    // Replaces the node at the set's path; runs inside the commit queue's transaction.
    void write(const PathSet& set);

private:
    // Inserts each leaf of `value` under `path` (SQLite), or collects it for insertAll_.
    void collectLeaves(const Json& value, std::string& path);

    Database& db_;
    // SQLite
    std::unique_ptr<Statement> deleteExact_;
    std::unique_ptr<Statement> deleteRange_;
    std::unique_ptr<Statement> insert_;
    // PostgreSQL: the node, everything below it and the given ancestors in one statement, and
    // all leaves in one more
    std::unique_ptr<Statement> deleteAround_;
    std::unique_ptr<Statement> insertAll_;
    std::unique_ptr<Statement> deleteAll_;
    std::vector<std::string> leafPaths_;
    std::vector<std::string> leafValues_;
};

} // namespace kestrova::server
