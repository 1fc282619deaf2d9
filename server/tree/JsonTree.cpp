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
    return node->is_null() ? nullptr : node;
}

Json JsonTree::valueAt(const Path& path) const {
    const Json* node = find(path);
    return node ? *node : Json();
}

void JsonTree::set(const Path& path, const Json& value) {
    setValueAt(root_, path, 0, value);
}

Json PendingTreeView::valueAt(const Path& path) const {
    Json value = base_.valueAt(path);
    for (const auto& pending : pending_) {
        if (isPrefixOf(pending.path, path)) {
            value = subValue(pending.value, path, pending.path.size());
        } else if (isPrefixOf(path, pending.path)) {
            setValueAt(value, pending.path, path.size(), pending.value);
        }
    }
    return value;
}

} // namespace kestrova::server
