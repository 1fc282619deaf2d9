#pragma once

#include "tree/JsonValue.h"

#include <optional>
#include <string>
#include <vector>

namespace kestrova::server {

// One replacement in the tree: `value` (normalized; null deletes) goes to `path`.
struct PathSet {
    Path path;
    Json value;
};

// A PATCH names at most this many places (a recipient removes this many taken messages at once).
inline constexpr std::size_t maxPatchKeys = 10000;

enum class WriteKind { Put, Patch, Post, Delete };

// A database request as the commit queue applies it. A PATCH carries one set per key of its
// body and `patchData`, the body as streams receive it; a POST gets its key when applied.
struct TreeWrite {
    WriteKind kind = WriteKind::Put;
    Path target;
    std::vector<PathSet> sets;
    Json patchData;
    // If-Match: applied only while the target's entity tag satisfies it. Judged when the write
    // is applied, so it stays with this instance (the change log does not carry it).
    std::optional<std::string> ifMatch{};
};

} // namespace kestrova::server
