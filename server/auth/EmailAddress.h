#pragma once

#include <string>
#include <string_view>

namespace kestrova::server {

// What the server knows about e-mail addresses. An address is kept as it was typed (for
// display); two addresses are the same account when their comparison forms are equal.

// The address in NFKC, then with full case folding: "\u212Aevin@Ex.com" (with a Kelvin sign) and
// "kevin@ex.com" compare equal, and so do "STRASSE@x" and "straße@x". Empty for text that is not
// UTF-8.
std::string emailComparisonForm(std::string_view address);

// True when every character of the address can be seen: no control, format, private-use,
// unassigned or default-ignorable character (zero-width spaces, direction marks, variation
// selectors) and no white space of any kind.
bool hasOnlyVisibleCharacters(std::string_view address);

// The key of the user bucket an address is indexed under: its first two characters in lower
// case (full mapping), or "other" when one of them is ".", "#", "$", "[" or "]" or the address
// has fewer than three characters. Characters are Unicode code points.
std::string userBucketKey(std::string_view address);

// True when the text is empty or nothing but white space.
bool isBlank(std::string_view text);

} // namespace kestrova::server
