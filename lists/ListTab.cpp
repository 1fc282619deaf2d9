#include "lists/ListTab.h"

#include "lists/ItemEditor.h"
#include "platform/Scheduler.h"
#include "store/MealPlan.h"

#include <QPointer>

ListTab::ListTab(const ListContext& context, SectionSheetModel::SectionList sections,
                 const QStringList& rowFields, QObject* parent)
    : QObject(parent)
    , context_(context)
    , entry_(new EntryRow(context.store, context.scheduler, sections, this))
    , scan_(new ScanState(context.texts, this))
    , rows_(new KeyedListModel(rowFields, this)) {
    // An add while the store hands over loaded lists would be replaced by them: it waits until
    // the store is idle, with the fields as they are then.
    connect(entry_, &EntryRow::addRequested, this, [this] {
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
    connect(&context_.store, &MealPlan::listsTakenOver, this, [this] { listsHandedOver(); });
    // The "Group by" choice, and while it follows the sections, their order.
    SectionSheetModel* sheet = entry_->sectionSheet();
    connect(sheet, &SectionSheetModel::groupBySectionOrderChanged, this, [this] { regroup(); });
    connect(sheet, &SectionSheetModel::entriesChanged, this, [this, sheet] {
        if (sheet->groupBySectionOrder()) {
            regroup();
        }
    });
    connect(&context_.store, &MealPlan::shoppingUpdatedChanged, this, [this] {
        if (store().shoppingUpdated()) {
            listsHandedOver();
        }
    });
}

void ListTab::setEditor(ItemEditor& editor) {
    editor_ = &editor;
    connect(&editor, &ItemEditor::shownChanged, this, [this, &editor] {
        if (!editor.shown()) {
            regroup();
        }
    });
}

void ListTab::screenShown() {
    regroup();
}

std::optional<TextList> ListTab::sectionOrder() const {
    const SectionSheetModel& sheet = *entry_->sectionSheet();
    if (!sheet.groupBySectionOrder()) {
        return std::nullopt;
    }
    return sheet.sections();
}

void ListTab::listsHandedOver() {
    regroup();
}

void ListTab::regroup() {
    auto stillNewest = latestGrouping_.begin();
    Scheduler& scheduler = context_.scheduler;
    QPointer<ListTab> self(this);
    scheduler.inBackground(
        [&scheduler, self, stillNewest = std::move(stillNewest), job = grouping()]() mutable {
            QList<KeyedListModel::Row> rows = job();
            scheduler.onMain([self, stillNewest = std::move(stillNewest), rows = std::move(rows)] {
                if (self && stillNewest()) {
                    self->rows_->replace(rows);
                    Q_EMIT self->grouped();
                }
            });
        });
}
