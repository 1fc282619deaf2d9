#pragma once

#include "store/StoreTypes.h"

#include <QObject>

class MealPlan;

// The section sheet of either list: adds, removes and reorders the names of `shoppingSections` or
// `fridgeSections` in the store at once, and saves the store when the sheet goes away. It also
// holds the list's "Group by" setting: A–Z (the default) or the order of the sections here.
class SectionSheetModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString newCategory READ newCategory WRITE setNewCategory NOTIFY newCategoryChanged)
    // The names the sheet lists: every entry but "[none]", which cannot be removed.
    Q_PROPERTY(QStringList entries READ entries NOTIFY entriesChanged)
    // Empty, or the localization key of why the typed name was not added.
    Q_PROPERTY(QString refusal READ refusal NOTIFY refusalChanged)
    // The list groups in the order of the sections instead of A–Z; kept in the settings.
    Q_PROPERTY(bool groupBySectionOrder READ groupBySectionOrder WRITE setGroupBySectionOrder NOTIFY
                   groupBySectionOrderChanged)

public:
    enum SectionList { Shopping, Fridge };
    Q_ENUM(SectionList)

    SectionSheetModel(MealPlan& store, SectionList list, QObject* parent = nullptr);

    SectionList list() const { return list_; }
    // The store's section list this sheet edits, "[none]" included.
    const TextList& sections() const;
    QString newCategory() const { return newCategory_; }
    void setNewCategory(const QString& value);
    QStringList entries() const;
    QString refusal() const { return refusal_; }

    // The "+" button: appends `newCategory` as typed (empty names and duplicates included) and
    // empties the field. A name holding ";" or a line break is refused instead: ";" would split
    // the section cell of a shopping row and a line break a line of the section files; the field
    // keeps the name for correcting and `refusal` says why.
    Q_INVOKABLE void addSection();
    // Whether `name` may be a section name: no ";" and no line break.
    static bool isAllowedName(const QString& name);
    // The "xmark" of an entry: removes the first entry equal to `name`. "[none]" stays.
    Q_INVOKABLE void removeSection(const QString& name);
    // Drags the listed entry at `from` to the place of the listed entry at `to` (indices into
    // `entries`); "[none]" keeps its place in the store's list. One undo step.
    Q_INVOKABLE void moveSection(int from, int to);
    bool groupBySectionOrder() const { return groupBySectionOrder_; }
    void setGroupBySectionOrder(bool value);
    // The settings that keep the "Group by" choice of each list.
    static QString groupBySettingKey(SectionList list);

    // The sheet went away (its "save" button or a swipe down): the store saves.
    Q_INVOKABLE void sheetClosed();

Q_SIGNALS:
    void newCategoryChanged();
    // The store's section list changed (and with it `entries`).
    void entriesChanged();
    void refusalChanged();
    void groupBySectionOrderChanged();

private:
    void setSections(const TextList& sections);

    MealPlan& store_;
    SectionList list_;
    QString newCategory_;
    QString refusal_;
    bool groupBySectionOrder_ = false;
};
