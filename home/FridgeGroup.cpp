#include "home/FridgeGroup.h"

#include "store/TextHelpers.h"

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

QList<FridgeGroup> groupFridgeRows(const Table& rows, const QStringList& ids) {
    // QString's operator< compares UTF-16 code units, which differs from code-point order for
    // characters beyond the basic plane; compare the UCS-4 forms instead.
    struct CodePointLess {
        bool operator()(const QString& a, const QString& b) const {
            return a.toUcs4() < b.toUcs4();
        }
    };
    // A section written with composed or decomposed accents is one section, named as written in
    // its first row.
    std::map<QString, FridgeGroup, CodePointLess> bySection;
    for (qsizetype index = 0; index < rows.size(); ++index) {
        const Row& row = rows.at(index);
        const QString section = fridgeRowSection(row);
        auto [group, added] = bySection.try_emplace(typedText(section));
        if (added) {
            group->second.name = section;
        }
        group->second.items.append({fridgeRowName(row), fridgeRowQuantity(row), ids.value(index)});
    }
    QList<FridgeGroup> groups;
    groups.reserve(int(bySection.size()));
    for (auto& [key, group] : bySection) {
        groups.append(std::move(group));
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
