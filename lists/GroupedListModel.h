#pragma once

#include "store/StoreTypes.h"

#include "lists/StableListModel.h"
#include "store/ItemChanges.h"

#include <QHash>

#include <functional>
#include <optional>

// One item as a tab shows it: the id of its row, its section as the row writes it, the tab's
// texts in the order of its text roles, and its row in the table.
struct GroupedItem {
    QString id;
    QString section;
    QStringList texts;
    int row = -1;
};

// A tab's grouped list: one row per shown item, items of one section together, sections in the
// tab's order and items in the order of their rows. A row keeps its key (and the view its
// delegate) for as long as its item is shown. The list follows the table item by item (`apply`,
// fed by the store's changes by id); the tab's grouping of the whole table (`replace`, applied
// with the fewest removes, moves and inserts) is needed only when the order itself changes.
//
// A section written with composed or decomposed accents is one section, shown as the first of
// its items writes it. `firstInSection` is true on the first row of each section, where a view
// draws the section's header.
class GroupedListModel : public StableListModel {
    Q_OBJECT

public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        ItemIdRole,
        SectionRole,
        FirstInSectionRole,
        // The tab's texts, one role each from here on.
        FirstTextRole
    };
    // The item of a row of the table as it is now, or nothing when the tab does not show it (a
    // store filter).
    using ItemAt = std::function<std::optional<GroupedItem>(int row)>;

    // `textRoles` names the roles from `FirstTextRole` on, as views use them.
    explicit GroupedListModel(QList<QByteArray> textRoles, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const override { return int(entries_.size()); }
    quint64 key(int row) const { return entries_.at(row).key; }
    const QString& itemId(int row) const { return entries_.at(row).item.id; }
    // The section of row `row` as shown (the spelling of its section's first item).
    QString section(int row) const;
    // The text of a text role of row `row`.
    QString text(int row, int role) const;
    bool firstInSection(int row) const;
    // The row showing the item with this id, or -1.
    int rowOf(const QString& id) const;
    // Row `row` as {role name: value}.
    Q_INVOKABLE QVariantMap get(int row) const;

    // Sections in the order of `sections` (the group without section first, then the listed
    // ones, then the others A–Z), or with none A–Z: code points of their normal forms. Takes
    // effect with the next `replace`.
    void setSectionOrder(const std::optional<TextList>& sections);
    // Makes `items`, already grouped and ordered, the list.
    void replace(const QList<GroupedItem>& items);
    // Takes in one change of the table that `itemAt` reads now. False, with nothing changed,
    // for what needs the whole grouping: rows that changed their order, or many changes at once.
    bool apply(const ItemChanges& changes, const ItemAt& itemAt);
    // Above this many changed items a change is regrouped whole.
    static constexpr qsizetype mostChangesApplied = 32;

private:
    // Where a section's items go: its rank in the section order, then its name's code points.
    struct GroupPlace {
        qsizetype rank = 0;
        QList<uint> codePoints;
        bool operator<(const GroupPlace& other) const {
            return rank != other.rank ? rank < other.rank : codePoints < other.codePoints;
        }
        bool operator==(const GroupPlace&) const = default;
    };
    struct Entry {
        quint64 key;
        GroupedItem item;
        QString group; // the normal form of the section, the same for every spelling
        GroupPlace place;
    };
    // How a section showed before a change: its first row's key and its name.
    struct SectionStart {
        GroupPlace place;
        quint64 firstKey;
        QString name;
    };

    Entry entryOf(GroupedItem item) const;
    GroupPlace placeOf(const QString& group) const;
    // The rows [first, end) of the section at `place`; empty where it would go when it has none.
    std::pair<int, int> sectionRows(const GroupPlace& place) const;
    // The index where `entry` goes (sections by place, items by row), the row at `skip` (when not
    // -1) left out.
    int insertionIndex(const Entry& entry, int skip = -1) const;
    void removeAt(int row);
    void insertAt(int row, Entry entry);
    void moveTo(int from, int to);
    void setTexts(int row, GroupedItem item);
    // The rows of the table, after rows `removed` (old rows) went and rows `added` (new rows)
    // came, of the items still shown.
    void shiftRows(const QList<ItemChanges::Item>& removed, const QList<ItemChanges::Item>& added);
    // Reports, for each of these sections, a new first row or a new name; rows from
    // `firstNewKey` on were inserted by the change.
    void announceSectionStarts(const QList<SectionStart>& before, quint64 firstNewKey);
    SectionStart sectionStart(const GroupPlace& place) const;
    // What the views show of each row beside its texts, by key, to report what a whole
    // grouping altered.
    struct Shown {
        QString section;
        bool firstInSection;
    };
    QHash<quint64, Shown> shownNow() const;
    void announceShownChanges(const QHash<quint64, Shown>& before);

    QList<QByteArray> textRoles_;
    std::optional<QHash<QString, qsizetype>> sectionPositions_;
    qsizetype sectionCount_ = 0;
    QList<Entry> entries_;
    quint64 nextKey_ = 1;
};
