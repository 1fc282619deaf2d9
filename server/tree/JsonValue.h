#pragma once

#include "tree/Path.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace kestrova::server {

using Json = nlohmann::json;

// A string value holds at most 10 MB.
inline constexpr std::size_t maxStringBytes = 10 * 1024 * 1024;

// One write holds at most this many values (objects, arrays and scalars, at any depth), so no
// single request keeps the commit queue busy for long.
inline constexpr std::size_t maxValueNodes = 100000;

// Parses a request body as JSON. Nesting deeper than any valid path allows, and more values than
// `maxValueNodes`, are refused before the body is turned into a tree, so a hostile body can
// neither exhaust the stack nor the memory. Throws InvalidData.
Json parseJsonBody(std::string_view body);

// Brings a value written at `at` into the tree's form: arrays become objects keyed "0", "1", …,
// nulls and empty objects vanish, keys are validated, and every node's path keeps within the
// path limits. Returns null when nothing remains. Throws InvalidData or DataTooLarge.
Json normalizeValue(Json value, const Path& at);

// The value below `value` at `rel` (from index `from`), or null.
Json subValue(const Json& value, const Path& rel, std::size_t from = 0);

// Sets `newValue` (already normalized) at `rel` below `root`; null deletes, and objects left
// empty by a deletion vanish up to `root`, which becomes null when it empties.
void setValueAt(Json& root, const Path& rel, std::size_t from, const Json& newValue);

// About the length of the value as JSON text, counted without writing it.
std::size_t jsonTextSize(const Json& value);

// One SSE chunk "event: <name>\ndata: {"path":...,"data":...}\n\n" with pre-serialized data.
std::string eventChunk(std::string_view event, std::string_view relPath,
                       std::string_view dumpedData);

} // namespace kestrova::server
