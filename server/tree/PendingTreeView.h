#pragma once

#include "tree/TreeView.h"

#include <map>
#include <vector>

namespace kestrova::server {

// The tree as it will be once the earlier writes of the same commit batch are applied. A batch
// may hold hundreds of thousands of pending places, so they are indexed by path: a look-up
// costs the writes at, above and below the place asked for, never the whole batch.
class PendingTreeView : public TreeView {
public:
    explicit PendingTreeView(const TreeView& base) : base_(base) {}
    Json valueAt(const Path& path) const override;
    void forEachChild(const Path& path, const ChildVisitor& visit) const override;
    void add(const Path& path, const Json& value);
    void clear();

private:
    struct PendingSet {
        Path path;
        Json value;
    };
    // The latest pending set at `path` or above it, or -1.
    long latestCovering(const Path& path) const;
    // The pending sets strictly below `path`, as indices into sets_.
    std::vector<std::size_t> pendingBelow(const Path& path) const;

    const TreeView& base_;
    std::vector<PendingSet> sets_;                           // in the order they were applied
    std::map<std::string, std::vector<std::size_t>> byPath_; // joined path → indices into sets_
};

} // namespace kestrova::server
