#pragma once

#include <QString>

#include <optional>

// The 12-character UPC-A form of an 8-character UPC-E code, or an empty text when the code cannot
// be expanded. The number system and check characters are copied, never verified.
QString expandUpcE(const QString& code);

// The next, longer standard form under which a code is tried again: "0" + a 12-character code
// (its EAN-13 form), the UPC-A expansion of an 8-character code; nothing for any other code.
std::optional<QString> nextBarcodeForm(const QString& code);
