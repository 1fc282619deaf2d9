#include "tree/PendingTreeView.h"

#include <algorithm>
#include <set>

namespace kestrova::server {

void PendingTreeView::add(const Path& path, const Json& value) {
    byPath_[joinPath(path)].push_back(sets_.size());
    sets_.push_back({path, value});
}

void PendingTreeView::clear() {
    sets_.clear();
    byPath_.clear();
}

long PendingTreeView::latestCovering(const Path& path) const {
    long latest = -1;
    std::string key;
    for (std::size_t depth = 0; depth <= path.size(); ++depth) {
        if (depth > 0) {
            if (depth > 1) {
                key += '/';
            }
            key += path[depth - 1];
        }
        const auto it = byPath_.find(key);
        if (it != byPath_.end()) {
            latest = std::max(latest, static_cast<long>(it->second.back()));
        }
    }
    return latest;
}

std::vector<std::size_t> PendingTreeView::pendingBelow(const Path& path) const {
    // Keys never hold "/", so the places below "a" are exactly the keys in ["a/", "a0").
    const std::string key = joinPath(path);
    auto it = path.empty() ? byPath_.begin() : byPath_.lower_bound(key + "/");
    const auto end = path.empty() ? byPath_.end() : byPath_.lower_bound(key + "0");
    std::vector<std::size_t> below;
    for (; it != end; ++it) {
        if (it->first != key) {
            below.insert(below.end(), it->second.begin(), it->second.end());
        }
    }
    return below;
}

void PendingTreeView::forEachChild(const Path& path, const ChildVisitor& visit) const {
    if (sets_.empty()) {
        base_.forEachChild(path, visit);
        return;
    }
    if (latestCovering(path) >= 0) {
        // The node itself was replaced in this batch: it is small enough to copy.
        const Json value = valueAt(path);
        if (value.is_object()) {
            for (const auto& [key, child] : value.items()) {
                visit(key, child);
            }
        }
        return;
    }
    // Children that pending sets reach are answered by the pending view, the others by the
    // base tree.
    std::set<std::string> touched;
    for (const std::size_t index : pendingBelow(path)) {
        touched.insert(sets_[index].path[path.size()]);
    }
    base_.forEachChild(path, [&](const std::string& key, const Json& child) {
        if (touched.count(key) == 0) {
            visit(key, child);
        }
    });
    for (const std::string& key : touched) {
        const Json child = valueAt(childPath(path, key));
        if (!child.is_null()) {
            visit(key, child);
        }
    }
}

Json PendingTreeView::valueAt(const Path& path) const {
    if (sets_.empty()) {
        return base_.valueAt(path);
    }
    const long covering = latestCovering(path);
    Json value = covering >= 0 ? subValue(sets_[static_cast<std::size_t>(covering)].value, path,
                                          sets_[static_cast<std::size_t>(covering)].path.size())
                               : base_.valueAt(path);
    // Sets strictly below the place that came after the covering one, in their order.
    std::vector<std::size_t> below;
    for (const std::size_t index : pendingBelow(path)) {
        if (static_cast<long>(index) > covering) {
            below.push_back(index);
        }
    }
    std::sort(below.begin(), below.end());
    for (const std::size_t index : below) {
        setValueAt(value, sets_[index].path, path.size(), sets_[index].value);
    }
    return value;
}

} // namespace kestrova::server
