#include "lists/SectionSheetModel.h"

#include "platform/AssignAndNotify.h"
#include "store/MealPlan.h"
#include "store/TextHelpers.h"

#include <algorithm>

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
    if (assignAndNotify(this, newCategory_, value, &SectionSheetModel::newCategoryChanged)) {
        assignAndNotify(this, refusal_, QString(), &SectionSheetModel::refusalChanged);
    }
}

bool SectionSheetModel::isAllowedName(const QString& name) {
    // ";", and the line breaks: line feed, vertical tab, form feed, carriage return, next line,
    // line and paragraph separator.
    static const QString refused = QStringLiteral(";\n\u000b\u000c\r\u0085\u2028\u2029");
    return std::none_of(name.cbegin(), name.cend(), [](QChar c) { return refused.contains(c); });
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
    if (!isAllowedName(newCategory_)) {
        assignAndNotify(this, refusal_, QStringLiteral("section_name_refused"),
                        &SectionSheetModel::refusalChanged);
        return;
    }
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
