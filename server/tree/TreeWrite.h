#pragma once

#include "tree/JsonValue.h"

#include <vector>

namespace kestrova::server {

// One replacement in the tree: `value` (normalized; null deletes) goes to `path`.
struct PathSet {
    Path path;
    Json value;
};

// A PATCH names at most this many places.
inline constexpr std::size_t maxPatchKeys = 1000;

enum class WriteKind { Put, Patch, Post, Delete };

// A database request as the commit queue applies it. A PATCH carries one set per key of its
// body and `patchData`, the body as streams receive it; a POST gets its key when applied.
struct TreeWrite {
    WriteKind kind = WriteKind::Put;
    Path target;
    std::vector<PathSet> sets;
    Json patchData;
};

} // namespace kestrova::server
