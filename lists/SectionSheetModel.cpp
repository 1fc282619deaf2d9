#include "lists/SectionSheetModel.h"

#include "store/MealPlan.h"
#include "store/TextHelpers.h"

SectionSheetModel::SectionSheetModel(QObject* parent) : QObject(parent) {}

void SectionSheetModel::setStore(MealPlan* store) {
    if (store_ == store) {
        return;
    }
    store_ = store;
    setList(list_);
    Q_EMIT storeChanged();
}

void SectionSheetModel::setList(SectionList list) {
    const bool changed = list_ != list;
    list_ = list;
    QObject::disconnect(watch_);
    if (store_) {
        watch_ = list_ == Shopping ? connect(store_, &MealPlan::shoppingSectionsChanged, this,
                                             &SectionSheetModel::entriesChanged)
                                   : connect(store_, &MealPlan::fridgeSectionsChanged, this,
                                             &SectionSheetModel::entriesChanged);
    }
    if (changed) {
        Q_EMIT listChanged();
    }
    Q_EMIT entriesChanged();
}

void SectionSheetModel::setNewCategory(const QString& value) {
    if (newCategory_ == value) {
        return;
    }
    newCategory_ = value;
    Q_EMIT newCategoryChanged();
}

TextList SectionSheetModel::sections() const {
    if (!store_) {
        return {};
    }
    return list_ == Shopping ? store_->shoppingSections() : store_->fridgeSections();
}

void SectionSheetModel::setSections(const TextList& sections) {
    if (list_ == Shopping) {
        store_->setShoppingSections(sections);
    } else {
        store_->setFridgeSections(sections);
    }
}

QStringList SectionSheetModel::entries() const {
    QStringList shown = sections();
    shown.removeAll(noSection);
    return shown;
}

void SectionSheetModel::addSection() {
    if (!store_) {
        return;
    }
    TextList updated = sections();
    updated.append(typedText(newCategory_));
    setSections(updated);
    setNewCategory(QString());
}

void SectionSheetModel::removeSection(const QString& name) {
    if (!store_ || name == noSection) {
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
    if (store_) {
        store_->save(store_->standardCompletion());
    }
}
