#pragma once

#include "tree/TreeView.h"

namespace kestrova::server {

// The tree in memory: a cache of what the database file holds, changed only after a commit.
class JsonTree : public TreeView {
public:
    Json valueAt(const Path& path) const override;
    void forEachChild(const Path& path, const ChildVisitor& visit) const override;
    // The node at `path`, or nullptr when nothing is stored there.
    const Json* find(const Path& path) const;
    // Sets a normalized value; null deletes and empty parents vanish.
    void set(const Path& path, const Json& value);

private:
    Json root_;
};

} // namespace kestrova::server
