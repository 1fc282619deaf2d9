/*
 * Mirrors a list of rows as a list model, with one role per named field plus a key and a
 * section-start flag. `replace` hands the new rows to `matchRows`, which keeps equal rows on their
 * entries and their keys. It pins matching rows at the start and end, pairs equal rows in the
 * middle, and passes each entry's target to `reorder` to remove, move and insert. Afterwards only
 * rows whose first-in-section flag flipped are reported, since matched rows hold equal contents.
 */
#include "lists/KeyedListModel.h"

#include <QHash>

#include <algorithm>

KeyedListModel::KeyedListModel(QStringList fields, QObject* parent)
    : StableListModel(parent)
    , fields_(std::move(fields))
    , sectionField_(fields_.indexOf(QStringLiteral("section"))) {}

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
        // The display role shows the row's first field.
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
    // An unknown field gives `indexOf` -1, and `value(-1)` yields an empty string.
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

void KeyedListModel::replace(const QList<Row>& rows) {
    const int countBefore = count();
    // Keyed by entry key, so rows that keep their key after matching can be compared.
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
        // Old rows that no new row claims keep -1.
        entry.target = -1;
    }
    // Rows that match at the start and at the end stay where they are; most changes (an add, a
    // check-off, an edit) leave all but a few rows there.
    const int countBefore = count();
    const int countAfter = int(rows.size());
    int prefix = 0;
    while (prefix < countBefore && prefix < countAfter &&
           entries_.at(prefix).row == rows.at(prefix)) {
        entries_[prefix].target = prefix;
        ++prefix;
    }
    // Identical lists: nothing to reorder and nothing to report.
    if (prefix == countBefore && prefix == countAfter) {
        return false;
    }
    int suffix = 0;
    // Bounded by what the prefix left, so one row is never matched twice. With old [A,B,C] and new
    // [A,X,C], prefix = 1 and suffix = 1; B gets no target and X becomes a new entry.
    while (suffix < countBefore - prefix && suffix < countAfter - prefix &&
           entries_.at(countBefore - 1 - suffix).row == rows.at(countAfter - 1 - suffix)) {
        entries_[countBefore - 1 - suffix].target = countAfter - 1 - suffix;
        ++suffix;
    }
    // In between, each new row takes the first old row that matches it and that no earlier new
    // row took.
    QHash<Row, QList<int>> oldIndicesOf;
    for (int i = prefix; i < countBefore - suffix; ++i) {
        // Equal rows collect their old indices in ascending order, so duplicates pair off first
        // with first.
        oldIndicesOf[entries_.at(i).row].append(i);
    }
    for (int j = prefix; j < countAfter - suffix; ++j) {
        auto candidates = oldIndicesOf.find(rows.at(j));
        if (candidates != oldIndicesOf.end() && !candidates->isEmpty()) {
            entries_[candidates->takeFirst()].target = j;
        }
    }

    QList<int> targets;
    targets.reserve(count());
    for (const Entry& entry : std::as_const(entries_)) {
        targets.append(entry.target);
    }
    // New rows that no old entry took become entries with fresh keys.
    reorder(entries_, targets, countAfter, [this, &rows](int i) {
        return Entry{nextKey_++, rows.at(i)};
    });
    return true;
}
