/*
 * Converts tables to and from JSON arrays of string arrays, one inner array per row, keeping the
 * order of rows and cells.
 */
#include "store/TableJson.h"

QJsonArray tableToJson(const Table& rows) {
    QJsonArray out;
    for (const Row& row : rows) {
        out.append(QJsonArray::fromStringList(row));
    }
    return out;
}

Row rowFromJson(const QJsonValue& value) {
    Row cells;
    // A value that is not an array gives an empty row, and a cell that is not a string reads as
    // empty text.
    for (const QJsonValue& cell : value.toArray()) {
        cells << cell.toString();
    }
    return cells;
}

Table tableFromJson(const QJsonValue& value) {
    Table rows;
    for (const QJsonValue& row : value.toArray()) {
        rows << rowFromJson(row);
    }
    return rows;
}
