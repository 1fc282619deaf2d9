#include "lists/SectionSheetModel.h"

#include "platform/AssignAndNotify.h"
#include "store/MealPlan.h"
#include "store/TextHelpers.h"

SectionSheetModel::SectionSheetModel(MealPlan& store, SectionList list, QObject* parent)
    : QObject(parent)
    , store_(store)
    , list_(list) {
    connect(&store_,
            list_ == Shopping ? &MealPlan::shoppingSectionsChanged
                              : &MealPlan::fridgeSectionsChanged,
            this, &SectionSheetModel::entriesChanged);
}

void SectionSheetModel::setNewCategory(const QString& value) {
    assignAndNotify(this, newCategory_, value, &SectionSheetModel::newCategoryChanged);
}

const TextList& SectionSheetModel::sections() const {
    return list_ == Shopping ? store_.shoppingSections() : store_.fridgeSections();
}

void SectionSheetModel::setSections(const TextList& sections) {
    if (list_ == Shopping) {
        store_.setShoppingSections(sections);
    } else {
        store_.setFridgeSections(sections);
    }
}

QStringList SectionSheetModel::entries() const {
    QStringList shown = sections();
    shown.removeAll(noSection);
    return shown;
}

void SectionSheetModel::addSection() {
    setSections(sections() + TextList{typedText(newCategory_)});
    setNewCategory(QString());
}

void SectionSheetModel::removeSection(const QString& name) {
    if (name == noSection) {
        return;
    }
    TextList updated = sections();
    const qsizetype index = updated.indexOf(name);
    if (index < 0) {
        return;
    }
    updated.removeAt(index);
    setSections(updated);
}

void SectionSheetModel::sheetClosed() {
    store_.save(store_.standardCompletion());
}
