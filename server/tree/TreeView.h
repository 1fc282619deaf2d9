#pragma once

#include "tree/JsonValue.h"

namespace kestrova::server {

// Read access to the tree as the rules see it.
class TreeView {
public:
    virtual ~TreeView() = default;
    // A copy of the value at `path`, or null. Callers ask only for small nodes (records).
    virtual Json valueAt(const Path& path) const = 0;
};

} // namespace kestrova::server
