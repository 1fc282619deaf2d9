#include "storage/TreeTable.h"

#include "storage/PostgresDatabase.h"

namespace kestrova::server {

TreeTable::TreeTable(Database& db) : db_(db) {
    if (db_.engine() == Database::Engine::Sqlite) {
        db_.exec("CREATE TABLE IF NOT EXISTS tree (path TEXT PRIMARY KEY, value TEXT NOT NULL) "
                 "WITHOUT ROWID");
        // In-process: plain statements, each a direct index search, are cheapest.
        deleteExact_ = db_.prepare("DELETE FROM tree WHERE path = ?1");
        deleteRange_ = db_.prepare("DELETE FROM tree WHERE path >= ?1 AND path < ?2");
        insert_ = db_.prepare("INSERT INTO tree (path, value) VALUES (?1, ?2)");
    } else {
        // Each statement costs the database server a parse of its message, an executor and a
        // result: a write is one deletion and one insertion, whatever its size.
        deleteAround_ = db_.prepare("DELETE FROM tree WHERE path = ?1 OR (path >= ?2 AND path < "
                                    "?3) OR path = ANY(?4::text[])");
        insertAll_ = db_.prepare(
            "INSERT INTO tree (path, value) SELECT * FROM unnest(?1::text[], ?2::text[])");
    }
    deleteAll_ = db_.prepare("DELETE FROM tree");
}

TreeTable::~TreeTable() = default;

void TreeTable::loadInto(JsonTree& tree) {
    const auto select = db_.prepare("SELECT path, value FROM tree");
    while (select->step()) {
        const std::string joined = select->columnText(0);
        Path path;
        std::size_t start = 0;
        while (!joined.empty()) {
            const std::size_t slash = joined.find('/', start);
            path.push_back(joined.substr(start, slash - start));
            if (slash == std::string::npos) {
                break;
            }
            start = slash + 1;
        }
        tree.set(path, Json::parse(select->columnText(1)));
    }
}

void TreeTable::write(const PathSet& set) {
    std::string key = joinPath(set.path);
    // A scalar stored at an ancestor gives way to the new object around this node. A deletion
    // below a scalar finds nothing to delete and leaves the scalar alone, as the tree in memory
    // does.
    std::vector<std::string> ancestors;
    if (!set.value.is_null()) {
        std::string ancestor;
        for (std::size_t i = 0; i < set.path.size(); ++i) {
            if (i > 1) {
                ancestor += '/';
            }
            if (i > 0) {
                ancestor += set.path[i - 1];
            }
            ancestors.push_back(ancestor); // the root, then each ancestor below it
        }
    }
    if (set.path.empty()) {
        deleteAll_->run();
    } else if (deleteAround_) {
        deleteAround_->bind(1, key)
            .bind(2, key + "/")
            .bind(3, key + "0")
            .bind(4, postgresTextArray(ancestors))
            .run();
    } else {
        deleteExact_->bind(1, key).run();
        deleteRange_->bind(1, key + "/").bind(2, key + "0").run();
        for (const auto& ancestor : ancestors) {
            deleteExact_->bind(1, ancestor).run();
        }
    }
    if (set.value.is_null()) {
        return;
    }
    leafPaths_.clear();
    leafValues_.clear();
    collectLeaves(set.value, key);
    if (insertAll_) {
        insertAll_->bind(1, postgresTextArray(leafPaths_))
            .bind(2, postgresTextArray(leafValues_))
            .run();
    }
}

void TreeTable::collectLeaves(const Json& value, std::string& path) {
    if (value.is_object()) {
        for (const auto& [key, child] : value.items()) {
            const std::size_t mark = path.size();
            if (!path.empty()) {
                path += '/';
            }
            path += key;
            collectLeaves(child, path);
            path.resize(mark);
        }
        return;
    }
    if (insert_) {
        insert_->bind(1, path).bind(2, value.dump()).run();
        return;
    }
    leafPaths_.push_back(path);
    leafValues_.push_back(value.dump());
}

} // namespace kestrova::server
