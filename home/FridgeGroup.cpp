#include "home/FridgeGroup.h"

#include <QUuid>
#include <QVariantMap>

#include <map>

namespace {
QString cell(const Row& row, int index) {
    return index < row.size() ? row.at(index) : QString();
}
} // namespace

QString fridgeRowName(const Row& row) {
    return cell(row, 0);
}
QString fridgeRowQuantity(const Row& row) {
    return cell(row, 1);
}
QString fridgeRowSection(const Row& row) {
    return cell(row, 2);
}

QList<FridgeGroup> groupFridgeRows(const Table& rows) {
    // QString's operator< compares UTF-16 code units, which differs from code-point order for
    // characters beyond the basic plane; compare the UCS-4 forms instead.
    struct CodePointLess {
        bool operator()(const QString& a, const QString& b) const {
            return a.toUcs4() < b.toUcs4();
        }
    };
    std::map<QString, QList<FridgeItem>, CodePointLess> bySection;
    for (const Row& row : rows) {
        bySection[fridgeRowSection(row)].append(
            {fridgeRowName(row), fridgeRowQuantity(row),
             QUuid::createUuid().toString(QUuid::WithoutBraces)});
    }
    QList<FridgeGroup> groups;
    groups.reserve(int(bySection.size()));
    for (auto& [name, items] : bySection) {
        groups.append({name, std::move(items)});
    }
    return groups;
}

int findFridgeRow(const Table& rows, const QString& name, const QString& quantity) {
    for (int i = 0; i < rows.size(); ++i) {
        if (fridgeRowName(rows.at(i)) == name && fridgeRowQuantity(rows.at(i)) == quantity) {
            return i;
        }
    }
    return -1;
}

QVariantList fridgeGroupsToVariant(const QList<FridgeGroup>& groups) {
    QVariantList result;
    for (const FridgeGroup& group : groups) {
        QVariantList items;
        for (const FridgeItem& item : group.items) {
            items.append(QVariantMap{{QStringLiteral("name"), item.name},
                                     {QStringLiteral("quantity"), item.quantity},
                                     {QStringLiteral("id"), item.id}});
        }
        result.append(
            QVariantMap{{QStringLiteral("name"), group.name}, {QStringLiteral("items"), items}});
    }
    return result;
}
