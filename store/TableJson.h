#pragma once

#include "store/StoreTypes.h"

#include <QJsonArray>

// Rows of cells as JSON arrays of arrays of strings, as the profile, the backup's sync child and
// the CLI's dumps keep them. Cells that are not strings read as empty.
QJsonArray tableToJson(const Table& rows);
Table tableFromJson(const QJsonValue& value);
Row rowFromJson(const QJsonValue& value);
