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

// Sorts `groups` (each with a `name`) stably into that order.
template <typename Group> void arrange(QList<Group>& groups, const TextList& sections) {
    const QHash<QString, qsizetype> position = positions(sections);
    const qsizetype unlisted = sections.size() + 1;
    auto rank = [&](const Group& group) -> qsizetype {
        if (group.name.isEmpty()) {
            return -1;
        }
        return position.value(group.name.normalized(QString::NormalizationForm_C), unlisted);
    };
    std::stable_sort(groups.begin(), groups.end(),
                     [&](const Group& a, const Group& b) { return rank(a) < rank(b); });
}

} // namespace SectionOrder
