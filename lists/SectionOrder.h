#pragma once

#include "store/StoreTypes.h"

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>

// The grouped lists in the order of the user's section list, the order a family walks its shop:
// the group without section first, then the groups whose name is in `sections`, in that order,
// then the groups whose section is no longer listed, in the order they came in (A–Z).
namespace SectionOrder {

// Position of each section name (its first entry; the normal form, so an accent written either
// way is one name).
QHash<QString, qsizetype> positions(const TextList& sections);

// The rank of a section, by its normal form, among `sectionCount` listed sections with these
// positions: -1 for no section, its position when listed, past every listed one when not.
inline qsizetype rank(const QHash<QString, qsizetype>& positions, qsizetype sectionCount,
                      const QString& normalName) {
    return normalName.isEmpty() ? -1 : positions.value(normalName, sectionCount + 1);
}

// Sorts `groups` (each with a `name`) stably into that order.
template <typename Group> void arrange(QList<Group>& groups, const TextList& sections) {
    const QHash<QString, qsizetype> position = positions(sections);
    auto rankOf = [&](const Group& group) {
        return rank(position, sections.size(), group.name.normalized(QString::NormalizationForm_C));
    };
    std::stable_sort(groups.begin(), groups.end(),
                     [&](const Group& a, const Group& b) { return rankOf(a) < rankOf(b); });
}

} // namespace SectionOrder
