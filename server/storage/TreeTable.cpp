#include "storage/TreeTable.h"

namespace kestrova::server {

TreeTable::TreeTable(Database& db) : db_(db) {
    if (db_.engine() == Database::Engine::Sqlite) {
        db_.exec("CREATE TABLE IF NOT EXISTS tree (path TEXT PRIMARY KEY, value TEXT NOT NULL) "
                 "WITHOUT ROWID");
    }
    if (db_.engine() == Database::Engine::Sqlite) {
        // In-process: plain statements, each a direct index search, are cheapest.
        deleteExact_ = db_.prepare("DELETE FROM tree WHERE path = ?1");
        deleteRange_ = db_.prepare("DELETE FROM tree WHERE path >= ?1 AND path < ?2");
    } else {
        // A database server costs a round trip per statement: one for the node and what is
        // below it, one for all its ancestors.
        deleteNode_ = db_.prepare("DELETE FROM tree WHERE path = ?1 OR (path >= ?2 AND path < ?3)");
        std::string ancestors = "DELETE FROM tree WHERE path IN (";
        for (std::size_t i = 1; i <= maxPathSegments; ++i) {
            ancestors += (i > 1 ? ", ?" : "?") + std::to_string(i);
        }
        deleteAncestors_ = db_.prepare(ancestors + ")"); // unbound places are NULL: no match
    }
    deleteAll_ = db_.prepare("DELETE FROM tree");
    insert_ = db_.prepare("INSERT INTO tree (path, value) VALUES (?1, ?2)");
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
    if (set.path.empty()) {
        deleteAll_->run();
    } else {
        if (deleteNode_) {
            deleteNode_->bind(1, key).bind(2, key + "/").bind(3, key + "0").run();
        } else {
            deleteExact_->bind(1, key).run();
            deleteRange_->bind(1, key + "/").bind(2, key + "0").run();
        }
        // A scalar stored at an ancestor gives way to the new object around this node. A
        // deletion below a scalar finds nothing to delete and leaves the scalar alone, as the
        // tree in memory does.
        if (!set.value.is_null()) {
            std::string ancestor;
            for (std::size_t i = 0; i < set.path.size(); ++i) {
                if (i > 1) {
                    ancestor += '/';
                }
                if (i > 0) {
                    ancestor += set.path[i - 1];
                }
                // the root, then each ancestor below it
                if (deleteAncestors_) {
                    deleteAncestors_->bind(static_cast<int>(i) + 1, ancestor);
                } else {
                    deleteExact_->bind(1, ancestor).run();
                }
            }
            if (deleteAncestors_) {
                deleteAncestors_->run();
            }
        }
    }
    if (!set.value.is_null()) {
        insertLeaves(set.value, key);
    }
}

void TreeTable::insertLeaves(const Json& value, std::string& path) {
    if (value.is_object()) {
        for (const auto& [key, child] : value.items()) {
            const std::size_t mark = path.size();
            if (!path.empty()) {
                path += '/';
            }
            path += key;
            insertLeaves(child, path);
            path.resize(mark);
        }
        return;
    }
    insert_->bind(1, path).bind(2, value.dump()).run();
}

} // namespace kestrova::server
