/*
 * Keeps a list tab's grouped rows in step with its store table. Adds asked for while the store is
 * downloading wait until the flag clears. Table changes are applied item by item, with a whole
 * regroup when that fails. The sheet's Group-by switch, and while grouping by sections its section
 * list, regroup the whole table. itemAt joins a table row with its id for the subclass's
 * shownItem, and both list paths end by emitting grouped.
 */
#include "lists/ListTab.h"

#include "lists/ItemEditor.h"
#include "store/MealPlan.h"

ListTab::ListTab(const ListContext& context, SectionSheetModel::SectionList sections,
                 ItemTable table, QList<QByteArray> textRoles, QObject* parent)
    : QObject(parent)
    , context_(context)
    , table_(table)
    , entry_(new EntryRow(context.store, context.scheduler, sections, this))
    , scan_(new ScanState(context.texts, this))
    , rows_(new GroupedListModel(std::move(textRoles), this)) {
    // An add while the store hands over loaded lists would be replaced by them: it waits until
    // the store is idle, with the fields as they are then.
    connect(entry_, &EntryRow::addRequested, this, [this] {
        // addWaiting_ is a single flag, so several adds asked for during one download lead to one
        // addEntry afterwards.
        if (store().isDownloading()) {
            addWaiting_ = true;
            return;
        }
        addEntry();
    });
    connect(&context_.store, &MealPlan::isDownloadingChanged, this, [this] {
        if (addWaiting_ && !store().isDownloading()) {
            addWaiting_ = false;
            addEntry();
        }
    });
    connect(&context_.store,
            table == ItemTable::Shopping ? &MealPlan::shoppingItemsChanged
                                         : &MealPlan::fridgeItemsChanged,
            this, &ListTab::itemsChanged);
    // The "Group by" choice, and while it follows the sections, their order.
    SectionSheetModel* sheet = entry_->sectionSheet();
    connect(sheet, &SectionSheetModel::groupBySectionOrderChanged, this, [this] { regroup(); });
    // Under A–Z the section list plays no part in the order, so its changes regroup only when
    // grouping follows the sections.
    connect(sheet, &SectionSheetModel::entriesChanged, this, [this, sheet] {
        if (sheet->groupBySectionOrder()) {
            regroup();
        }
    });
}

void ListTab::setEditor(ItemEditor& editor) {
    editor_ = &editor;
}

std::optional<TextList> ListTab::sectionOrder() const {
    const SectionSheetModel& sheet = *entry_->sectionSheet();
    if (!sheet.groupBySectionOrder()) {
        return std::nullopt;
    }
    return sheet.sections();
}

const Table& ListTab::table() const {
    return table_ == ItemTable::Shopping ? store().shoppingList() : store().fridgeList();
}

const QStringList& ListTab::tableIds() const {
    return table_ == ItemTable::Shopping ? store().shoppingIds() : store().fridgeIds();
}

// Assumes the table and its id list run in parallel and that row is in range of both; the row is
// set here, after shownItem.
std::optional<GroupedItem> ListTab::itemAt(int row) const {
    std::optional<GroupedItem> item = shownItem(table().at(row), tableIds().at(row));
    if (item) {
        item->row = row;
    }
    return item;
}

// Maps each id to its row once, so each grouped id costs one lookup. Ids missing from the table
// (-1) and rows that shownItem hides are skipped. Example: ids [a, b, c] with grouped [c, a, x]
// gives rows 2 and 0.
QList<GroupedItem> ListTab::wholeGrouping() const {
    const QStringList& ids = tableIds();
    QHash<QString, int> rowOf;
    rowOf.reserve(ids.size());
    for (int row = 0; row < ids.size(); ++row) {
        rowOf.insert(ids.at(row), row);
    }
    QList<GroupedItem> items;
    for (const QString& id : groupedIds()) {
        const int row = rowOf.value(id, -1);
        if (std::optional<GroupedItem> item = row >= 0 ? itemAt(row) : std::nullopt) {
            items.append(std::move(*item));
        }
    }
    return items;
}

void ListTab::regroup() {
    // The order is set first so that replace groups the new rows by it.
    rows_->setSectionOrder(sectionOrder());
    rows_->replace(wholeGrouping());
    Q_EMIT grouped();
}

void ListTab::itemsChanged(const ItemChanges& changes) {
    // When apply turns the changes down, the whole table is grouped again instead.
    if (rows_->apply(changes, [this](int row) { return itemAt(row); })) {
        Q_EMIT grouped();
    } else {
        regroup();
    }
}
