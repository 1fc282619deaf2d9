#pragma once

#include <string>
#include <string_view>

namespace kestrova::server {

// The strong entity tag of a node: a hash of its value's JSON text as the tree serves it (keys
// sorted, so equal values give equal text), quoted as HTTP writes it. A missing node's value is
// "null".
std::string entityTagOf(std::string_view jsonText);

// Whether an If-Match header accepts a node whose current tag is `current`: "*" matches any node
// that exists; otherwise one of the listed tags must equal it (strong comparison: weak tags
// never match).
bool ifMatchAccepts(std::string_view header, const std::string& current, bool exists);

} // namespace kestrova::server
