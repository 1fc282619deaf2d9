#pragma once

#include "store/StoreTypes.h"

#include <QVariant>

#include <optional>

// How the shopping screen reads a shopping row ([name, store, quantity, section cell, image]),
// and the display copies it builds from the rows. Missing cells read as empty.
namespace ShoppingRows {
// The section of a row: cell 3, "null" counting as empty; a cell with ";" gives its 2nd part when
// it has two parts and its 3rd part when it has more; a cell without ";" gives empty.
QString section(const Row& row);
// Cell 1, or empty.
QString store(const Row& row);
// Cell 0, followed by " (quantity)" when cell 2 is not empty.
QString displayName(const Row& row);
// Cell 4 when present and not empty.
std::optional<QString> imageUrl(const Row& row);
QString cell(const Row& row, int index);
} // namespace ShoppingRows

// One row of the grouped list. The row operations find the store row again by `id`.
struct ShoppingItem {
    QStringList item; // [display name, store]
    std::optional<QString> imageUrl;
    QString product; // the bare name
    QString id;      // the id of the store row; empty when the rows were grouped without ids

    static ShoppingItem fromRow(const Row& row, const QString& id = {});
    bool operator==(const ShoppingItem&) const = default;
};

// One section of the grouped list; `name` is empty for items without section.
struct MyGroup {
    QString name;
    QList<ShoppingItem> items;

    bool operator==(const MyGroup&) const = default;
};

// One entry of the history list.
struct OldShoppingItem {
    QString product;
    QString section;
    QString store;
    QString quantity;

    static OldShoppingItem fromRow(const Row& row);
    static OldShoppingItem fromVariant(const QVariant& value);
    QVariantMap toVariant() const;
    bool operator==(const OldShoppingItem&) const = default;
};

namespace ShoppingGrouping {
// The grouped display copy of `rows`: one group per section that has a shown row, sorted by name
// in Unicode scalar value order after canonical composition (case-sensitive, the empty name first),
// items in row order. With the store switch on and a filter set, only rows whose store lowercased
// begins with the filter lowercased are shown.
// `ids` are the rows' ids, in row order (none: the items carry no id).
QList<MyGroup> group(const Table& rows, bool showStore, const QString& storeToFilter,
                     const QStringList& ids = {});
// Whether the store filter shows `row`: with the store switch on and a filter set (`filterKey`,
// lowercased), only rows whose store lowercased begins with it.
bool passesStoreFilter(const Row& row, bool showStore, const QString& filterKey);
// The order of group names: code points of the NFC forms, compared one by one.
bool nameLess(const QString& a, const QString& b);
} // namespace ShoppingGrouping
