/*
 * Keeps one entry per shown item, sorted by section place and then by table row, and serves them
 * as a list model with key, id, section, first-in-section and text roles. There are two update
 * paths. `apply` follows one item-by-item change: it shifts stored rows, records how each touched
 * section starts, removes, moves, updates and inserts single rows, and then reports changed
 * section headers. `replace` reorders toward a complete grouped list and then compares what each
 * surviving key showed before. Keys come from `nextKey_`, which starts at 1, so 0 can mean "no key
 * yet" or "empty section".
 */
#include "lists/GroupedListModel.h"

#include "lists/SectionOrder.h"
#include "store/TextHelpers.h"

#include <algorithm>

GroupedListModel::GroupedListModel(QList<QByteArray> textRoles, QObject* parent)
    : StableListModel(parent)
    , textRoles_(std::move(textRoles)) {}

QVariant GroupedListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const int row = index.row();
    switch (role) {
    case KeyRole:
        return QVariant::fromValue<qulonglong>(entries_.at(row).key);
    case ItemIdRole:
        return entries_.at(row).item.id;
    case SectionRole:
        return section(row);
    case FirstInSectionRole:
        return firstInSection(row);
    default:
        break;
    }
    // Roles from `FirstTextRole` on map to text indices. With three text roles, `FirstTextRole +
    // 2` gives the third text and `FirstTextRole + 3` gives an invalid `QVariant`.
    const int text = role - FirstTextRole;
    return text >= 0 && text < textRoles_.size() ? QVariant(this->text(row, role)) : QVariant();
}

QHash<int, QByteArray> GroupedListModel::roleNames() const {
    QHash<int, QByteArray> names{{KeyRole, "key"},
                                 {ItemIdRole, "itemId"},
                                 {SectionRole, "section"},
                                 {FirstInSectionRole, "firstInSection"}};
    for (int i = 0; i < textRoles_.size(); ++i) {
        names.insert(FirstTextRole + i, textRoles_.at(i));
    }
    return names;
}

QString GroupedListModel::section(int row) const {
    // The first row of the section, found among the rows up to this one.
    const GroupPlace& place = entries_.at(row).place;
    // `lower_bound` over rows [0, row) finds the first entry whose place is not less than this
    // row's. Because entries are sorted by place, that is the section's first row, or `begin +
    // row` (this row itself) when this row starts the section. The dereference is therefore always
    // valid.
    const auto first = std::lower_bound(
        entries_.cbegin(), entries_.cbegin() + row, place,
        [](const Entry& entry, const GroupPlace& value) { return entry.place < value; });
    return first->item.section;
}

QString GroupedListModel::text(int row, int role) const {
    // `QStringList::value` yields an empty string when the item has fewer texts than the role asks
    // for.
    return entries_.at(row).item.texts.value(role - FirstTextRole);
}

bool GroupedListModel::firstInSection(int row) const {
    // Compares `group`, not the spelled section, so spellings that share a group share one header.
    return row == 0 || entries_.at(row - 1).group != entries_.at(row).group;
}

int GroupedListModel::rowOf(const QString& id) const {
    // Linear scan returning the first match. `apply` calls it several times per changed item.
    for (int row = 0; row < count(); ++row) {
        if (entries_.at(row).item.id == id) {
            return row;
        }
    }
    return -1;
}

QVariantMap GroupedListModel::get(int row) const {
    QVariantMap map;
    if (row < 0 || row >= count()) {
        return map;
    }
    // Built through `roleNames` and `data`, so the map's names and values are exactly what views
    // bind to.
    const QHash<int, QByteArray> names = roleNames();
    for (auto name = names.cbegin(); name != names.cend(); ++name) {
        map.insert(QString::fromUtf8(name.value()), data(index(row), name.key()));
    }
    return map;
}

void GroupedListModel::setSectionOrder(const std::optional<TextList>& sections) {
    // Reset first, so `nullopt` drops ranking. `sectionCount_` then keeps its old value, but
    // `placeOf` reads it only while positions are set. Entries already listed keep their old
    // places until `replace` recomputes them.
    sectionPositions_.reset();
    if (sections) {
        sectionPositions_ = SectionOrder::positions(*sections);
        sectionCount_ = sections->size();
    }
}

GroupedListModel::GroupPlace GroupedListModel::placeOf(const QString& group) const {
    const qsizetype rank =
        sectionPositions_ ? SectionOrder::rank(*sectionPositions_, sectionCount_, group) : 0;
    return {rank, group.toUcs4()};
}

GroupedListModel::Entry GroupedListModel::entryOf(GroupedItem item) const {
    // The group, not the spelling, decides the place. Key 0 is a placeholder: callers set either a
    // fresh key or the key of the row the entry replaces.
    QString group = typedText(item.section);
    GroupPlace place = placeOf(group);
    return Entry{0, std::move(item), std::move(group), std::move(place)};
}

std::pair<int, int> GroupedListModel::sectionRows(const GroupPlace& place) const {
    // `equal_range` calls the comparator both as (Entry, GroupPlace) and as (GroupPlace, Entry);
    // `if constexpr` picks the side that holds the Entry. With no rows at that place, first == end
    // at the index where the section would go.
    const auto [first, end] = std::equal_range(
        entries_.cbegin(), entries_.cend(), place, [](const auto& a, const auto& b) {
            if constexpr (std::is_same_v<std::decay_t<decltype(a)>, Entry>) {
                return a.place < b;
            } else {
                return a < b.place;
            }
        });
    return {int(first - entries_.cbegin()), int(end - entries_.cbegin())};
}

// --- changes item by item -------------------------------------------------------------------

bool GroupedListModel::apply(const ItemChanges& changes, const ItemAt& itemAt) {
    // Refused before anything is touched, so a false return leaves the list and keys as they were.
    if (changes.reordered || changes.size() > mostChangesApplied) {
        return false;
    }
    const int countBefore = count();
    // Keys handed out from here on belong to rows this call inserts. `announceSectionStarts` uses
    // this bound to skip those rows.
    const quint64 firstNewKey = nextKey_;
    // Runs first so stored `item.row` values are rows of the new table. `itemAt` and
    // `insertionIndex` work with those same rows.
    shiftRows(changes.removed, changes.added);

    // What the change makes of each item, and how the sections it touches start now.
    QList<SectionStart> touched;
    // Records each touched section's start once, before any row changes, so the comparison later
    // is against what the view last saw. A section the change creates is recorded with key 0.
    auto touch = [this, &touched](const GroupPlace& place) {
        const bool known =
            std::any_of(touched.cbegin(), touched.cend(),
                        [&place](const SectionStart& s) { return s.place == place; });
        if (!known) {
            touched.append(sectionStart(place));
        }
    };
    // Reads the item's new state through `itemAt`; an empty result means it is no longer shown.
    // Its new section is touched as well, since the item may become that section's first row.
    auto shownAs = [this, &itemAt, &touch](const ItemChanges::Item& change) {
        std::optional<Entry> entry;
        if (std::optional<GroupedItem> item = itemAt(change.row)) {
            entry = entryOf(std::move(*item));
            touch(entry->place);
        }
        return entry;
    };
    for (const ItemChanges::Item& removed : changes.removed) {
        if (const int row = rowOf(removed.id); row >= 0) {
            touch(entries_.at(row).place);
        }
    }
    QList<std::optional<Entry>> changed;
    for (const ItemChanges::Item& change : changes.changed) {
        if (const int row = rowOf(change.id); row >= 0) {
            touch(entries_.at(row).place);
        }
        changed.append(shownAs(change));
    }
    QList<std::optional<Entry>> added;
    for (const ItemChanges::Item& change : changes.added) {
        added.append(shownAs(change));
    }

    // Removals come first, so the binary searches below see only rows that stay.
    for (const ItemChanges::Item& removed : changes.removed) {
        if (const int row = rowOf(removed.id); row >= 0) {
            removeAt(row);
        }
    }
    QList<Entry> coming;
    for (qsizetype i = 0; i < changed.size(); ++i) {
        const int row = rowOf(changes.changed.at(i).id);
        std::optional<Entry>& entry = changed[i];
        // Cases: hidden now (remove it if listed); shown now but not listed (insert later with a
        // new key); same group (update in place, since a reordering change was refused above);
        // other group (move, keeping the key).
        if (!entry) {
            if (row >= 0) {
                removeAt(row); // filtered out now
            }
        } else if (row < 0) {
            coming.append(std::move(*entry));
        } else if (entry->group == entries_.at(row).group) {
            setTexts(row, std::move(entry->item));
        } else {
            // `insertionIndex` leaves the row itself out, so the result is its index after the
            // move. For example, moving row 2 of five behind rows 3 and 4 gives to = 4. The kept
            // key keeps the view's delegate.
            const int to = insertionIndex(*entry, row);
            entry->key = entries_.at(row).key;
            moveTo(row, to);
            entries_[to] = std::move(*entry);
            Q_EMIT dataChanged(index(to), index(to));
        }
    }
    for (std::optional<Entry>& entry : added) {
        if (entry) {
            coming.append(std::move(*entry));
        }
    }
    // Changed items that became shown go first, then added ones. Each gets the next key, so all
    // are at or above `firstNewKey`.
    for (Entry& entry : coming) {
        entry.key = nextKey_++;
        const int row = insertionIndex(entry);
        insertAt(row, std::move(entry));
    }
    announceSectionStarts(touched, firstNewKey);
    if (count() != countBefore) {
        Q_EMIT countChanged();
    }
    return true;
}

void GroupedListModel::shiftRows(const QList<ItemChanges::Item>& removed,
                                 const QList<ItemChanges::Item>& added) {
    if (removed.isEmpty() && added.isEmpty()) {
        return;
    }
    // Both lists are by row; an item's place among the rows that stay does not change.
    for (Entry& entry : entries_) {
        const int old = entry.item.row;
        const auto gone =
            std::lower_bound(removed.cbegin(), removed.cend(), old,
                             [](const ItemChanges::Item& item, int row) { return item.row < row; });
        // The row minus the removed rows before it, plus the added rows up to it. Old row 5 with
        // rows 1 and 3 removed gives 3; added row 0 ≤ 3 makes 4, added row 4 ≤ 4 makes 5. Both
        // lists must be sorted by row.
        int row = old - int(gone - removed.cbegin());
        for (const ItemChanges::Item& came : added) {
            if (came.row > row) {
                break;
            }
            ++row;
        }
        entry.item.row = row;
    }
}

int GroupedListModel::insertionIndex(const Entry& entry, int skip) const {
    auto at = [this, skip](int index) -> const Entry& {
        // Reads the list as if the row at `skip` were absent: indices from `skip` on read one
        // further along.
        return entries_.at(skip >= 0 && index >= skip ? index + 1 : index);
    };
    int first = 0;
    int length = count() - (skip >= 0 ? 1 : 0);
    while (length > 0) {
        const int half = length / 2;
        const Entry& middle = at(first + half);
        // Lower bound on (place, row), so the entry lands before any entry with an equal place and
        // row.
        const bool before = middle.place < entry.place ||
                            (middle.place == entry.place && middle.item.row < entry.item.row);
        if (before) {
            first += half + 1;
            length -= half + 1;
        } else {
            length = half;
        }
    }
    return first;
}

void GroupedListModel::removeAt(int row) {
    beginRemoveRows({}, row, row);
    entries_.removeAt(row);
    endRemoveRows();
}

void GroupedListModel::insertAt(int row, Entry entry) {
    beginInsertRows({}, row, row);
    entries_.insert(row, std::move(entry));
    endInsertRows();
}

void GroupedListModel::moveTo(int from, int to) {
    if (from == to) {
        return;
    }
    // Qt takes the destination as an index in the list before the move. Moving row 1 to 3 passes
    // 4, while `QList::move(1, 3)` leaves the row at 3.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    entries_.move(from, to);
    endMoveRows();
}

void GroupedListModel::setTexts(int row, GroupedItem item) {
    GroupedItem& shown = entries_[row].item;
    // Only the texts and the section spelling are shown. A new `row` alone emits nothing.
    const bool differs = shown.texts != item.texts || shown.section != item.section;
    shown = std::move(item);
    if (differs) {
        Q_EMIT dataChanged(index(row), index(row));
    }
}

GroupedListModel::SectionStart GroupedListModel::sectionStart(const GroupPlace& place) const {
    const auto [first, end] = sectionRows(place);
    // An empty section gets key 0, which `announceSectionStarts` reads as new; real keys start at
    // 1.
    if (first == end) {
        return {place, 0, {}};
    }
    return {place, entries_.at(first).key, entries_.at(first).item.section};
}

void GroupedListModel::announceSectionStarts(const QList<SectionStart>& before,
                                             quint64 firstNewKey) {
    for (const SectionStart& was : before) {
        const auto [first, end] = sectionRows(was.place);
        if (first == end || was.firstKey == 0) {
            continue; // gone with its rows, or new: every row in it was inserted or changed
        }
        const Entry& start = entries_.at(first);
        if (start.item.section != was.name) {
            // Every row shows the section's name.
            Q_EMIT dataChanged(index(first), index(end - 1), {SectionRole, FirstInSectionRole});
        } else if (start.key != was.firstKey) {
            // A first row this call inserted is already read fresh by the view. An older row that
            // moved in or moved up needs its header roles re-read.
            if (start.key < firstNewKey) {
                Q_EMIT dataChanged(index(first), index(first), {SectionRole, FirstInSectionRole});
            }
            // The old first row, if still in the section, no longer starts it.
            for (int row = first + 1; row < end; ++row) {
                if (entries_.at(row).key == was.firstKey) {
                    Q_EMIT dataChanged(index(row), index(row), {FirstInSectionRole});
                    break;
                }
            }
        }
    }
}

// --- the whole list -------------------------------------------------------------------------

void GroupedListModel::replace(const QList<GroupedItem>& items) {
    const QHash<quint64, Shown> before = shownNow();
    const int countBefore = count();
    // A repeated id maps to its last index, since `insert` overwrites.
    QHash<QString, int> targetOf;
    targetOf.reserve(items.size());
    for (int i = 0; i < items.size(); ++i) {
        targetOf.insert(items.at(i).id, i);
    }
    QList<int> targets;
    targets.reserve(count());
    for (const Entry& entry : std::as_const(entries_)) {
        targets.append(targetOf.value(entry.item.id, -1));
    }
    // Each current entry gets the target index of its item, or -1. The lambda builds the entry for
    // index i of `items`, with a fresh key.
    reorder(entries_, targets, int(items.size()), [this, &items](int i) {
        Entry entry = entryOf(items.at(i));
        entry.key = nextKey_++;
        return entry;
    });
    // Items that stayed take their new texts, sections and rows.
    for (int row = 0; row < count(); ++row) {
        // Row i is paired with `items[i]`. A new group means a new place, so the entry is replaced
        // whole but keeps the row's key.
        Entry fresh = entryOf(items.at(row));
        Entry& entry = entries_[row];
        if (fresh.group != entry.group) {
            fresh.key = entry.key;
            entry = std::move(fresh);
            Q_EMIT dataChanged(index(row), index(row));
        } else {
            entry.place = std::move(fresh.place); // the section order may have changed
            setTexts(row, std::move(fresh.item));
        }
    }
    // Keys that were absent before are skipped there, since those rows were inserted.
    announceShownChanges(before);
    if (count() != countBefore) {
        Q_EMIT countChanged();
    }
}

QHash<quint64, GroupedListModel::Shown> GroupedListModel::shownNow() const {
    QHash<quint64, Shown> shown;
    shown.reserve(count());
    for (int row = 0; row < count(); ++row) {
        shown.insert(entries_.at(row).key, {section(row), firstInSection(row)});
    }
    return shown;
}

void GroupedListModel::announceShownChanges(const QHash<quint64, Shown>& before) {
    for (int row = 0; row < count(); ++row) {
        const auto was = before.constFind(entries_.at(row).key);
        if (was != before.cend() &&
            (was->section != section(row) || was->firstInSection != firstInSection(row))) {
            Q_EMIT dataChanged(index(row), index(row), {SectionRole, FirstInSectionRole});
        }
    }
}
