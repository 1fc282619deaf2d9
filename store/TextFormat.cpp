/*
 * Turns tables, lists and mappings into the line-based text format and back. The encoders write
 * one record per line and escape the cells of table rows. The decoders cut the text into lines
 * with forEachLine, drop trailing blanks, split rows at each ";" and unescape the cells. They skip
 * empty lines, so the leading or trailing line feeds that the encoders write never become records.
 */
#include "store/TextFormat.h"

#include "store/TextHelpers.h"

namespace TextFormat {
namespace {
const QString semicolonEscape = QStringLiteral("#SEMICOL");
const QString newlineEscape = QStringLiteral("#newline");

QString encodeRows(const Table& table, int maxCells) {
    QString out;
    for (const Row& row : table) {
        if (row.isEmpty()) {
            continue;
        }
        // Each row begins with a line feed, so any non-empty output starts with one, and decoding
        // skips that first empty line.
        out += lineSeparator;
        if (row.size() == 1) {
            // A one-cell row is written with a trailing ";" so that it reads back as two cells,
            // the second empty: ["eggs"] gives "eggs;".
            out += escapeCell(row.first());
            out += u';';
            continue;
        }
        // Longer rows are cut to maxCells: a six-cell row loses its last cell in encodeTable and
        // its last three in encodeHomeTable.
        const qsizetype count = std::min<qsizetype>(row.size(), maxCells);
        for (qsizetype i = 0; i < count; ++i) {
            if (i > 0) {
                out += u';';
            }
            out += escapeCell(row.at(i));
        }
    }
    return out;
}

// Calls `visit` with every line of `text` (split at each line feed) until it returns false.
template <typename Visit> void forEachLine(const QString& text, Visit visit) {
    const QStringView view(text);
    qsizetype start = 0;
    // The "<=" makes a text that ends in a line feed, or an empty text, yield one final empty
    // line.
    while (start <= view.size()) {
        qsizetype end = view.indexOf(lineSeparator, start);
        if (end < 0) {
            end = view.size();
        }
        if (!visit(view.mid(start, end - start))) {
            return;
        }
        start = end + 1;
    }
}

QStringView trimmedView(QStringView line) {
    // Lines never hold a line feed, so trimming a line only drops blanks.
    return line.first(lengthWithoutTrailingBlanks(line));
}

QString unescapeView(QStringView cell) {
    // Most cells hold no escape, so they are copied without running the replacements.
    if (!cell.contains(u'#') && !cell.contains(u'\r')) {
        return cell.toString();
    }
    return unescapeCell(cell.toString());
}

Row decodeRow(QStringView line, FillRule fill) {
    const QStringView trimmed = trimmedView(line);
    Row row;
    row.reserve(6);
    qsizetype start = 0;
    while (true) {
        // Escaped cells hold no ";", so each ";" ends a cell, and the text after the last ";" is
        // always a cell, even when empty: "a;b;" gives ["a", "b", ""].
        const qsizetype end = trimmed.indexOf(u';', start);
        if (end < 0) {
            row.append(unescapeView(trimmed.sliced(start)));
            break;
        }
        row.append(unescapeView(trimmed.sliced(start, end - start)));
        start = end + 1;
    }
    // Under Shopping, a three-cell row such as "bread;x;1" gains an empty fourth cell; a one-cell
    // row gains a second cell under either rule.
    const bool fillOne = row.size() == 1 || (fill == FillRule::Shopping && row.size() == 3);
    if (fillOne) {
        row.append(QString());
    }
    return row;
}
} // namespace

QString escapeCell(const QString& cell) {
    if (!cell.contains(u';') && !cell.contains(u'\n') && !cell.contains(u'\r')) {
        return cell;
    }
    QString out = cell;
    out.replace(u';', semicolonEscape);
    out.replace(u'\n', newlineEscape);
    // A carriage return is written as a line break too, so it reads back as a line feed.
    out.replace(u'\r', newlineEscape);
    return out;
}

QString unescapeCell(const QString& cell) {
    if (!cell.contains(u'#') && !cell.contains(u'\r')) {
        return cell;
    }
    QString out = cell;
    out.replace(semicolonEscape, QStringLiteral(";"));
    out.replace(newlineEscape, QStringLiteral("\n"));
    // Raw carriage returns left in a cell also become line feeds.
    out.replace(u'\r', u'\n');
    return out;
}

QString encodeTable(const Table& table) {
    return encodeRows(table, 5);
}

QString encodeHomeTable(const Table& table) {
    return encodeRows(table, 3);
}

QString encodeList(const TextList& list) {
    QString out;
    for (const QString& entry : list) {
        // Unlike table rows, each entry is followed by the line feed and is written without
        // escaping.
        out += entry;
        out += lineSeparator;
    }
    return out;
}

QString encodeMapping(const Mapping& mapping) {
    QString out;
    for (auto it = mapping.cbegin(); it != mapping.cend(); ++it) {
        // Entries come out in the map's key order, and keys and values are written unescaped.
        out += lineSeparator;
        out += it.key();
        out += u';';
        out += it.value();
    }
    return out;
}

Table decodeTable(const QString& text, FillRule fill) {
    Table table;
    forEachLine(text, [&](QStringView line) {
        if (!line.isEmpty()) {
            Row row = decodeRow(line, fill);
            if (row.size() >= 2) {
                table.append(std::move(row));
            }
        }
        return true;
    });
    return table;
}

Table decodeHistoryTable(const QString& text) {
    Table table;
    forEachLine(text, [&](QStringView line) {
        // The check comes before each line, so reading stops as soon as 30 rows are kept, and
        // later lines are never looked at.
        if (table.size() >= historyLimit) {
            return false;
        }
        if (line.isEmpty()) {
            return true;
        }
        Row row = decodeRow(line, FillRule::Shopping);
        if (row.size() < 2) {
            return true;
        }
        // Rows with the same first two cells count as one, and the first kept wins: "milk;a;2"
        // after "milk;a;1" is dropped.
        const bool repeated = std::any_of(table.cbegin(), table.cend(), [&](const Row& kept) {
            return kept.at(0) == row.at(0) && kept.at(1) == row.at(1);
        });
        if (!repeated) {
            table.append(std::move(row));
        }
        return true;
    });
    return table;
}

TextList decodeList(const QString& text) {
    TextList list;
    forEachLine(text, [&](QStringView line) {
        // Empty lines and lines that read exactly "null" are left out.
        if (!line.isEmpty() && line != QLatin1String("null")) {
            list.append(line.toString());
        }
        return true;
    });
    return list;
}

TextList decodeStoresList(const QString& text) {
    TextList list = decodeList(text);
    // Because the names are lowercased first, "Test", "TEST" and "Contest" are all removed.
    list.removeIf(
        [](const QString& name) { return name.toLower().contains(QLatin1String("test")); });
    return list;
}

Mapping decodeMapping(const QString& text) {
    Mapping mapping;
    forEachLine(text, [&](QStringView line) {
        const qsizetype first = line.indexOf(u';');
        // A line without ";" has no value; such lines are never written, so they are skipped.
        if (line.isEmpty() || first < 0) {
            return true;
        }
        // Only the text up to a second ";" is the value: "salt;spices;x" maps salt to spices.
        qsizetype second = line.indexOf(u';', first + 1);
        if (second < 0) {
            second = line.size();
        }
        const QString key = trimTrailingBlanks(unescapeCell(line.left(first).toString()));
        const QString value =
            trimTrailingBlanks(unescapeCell(line.mid(first + 1, second - first - 1).toString()));
        // A key that appears again replaces the earlier value.
        mapping.insert(key, value);
        return true;
    });
    return mapping;
}

} // namespace TextFormat
