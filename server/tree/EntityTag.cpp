/*
 * Derives quoted strong entity tags from a node's JSON text and checks an If-Match header against
 * one. The tag that entityTagOf builds is the `current` string that ifMatchAccepts compares each
 * listed entry with.
 */
#include "tree/EntityTag.h"

#include <openssl/sha.h>

namespace kestrova::server {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

std::string entityTagOf(std::string_view jsonText) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(jsonText.data()), jsonText.size(), digest);
    // 128 bits are plenty to tell versions of one node apart.
    static constexpr char hex[] = "0123456789abcdef";
    std::string tag = "\"";
    // Only the first 16 of SHA-256's 32 digest bytes are used, giving 32 lowercase hex digits, so
    // a tag with its quotes is 34 characters.
    for (std::size_t i = 0; i < 16; ++i) {
        tag += hex[digest[i] >> 4];
        tag += hex[digest[i] & 0xF];
    }
    tag += '"';
    return tag;
}

bool ifMatchAccepts(std::string_view header, const std::string& current, bool exists) {
    if (trimmed(header) == "*") {
        return exists;
    }
    while (!header.empty()) {
        const std::size_t comma = header.find(',');
        // Entries are compared byte for byte with their quotes, so W/"x" never equals "x". An
        // empty header matches nothing.
        const std::string_view tag = trimmed(header.substr(0, comma));
        if (tag == current) {
            return true;
        }
        if (comma == std::string_view::npos) {
            break;
        }
        header.remove_prefix(comma + 1);
    }
    return false;
}

} // namespace kestrova::server
