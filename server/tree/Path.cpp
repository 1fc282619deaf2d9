/*
 * Validates keys and converts between paths as key vectors and their slash-joined or
 * percent-encoded text. Both parsers validate each key as it is split and stop as soon as the
 * segment count passes 32, then finish with checkLimits for the byte limit. joinPath, pathBytes
 * and relativePathText produce the text forms used as map keys and event paths.
 */
#include "tree/Path.h"

#include "tree/TreeErrors.h"

#include <cstdint>

namespace kestrova::server {

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        // The lead byte's high bits give the sequence length and its low bits start the code
        // point: 110xxxxx takes one continuation byte, 1110xxxx two and 11110xxx three. A lone
        // continuation byte or 11111xxx is rejected.
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            // A sequence cut off by the end of the text fails.
            if (i + k >= n) {
                return false;
            }
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // A code point that fits a shorter form is overlong. C0 80 decodes to 0 with one extra
        // byte, which is below 0x80, so it is refused.
        const bool overlong =
            (extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
        if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

bool isValidKey(std::string_view key) {
    if (key.empty()) {
        return false;
    }
    for (const char ch : key) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || ch == '.' || ch == '$' || ch == '#' || ch == '[' ||
            ch == ']' || ch == '/') {
            return false;
        }
    }
    // The character checks run per byte and let bytes 0x80 and up pass; isValidUtf8 then checks
    // the multi-byte sequences.
    return isValidUtf8(key);
}

namespace {

void checkLimits(const Path& path) {
    if (path.size() > maxPathSegments) {
        throw InvalidData("Path has more than 32 segments");
    }
    if (pathBytes(path) > maxPathBytes) {
        throw InvalidData("Path is longer than 768 bytes");
    }
}

} // namespace

Path parsePath(std::string_view slashJoined) {
    Path path;
    if (slashJoined.empty()) {
        return path;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = slashJoined.find('/', start);
        const std::string_view key = slashJoined.substr(start, slash - start);
        // Empty segments are checked as keys too, so "a//b" and a trailing slash are refused.
        if (!isValidKey(key)) {
            throw InvalidData("Invalid key in path");
        }
        path.emplace_back(key);
        if (path.size() > maxPathSegments) {
            throw InvalidData("Path has more than 32 segments");
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    checkLimits(path);
    return path;
}

Path parseEncodedPath(std::string_view encoded) {
    Path path;
    // Leading, trailing and doubled slashes are tolerated as URL noise: "/a//b/" is "a/b".
    std::size_t start = 0;
    // Using <= lets the final segment after the last slash be read. Once slash equals the size,
    // start moves past it and the loop ends.
    while (start <= encoded.size()) {
        std::size_t slash = encoded.find('/', start);
        if (slash == std::string_view::npos) {
            slash = encoded.size();
        }
        const std::string_view raw = encoded.substr(start, slash - start);
        if (!raw.empty()) {
            std::string key;
            // Validation follows decoding, so an encoded %2F becomes "/" in the key and is
            // refused.
            if (!percentDecode(raw, key) || !isValidKey(key)) {
                throw InvalidData("Invalid key in path");
            }
            path.push_back(std::move(key));
            if (path.size() > maxPathSegments) {
                throw InvalidData("Path has more than 32 segments");
            }
        }
        start = slash + 1;
    }
    checkLimits(path);
    return path;
}

std::string joinPath(const Path& path) {
    std::string out;
    for (const auto& key : path) {
        if (!out.empty()) {
            out += '/';
        }
        out += key;
    }
    return out;
}

std::size_t pathBytes(const Path& path) {
    // Counts the joining slashes without building the string: ["ab", "c"] gives 1 + 2 + 1 = 4, the
    // length of "ab/c".
    std::size_t bytes = path.empty() ? 0 : path.size() - 1;
    for (const auto& key : path) {
        bytes += key.size();
    }
    return bytes;
}

std::string relativePathText(const Path& outer, const Path& inner) {
    std::string out;
    // Only inner's segments past outer's length are used, and the shared ones are not compared.
    // Outer [a] with inner [a,b,c] gives "/b/c".
    for (std::size_t i = outer.size(); i < inner.size(); ++i) {
        out += '/';
        out += inner[i];
    }
    return out.empty() ? "/" : out;
}

bool isPrefixOf(const Path& prefix, const Path& path) {
    if (prefix.size() > path.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (prefix[i] != path[i]) {
            return false;
        }
    }
    return true;
}

Path childPath(const Path& parent, std::string_view key) {
    Path child = parent;
    child.emplace_back(key);
    return child;
}

bool percentDecode(std::string_view in, std::string& out) {
    out.clear();
    out.reserve(in.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        // An escape needs two characters after the percent sign, so "%2" at the end fails.
        if (i + 2 >= in.size()) {
            return false;
        }
        const int hi = hex(in[i + 1]);
        const int lo = hex(in[i + 2]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        // Any decoded byte is kept, including a control character; parseEncodedPath then checks
        // the result with isValidKey.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

} // namespace kestrova::server
