#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::server {

// A place in the tree as its keys from the root; the root is the empty path.
using Path = std::vector<std::string>;

// A path holds at most 32 segments and 768 bytes, counted as the keys joined by "/".
inline constexpr std::size_t maxPathSegments = 32;
inline constexpr std::size_t maxPathBytes = 768;

// True for valid UTF-8 without overlong forms, surrogates or code points above U+10FFFF.
bool isValidUtf8(std::string_view text);

// A key is UTF-8, not empty, and holds none of . $ # [ ] / nor a control character.
bool isValidKey(std::string_view key);

// Splits "a/b/c" (already percent-decoded per segment by the caller) into keys; empty input is
// the root. Throws InvalidData for a bad key or a path over the limits.
Path parsePath(std::string_view slashJoined);

// Splits a percent-encoded URL path such as "a/b%20c" into decoded keys and validates them.
Path parseEncodedPath(std::string_view encoded);

std::string joinPath(const Path& path);

// Byte length of the path as joined by "/".
std::size_t pathBytes(const Path& path);

// "/a/b" for the relative path of `inner` below `outer`; "/" when they are equal.
std::string relativePathText(const Path& outer, const Path& inner);

bool isPrefixOf(const Path& prefix, const Path& path);

Path childPath(const Path& parent, std::string_view key);

// Decodes %XX escapes; returns false for a malformed escape.
bool percentDecode(std::string_view in, std::string& out);

} // namespace kestrova::server
