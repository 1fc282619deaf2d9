#pragma once

#include <QString>

// An sRGB colour as four 0-255 components. The core has no GUI types; views turn it into a
// colour of their own.
struct HexColor {
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 255;

    friend bool operator==(const HexColor&, const HexColor&) = default;
};

// "#E19F65" (RRGGBB), "#80E19F65" (AARRGGBB) or "#FFF" (RGB, each digit times 17). Characters
// that are neither letters nor digits are trimmed from both ends; the longest prefix of hex digits
// is the number. Any other length gives the almost transparent 1, 1, 0, alpha 1.
HexColor colorFromHex(const QString& text);
