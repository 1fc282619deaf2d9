#pragma once

#include <QString>

// Removes trailing blanks (" " only; tabs and other white space stay). A final line feed is
// removed too and trimming goes on; a final carriage return + line feed is one character and
// ends the trimming.
QString trimTrailingBlanks(const QString& text);
