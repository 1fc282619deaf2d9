#pragma once

// What the sync tests print and compare of lists: texts in quotes in failure messages, and the
// names of a list's rows.

#include "store/StoreTypes.h"

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline QStringList names(const Table& table) {
    QStringList out;
    for (const Row& row : table) {
        out << row.value(0);
    }
    return out;
}
