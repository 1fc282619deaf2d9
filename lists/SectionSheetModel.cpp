/*
 * Edits one of the store's two section lists and keeps that list's Group-by flag. Each edit builds
 * the whole new list from sections() and hands it to the matching store setter inside a
 * MealPlan::UserChange. The store's section signal is relayed as entriesChanged. The flag is read
 * from the settings at construction and written back by its setter, and the store is saved in
 * sheetClosed.
 */
#include "lists/SectionSheetModel.h"

#include "platform/AssignAndNotify.h"
#include "platform/Settings.h"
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
    const QString key = groupBySettingKey(list_);
    // Read once here; after this the member holds the choice, and only setGroupBySectionOrder
    // writes it back.
    groupBySectionOrder_ = store_.context().settings.value(key).toBool();
}

QString SectionSheetModel::groupBySettingKey(SectionList list) {
    return list == Shopping ? QStringLiteral("group_by_section_order")
                            : QStringLiteral("fridge_group_by_section_order");
}

void SectionSheetModel::setGroupBySectionOrder(bool value) {
    // The setting is written only when assignAndNotify reports a change.
    if (assignAndNotify(this, groupBySectionOrder_, value,
                        &SectionSheetModel::groupBySectionOrderChanged)) {
        store_.context().settings.setValue(groupBySettingKey(list_), value);
    }
}

void SectionSheetModel::moveSection(int from, int to) {
    QStringList listed = entries();
    // Indices count only the listed names, without "[none]"; an out-of-range or equal pair changes
    // nothing and records no user change.
    if (from < 0 || to < 0 || from >= listed.size() || to >= listed.size() || from == to) {
        return;
    }
    listed.move(from, to);
    // The listed names go back into the places of the listed names; "[none]" stays where it is.
    TextList updated = sections();
    qsizetype next = 0;
    // Example: store list [Dairy, [none], Bakery, Fruit] and move(0, 2) give listed [Bakery,
    // Fruit, Dairy], written back as [Bakery, [none], Fruit, Dairy].
    for (QString& name : updated) {
        if (name != noSection) {
            name = listed.at(next++);
        }
    }
    const MealPlan::UserChange change(store_);
    setSections(updated);
}

void SectionSheetModel::setNewCategory(const QString& value) {
    // A refusal is cleared only when the typed text actually changed.
    if (assignAndNotify(this, newCategory_, value, &SectionSheetModel::newCategoryChanged)) {
        assignAndNotify(this, refusal_, QString(), &SectionSheetModel::refusalChanged);
    }
}

bool SectionSheetModel::isAllowedName(const QString& name) {
    // ";", and the line breaks: line feed, vertical tab, form feed, carriage return, next line,
    // line and paragraph separator.
    static const QString refused = QStringLiteral(";\n\u000b\u000c\r\u0085\u2028\u2029");
    // Checks every character against the refused set; an empty name passes.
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
    // A refused name stays in the field and only the refusal key is set. An accepted one is
    // appended and the field emptied, which also clears the refusal.
    if (!isAllowedName(newCategory_)) {
        assignAndNotify(this, refusal_, QStringLiteral("section_name_refused"),
                        &SectionSheetModel::refusalChanged);
        return;
    }
    const MealPlan::UserChange change(store_);
    setSections(sections() + TextList{typedText(newCategory_)});
    setNewCategory(QString());
}

void SectionSheetModel::removeSection(const QString& name) {
    if (name == noSection) {
        return;
    }
    TextList updated = sections();
    // Only the first matching entry goes; a name not in the list changes nothing and records no
    // user change.
    const qsizetype index = updated.indexOf(name);
    if (index < 0) {
        return;
    }
    updated.removeAt(index);
    const MealPlan::UserChange change(store_);
    setSections(updated);
}

void SectionSheetModel::sheetClosed() {
    store_.save(store_.standardCompletion());
}
