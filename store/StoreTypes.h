#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// A row is an ordered list of cells; a table an ordered list of rows; a mapping is kept sorted so
// that files are written in a stable order.
using Row = QStringList;
using Table = QList<QStringList>;
using TextList = QStringList;
using Mapping = QMap<QString, QString>;

// "[none]": entry 0 of both section lists, meaning no section.
inline const QString noSection = QStringLiteral("[none]");
