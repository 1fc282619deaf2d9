/*
 * Holds the whole tree as one Json value and answers reads by walking object keys from the root.
 * Writes go through setValueAt, so deletions prune emptied parents.
 */
#include "tree/JsonTree.h"

namespace kestrova::server {

const Json* JsonTree::find(const Path& path) const {
    const Json* node = &root_;
    for (const auto& key : path) {
        if (!node->is_object()) {
            return nullptr;
        }
        const auto it = node->find(key);
        if (it == node->end()) {
            return nullptr;
        }
        node = &*it;
    }
    // A stored null counts as absent, so the untouched root, which starts as null, also gives
    // nullptr.
    return node->is_null() ? nullptr : node;
}

Json JsonTree::valueAt(const Path& path) const {
    const Json* node = find(path);
    return node ? *node : Json();
}

void JsonTree::forEachChild(const Path& path, const ChildVisitor& visit) const {
    const Json* node = find(path);
    if (node && node->is_object()) {
        for (const auto& [key, child] : node->items()) {
            visit(key, child);
        }
    }
}

void JsonTree::set(const Path& path, const Json& value) {
    setValueAt(root_, path, 0, value);
}

} // namespace kestrova::server
