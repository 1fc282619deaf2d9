#pragma once

#include "store/StoreTypes.h"

// The text format shared by the local files, the backup record and the change messages.
// Cells are separated by ";", rows by a line feed; ";" and line breaks inside a cell are written
// as "#SEMICOL" and "#newline".
namespace TextFormat {

inline constexpr QChar lineSeparator = u'\n';

QString escapeCell(const QString& cell);
QString unescapeCell(const QString& cell);

// Shopping rows: at most five cells each.
QString encodeTable(const Table& table);
// At-home rows: at most three cells each.
QString encodeHomeTable(const Table& table);
QString encodeList(const TextList& list);
QString encodeMapping(const Mapping& mapping);

enum class FillRule {
    Shopping, // rows of one or three cells get one empty cell
    Home,     // rows of one cell get one empty cell
};

Table decodeTable(const QString& text, FillRule fill);
// The history: at most 30 rows, no two with the same name and store.
Table decodeHistoryTable(const QString& text);
TextList decodeList(const QString& text);
// The store list also drops names whose lower-case form contains "test".
TextList decodeStoresList(const QString& text);
Mapping decodeMapping(const QString& text);

inline constexpr int historyLimit = 30;

} // namespace TextFormat
