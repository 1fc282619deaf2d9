#pragma once

#include "storage/Database.h"
#include "tree/JsonTree.h"
#include "tree/TreeWrite.h"

#include <memory>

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
    void insertLeaves(const Json& value, std::string& path);

    Database& db_;
    // SQLite
    std::unique_ptr<Statement> deleteExact_;
    std::unique_ptr<Statement> deleteRange_;
    // PostgreSQL
    std::unique_ptr<Statement> deleteNode_;      // the node and everything below it
    std::unique_ptr<Statement> deleteAncestors_; // the root and each ancestor (at most 32)
    std::unique_ptr<Statement> deleteAll_;
    std::unique_ptr<Statement> insert_;
};

} // namespace kestrova::server
