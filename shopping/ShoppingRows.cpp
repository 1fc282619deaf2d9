/*
 * Reads shopping rows cell by cell and builds display copies from them: an item for the grouped
 * list, a history entry, or a history entry converted to or from a QVariantMap. group() sends each
 * row through the store filter and files it under its section group, reading a section cell only
 * the first time it is met. It then orders the groups by the NFC code points of their names,
 * keeping the items of each group in row order.
 */
#include "shopping/ShoppingRows.h"

#include "store/TextHelpers.h"

#include <QHash>
#include <QStringBuilder>

#include <algorithm>

QString ShoppingRows::cell(const Row& row, int index) {
    // An index at or past the row's end reads as an empty string, so short rows behave as if their
    // trailing cells were empty.
    return index < row.size() ? row.at(index) : QString();
}

QString ShoppingRows::section(const Row& row) {
    const QString text = cell(row, 3);
    // The literal text "null" and any cell without ';' both mean "no section".
    if (text == QLatin1String("null") || !text.contains(u';')) {
        return {};
    }
    const QStringList parts = text.split(u';');
    // Examples: "a;b" splits into 2 parts and gives "b"; "a;b;c;d" splits into 4 parts and gives
    // "c".
    return parts.size() == 2 ? parts.at(1) : parts.at(2);
}

QString ShoppingRows::store(const Row& row) {
    return cell(row, 1);
}

QString ShoppingRows::displayName(const Row& row) {
    const QString name = cell(row, 0);
    if (row.size() >= 3 && !row.at(2).isEmpty()) {
        // Example: name "Milk" with quantity "2" gives "Milk (2)".
        return name % QLatin1String(" (") % row.at(2) % u')';
    }
    return name;
}

std::optional<QString> ShoppingRows::imageUrl(const Row& row) {
    if (row.size() >= 5 && !row.at(4).isEmpty()) {
        return row.at(4);
    }
    return std::nullopt;
}

ShoppingItem ShoppingItem::fromRow(const Row& row, const QString& id) {
    return ShoppingItem{{ShoppingRows::displayName(row), ShoppingRows::store(row)},
                        ShoppingRows::imageUrl(row),
                        ShoppingRows::cell(row, 0),
                        id};
}

OldShoppingItem OldShoppingItem::fromRow(const Row& row) {
    return {ShoppingRows::cell(row, 0), ShoppingRows::section(row), ShoppingRows::store(row),
            ShoppingRows::cell(row, 2)};
}

OldShoppingItem OldShoppingItem::fromVariant(const QVariant& value) {
    const QVariantMap map = value.toMap();
    return {map.value(QStringLiteral("product")).toString(),
            map.value(QStringLiteral("section")).toString(),
            map.value(QStringLiteral("store")).toString(),
            map.value(QStringLiteral("quantity")).toString()};
}

QVariantMap OldShoppingItem::toVariant() const {
    return {{QStringLiteral("product"), product},
            {QStringLiteral("section"), section},
            {QStringLiteral("store"), store},
            {QStringLiteral("quantity"), quantity}};
}

bool ShoppingGrouping::passesStoreFilter(const Row& row, bool showStore, const QString& filterKey) {
    if (!showStore || filterKey.isEmpty()) {
        return true;
    }
    // A row with no store cell, or an empty one, is hidden while a filter is active; the caller
    // passes `filterKey` already lowercased.
    return row.size() > 1 && !row.at(1).isEmpty() && startsWithLowercased(row.at(1), filterKey);
}

bool ShoppingGrouping::nameLess(const QString& a, const QString& b) {
    // Both strings are brought to NFC first, so a precomposed accent and a base letter plus
    // combining accent compare as the same text.
    const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(x.cbegin(), x.cend(), y.cbegin(), y.cend());
}

QList<MyGroup> ShoppingGrouping::group(const Table& rows, bool showStore,
                                       const QString& storeToFilter, const QStringList& ids) {
    // The filter is lowercased once here rather than once per row.
    const QString filter = lowercaseKey(storeToFilter);
    QList<MyGroup> groups;
    // Rows of one section mostly share the same section cell: the cell text leads straight to its
    // group, and the cell is read only the first time it is met. A section written with composed
    // or decomposed accents is one section; its group takes the spelling met first.
    QHash<QString, qsizetype> groupOfCell;
    QHash<QString, qsizetype> groupOfSection;
    // Rows shorter than 4 cells bind to this one empty string, so they all share a single
    // groupOfCell key and land in the no-section group.
    const QString noCell;
    for (qsizetype index = 0; index < rows.size(); ++index) {
        const Row& row = rows.at(index);
        if (!passesStoreFilter(row, showStore, filter)) {
            continue;
        }
        const QString& cell = row.size() > 3 ? row.at(3) : noCell;
        auto known = groupOfCell.constFind(cell);
        if (known == groupOfCell.cend()) {
            const QString section = ShoppingRows::section(row);
            const QString canonical = typedText(section);
            auto found = groupOfSection.constFind(canonical);
            if (found == groupOfSection.cend()) {
                // The new group's index is groups.size() before the append, which is the position
                // the append gives it.
                found = groupOfSection.insert(canonical, groups.size());
                groups.append(MyGroup{section, {}});
            }
            known = groupOfCell.insert(cell, *found);
        }
        // ids.value gives an empty id when `ids` is shorter than `rows`, which is how grouping
        // without ids yields items with no id.
        groups[*known].items.append(ShoppingItem::fromRow(row, ids.value(index)));
    }
    // Group names are few; their normal forms are computed once each.
    QList<std::pair<QList<uint>, qsizetype>> keys;
    keys.reserve(groups.size());
    for (qsizetype i = 0; i < groups.size(); ++i) {
        keys.append({groups.at(i).name.normalized(QString::NormalizationForm_C).toUcs4(), i});
    }
    // Lists of code points compare lexicographically, so the empty name (an empty list) sorts
    // first; stable_sort keeps groups with equal NFC names in the order they were first met.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<MyGroup> sorted;
    sorted.reserve(groups.size());
    for (const auto& key : keys) {
        // Each group is moved into `sorted`; `groups` is only read again through its emptied
        // elements, which nothing does.
        sorted.append(std::move(groups[key.second]));
    }
    return sorted;
}
