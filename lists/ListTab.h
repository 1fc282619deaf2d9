#pragma once

#include "lists/EntryRow.h"
#include "lists/GroupedListModel.h"
#include "lists/ListContext.h"
#include "lists/ScanState.h"

#include <QObject>

#include <optional>

class ItemEditor;

// What the shopping and the at-home tab share: the entry row, the scan state, the item editor
// and the grouped list. The list follows the tab's table item by item, on the main thread, as the
// store reports which items an assignment added, changed or removed; it is grouped whole only
// when the order changes (the "Group by" choice, the section order, a filter of the tab's own,
// rows that changed their order or many changes at once), and reaches the view as the fewest
// removes, moves and inserts either way, so unchanged rows keep their delegates.
//
// A tab names its table, how it shows one row of it and how it groups the whole table, its add
// operation (what "+" and the scan flow run) and its editor.
class ListTab : public QObject {
    Q_OBJECT
    Q_PROPERTY(EntryRow* entry READ entry CONSTANT)
    Q_PROPERTY(ScanState* scan READ scan CONSTANT)

public:
    EntryRow* entry() const { return entry_; }
    ScanState* scan() const { return scan_; }
    // The grouped list: one row per shown item.
    GroupedListModel* rows() const { return rows_; }
    // The tab's item editor.
    ItemEditor& itemEditor() const { return *editor_; }
    const ListContext& context() const { return context_; }

    // Groups the whole table again.
    void regroup();
    // The whole table grouped, in the order shown (what `regroup` shows).
    QList<GroupedItem> wholeGrouping() const;

Q_SIGNALS:
    // A change of the table, or a grouping, reached the list.
    void grouped();

protected:
    enum class ItemTable { Shopping, AtHome };

    // `textRoles` names the tab's text roles (GroupedListModel::FirstTextRole on).
    ListTab(const ListContext& context, SectionSheetModel::SectionList sections, ItemTable table,
            QList<QByteArray> textRoles, QObject* parent);

    MealPlan& store() const { return context_.store; }
    // The tab's editor.
    void setEditor(ItemEditor& editor);
    // The section names to order the groups by, or none for A–Z (the sheet's "Group by").
    std::optional<TextList> sectionOrder() const;

    // The ids of the items shown, the whole table grouped, in the order shown.
    virtual QStringList groupedIds() const = 0;
    // How the tab shows a row of its table (the item `id`), or nothing when it does not show it.
    virtual std::optional<GroupedItem> shownItem(const Row& row, const QString& id) const = 0;
    // The tab's add operation.
    virtual void addEntry() = 0;

private:
    const Table& table() const;
    const QStringList& tableIds() const;
    // Row `row` of the table as the tab shows it, with its row.
    std::optional<GroupedItem> itemAt(int row) const;
    // The store reported which items of the tab's table an assignment changed.
    void itemsChanged(const ItemChanges& changes);

    ListContext context_;
    ItemTable table_;
    EntryRow* entry_;
    ScanState* scan_;
    GroupedListModel* rows_;
    ItemEditor* editor_ = nullptr;
    bool addWaiting_ = false;
};
