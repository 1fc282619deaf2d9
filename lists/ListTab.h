#pragma once

#include "lists/EntryRow.h"
#include "lists/KeyedListModel.h"
#include "lists/LatestOnly.h"
#include "lists/ListContext.h"
#include "lists/ScanState.h"

#include <QObject>

#include <functional>
#include <optional>

class ItemEditor;

// What the shopping and the at-home tab share: the entry row, the scan state, the item editor
// and the grouped list. The list is rebuilt off the main thread from copies of the store's rows,
// only the newest grouping is shown, and it reaches the view as the fewest removes, moves and
// inserts, so unchanged rows keep their delegates. A tab regroups when it is shown, when its
// editor closes, when the store took over loaded lists (start-up, restore, received changes,
// undo) and on the store's update pulse.
//
// A tab names its grouping (a job over copies, run on the background queue), its add operation
// (what "+" and the scan flow run) and its editor.
class ListTab : public QObject {
    Q_OBJECT
    Q_PROPERTY(EntryRow* entry READ entry CONSTANT)
    Q_PROPERTY(ScanState* scan READ scan CONSTANT)

public:
    EntryRow* entry() const { return entry_; }
    ScanState* scan() const { return scan_; }
    // The grouped list: one row per shown item, its group's name in the field "section".
    KeyedListModel* rows() const { return rows_; }
    // The tab's item editor.
    ItemEditor& itemEditor() const { return *editor_; }
    const ListContext& context() const { return context_; }

    // The screen was shown.
    Q_INVOKABLE virtual void screenShown();
    // Rebuilds the grouped list in the background.
    void regroup();

Q_SIGNALS:
    // A grouping reached the list.
    void grouped();

protected:
    // A grouping job: the rows of the list, built from copies on the background queue.
    using Grouping = std::function<QList<KeyedListModel::Row>()>;

    ListTab(const ListContext& context, SectionSheetModel::SectionList sections,
            const QStringList& rowFields, QObject* parent);

    MealPlan& store() const { return context_.store; }
    // The tab's editor; the tab regroups whenever it closes.
    void setEditor(ItemEditor& editor);
    // The section names to order the groups by, or none for A–Z (the sheet's "Group by").
    std::optional<TextList> sectionOrder() const;

    // Copies what the grouping needs and returns the job that groups it.
    virtual Grouping grouping() = 0;
    // The tab's add operation.
    virtual void addEntry() = 0;
    // The store's lists were replaced (start-up, restore, received changes, undo) or the store's
    // update pulse began.
    virtual void listsHandedOver();

private:
    ListContext context_;
    EntryRow* entry_;
    ScanState* scan_;
    KeyedListModel* rows_;
    ItemEditor* editor_ = nullptr;
    LatestOnly latestGrouping_;
    bool addWaiting_ = false;
};
