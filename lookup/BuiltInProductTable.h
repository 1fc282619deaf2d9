#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// The product names that ship with the app, keyed by the code exactly as a scanner reads it.
// The table is read from its resource on first use, once per process even when two threads ask
// at the same time, and only read afterwards, so any thread may look codes up without a lock.
std::optional<QString> builtInProductName(const QString& code);

// Builds a table from lines of "code<TAB>name", in order: a later line replaces the name of an
// earlier one with the same code. Blank lines and lines without a tab are skipped.
QHash<QString, QString> parseProductTable(const QByteArray& text);
