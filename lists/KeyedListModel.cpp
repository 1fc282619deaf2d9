#include "lists/KeyedListModel.h"

#include <QHash>

#include <algorithm>
#include <map>

KeyedListModel::KeyedListModel(QStringList fields, QObject* parent)
    : QAbstractListModel(parent)
    , fields_(std::move(fields))
    , sectionField_(fields_.indexOf(QStringLiteral("section")))
    , identityField_(fields_.indexOf(QStringLiteral("itemId"))) {}

bool KeyedListModel::sameItem(const Row& a, const Row& b) const {
    if (identityField_ >= 0 && identityField_ < a.size() && identityField_ < b.size()) {
        const QString& idA = a.at(identityField_);
        const QString& idB = b.at(identityField_);
        if (!idA.isEmpty() || !idB.isEmpty()) {
            return idA == idB;
        }
    }
    return a == b;
}

int KeyedListModel::changeInPlace(const QList<Row>& rows) {
    int changed = 0;
    QList<int> roles;
    for (int i = 0; i < count(); ++i) {
        if (entries_.at(i).row != rows.at(i)) {
            entries_[i].row = rows.at(i);
            if (roles.isEmpty()) {
                roles.append(Qt::DisplayRole);
                for (int field = 0; field < fields_.size(); ++field) {
                    roles.append(FirstFieldRole + field);
                }
            }
            Q_EMIT dataChanged(index(i), index(i), roles);
            ++changed;
        }
    }
    return changed;
}

KeyedListModel::Row KeyedListModel::identity(const Row& row) const {
    const QString id = identityField_ >= 0 ? row.value(identityField_) : QString();
    // The leading empty text keeps an id apart from a row of texts.
    return id.isEmpty() ? row : Row{QString(), id};
}

int KeyedListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant KeyedListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Entry& entry = entries_.at(index.row());
    switch (role) {
    case KeyRole:
        return QVariant::fromValue<qulonglong>(entry.key);
    case FirstInSectionRole:
        return firstInSection(index.row());
    case Qt::DisplayRole:
        return entry.row.value(0);
    default:
        break;
    }
    const int field = role - FirstFieldRole;
    return field >= 0 && field < fields_.size() ? QVariant(entry.row.value(field)) : QVariant();
}

QHash<int, QByteArray> KeyedListModel::roleNames() const {
    QHash<int, QByteArray> names{{KeyRole, "key"}, {FirstInSectionRole, "firstInSection"}};
    for (int i = 0; i < fields_.size(); ++i) {
        names.insert(FirstFieldRole + i, fields_.at(i).toUtf8());
    }
    return names;
}

QString KeyedListModel::text(int index, const QString& field) const {
    return entries_.at(index).row.value(fields_.indexOf(field));
}

QVariantMap KeyedListModel::get(int index) const {
    QVariantMap map;
    if (index < 0 || index >= count()) {
        return map;
    }
    for (int i = 0; i < fields_.size(); ++i) {
        map.insert(fields_.at(i), entries_.at(index).row.value(i));
    }
    return map;
}

bool KeyedListModel::firstInSection(int index) const {
    if (sectionField_ < 0) {
        return false;
    }
    return index == 0 || entries_.at(index - 1).row.value(sectionField_) !=
                             entries_.at(index).row.value(sectionField_);
}

int KeyedListModel::indexOfKey(quint64 key) const {
    for (int i = 0; i < count(); ++i) {
        if (entries_.at(i).key == key) {
            return i;
        }
    }
    return -1;
}

void KeyedListModel::replace(const QList<Row>& rows) {
    const int countBefore = count();
    QHash<quint64, bool> startedSection;
    for (int i = 0; i < countBefore; ++i) {
        startedSection.insert(entries_.at(i).key, firstInSection(i));
    }
    if (!matchRows(rows)) {
        return; // nothing changed
    }
    for (int i = 0; i < count(); ++i) {
        const auto before = startedSection.constFind(entries_.at(i).key);
        if (before != startedSection.cend() && *before != firstInSection(i)) {
            Q_EMIT dataChanged(index(i), index(i), {FirstInSectionRole});
        }
    }
    if (count() != countBefore) {
        Q_EMIT countChanged();
    }
}

bool KeyedListModel::matchRows(const QList<Row>& rows) {
    for (Entry& entry : entries_) {
        entry.target = -1;
    }
    // Rows that match at the start and at the end stay where they are; most changes (an add, a
    // check-off, an edit) leave all but a few rows there.
    const int countBefore = count();
    const int countAfter = int(rows.size());
    QList<bool> matched(rows.size(), false);
    int prefix = 0;
    while (prefix < countBefore && prefix < countAfter &&
           sameItem(entries_.at(prefix).row, rows.at(prefix))) {
        entries_[prefix].target = prefix;
        matched[prefix] = true;
        ++prefix;
    }
    if (prefix == countBefore && prefix == countAfter) {
        return changeInPlace(rows) > 0;
    }
    int suffix = 0;
    while (suffix < countBefore - prefix && suffix < countAfter - prefix &&
           sameItem(entries_.at(countBefore - 1 - suffix).row, rows.at(countAfter - 1 - suffix))) {
        entries_[countBefore - 1 - suffix].target = countAfter - 1 - suffix;
        matched[countAfter - 1 - suffix] = true;
        ++suffix;
    }
    // In between, each new row takes the first old row that matches it and that no earlier new
    // row took.
    QHash<Row, QList<int>> oldIndicesOf;
    for (int i = prefix; i < countBefore - suffix; ++i) {
        oldIndicesOf[identity(entries_.at(i).row)].append(i);
    }
    for (int j = prefix; j < countAfter - suffix; ++j) {
        auto candidates = oldIndicesOf.find(identity(rows.at(j)));
        if (candidates != oldIndicesOf.end() && !candidates->isEmpty()) {
            entries_[candidates->takeFirst()].target = j;
            matched[j] = true;
        }
    }

    removeUnmatched();
    moveOutOfOrder();
    insertNew(rows, matched);
    changeInPlace(rows);
    return true;
}

void KeyedListModel::removeUnmatched() {
    for (int last = count() - 1; last >= 0;) {
        if (entries_.at(last).target >= 0) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && entries_.at(first - 1).target < 0) {
            --first;
        }
        beginRemoveRows({}, first, last);
        entries_.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }
}

void KeyedListModel::moveOutOfOrder() {
    // The longest run of rows that are already in their new order stays where it is (a longest
    // increasing subsequence of their new indices); every other row moves once.
    const int n = count();
    QList<int> runEnds; // runEnds[k]: the row ending the best increasing run of length k + 1
    QList<int> previous(n, -1);
    for (int i = 0; i < n; ++i) {
        const int target = entries_.at(i).target;
        const auto slot =
            std::lower_bound(runEnds.begin(), runEnds.end(), target, [this](int row, int value) {
                return entries_.at(row).target < value;
            });
        if (slot != runEnds.begin()) {
            previous[i] = *(slot - 1);
        }
        if (slot == runEnds.end()) {
            runEnds.append(i);
        } else {
            *slot = i;
        }
    }
    // Rows in their final order relative to each other, by new index.
    std::map<int, quint64> placed;
    for (int i = runEnds.isEmpty() ? -1 : runEnds.last(); i >= 0; i = previous.at(i)) {
        placed.emplace(entries_.at(i).target, entries_.at(i).key);
    }
    QList<std::pair<int, quint64>> moving;
    for (const Entry& entry : std::as_const(entries_)) {
        if (!placed.contains(entry.target)) {
            moving.append({entry.target, entry.key});
        }
    }
    // In the order of the new list, each row goes right after the placed row before it. Rows
    // that follow each other in both lists move together, as one block.
    std::sort(moving.begin(), moving.end());
    for (qsizetype i = 0; i < moving.size();) {
        const auto [target, key] = moving.at(i);
        const int from = indexOfKey(key);
        int length = 1;
        while (i + length < moving.size() && moving.at(i + length).first == target + length &&
               from + length < count() &&
               entries_.at(from + length).key == moving.at(i + length).second) {
            ++length;
        }
        const auto next = placed.lower_bound(target);
        const int to = next == placed.begin() ? 0 : indexOfKey(std::prev(next)->second) + 1;
        if (to < from || to > from + length) {
            beginMoveRows({}, from, from + length - 1, {}, to);
            const auto first = entries_.begin() + from;
            if (to < from) {
                std::rotate(entries_.begin() + to, first, first + length);
            } else {
                std::rotate(first, first + length, entries_.begin() + to);
            }
            endMoveRows();
        }
        for (int k = 0; k < length; ++k) {
            placed.emplace(moving.at(i + k).first, moving.at(i + k).second);
        }
        i += length;
    }
}

void KeyedListModel::insertNew(const QList<Row>& rows, const QList<bool>& matched) {
    // Every row before a new one is in place by now, so each new run goes in at its own index.
    for (int first = 0; first < rows.size();) {
        if (matched.at(first)) {
            ++first;
            continue;
        }
        int last = first;
        while (last + 1 < rows.size() && !matched.at(last + 1)) {
            ++last;
        }
        beginInsertRows({}, first, last);
        for (int j = first; j <= last; ++j) {
            entries_.insert(j, Entry{nextKey_++, rows.at(j)});
        }
        endInsertRows();
        first = last + 1;
    }
}
