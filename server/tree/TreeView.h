#pragma once

#include "tree/JsonValue.h"

#include <functional>

namespace kestrova::server {

// Read access to the tree as the rules see it.
class TreeView {
public:
    virtual ~TreeView() = default;
    // A copy of the value at `path`, or null. Callers ask only for small nodes (records).
    virtual Json valueAt(const Path& path) const = 0;
    // Visits each child of the node at `path` without copying the node (large nodes such as a
    // message queue).
    using ChildVisitor = std::function<void(const std::string& key, const Json& child)>;
    virtual void forEachChild(const Path& path, const ChildVisitor& visit) const = 0;
};

} // namespace kestrova::server
