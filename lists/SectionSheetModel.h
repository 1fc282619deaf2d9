#pragma once

#include "store/StoreTypes.h"

#include <QObject>
#include <QPointer>

class MealPlan;

// The section sheet of either list: adds and removes the names of `shoppingSections` or
// `fridgeSections` in the store at once, and saves the store when the sheet goes away.
// QML: `SectionSheetModel { store: root.mealPlan; list: SectionSheetModel.Fridge }`.
class SectionSheetModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(MealPlan* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(SectionList list READ list WRITE setList NOTIFY listChanged)
    Q_PROPERTY(QString newCategory READ newCategory WRITE setNewCategory NOTIFY newCategoryChanged)
    // The names the sheet lists: every entry but "[none]", which cannot be removed.
    Q_PROPERTY(QStringList entries READ entries NOTIFY entriesChanged)

public:
    enum SectionList { Shopping, Fridge };
    Q_ENUM(SectionList)

    explicit SectionSheetModel(QObject* parent = nullptr);

    MealPlan* store() const { return store_; }
    void setStore(MealPlan* store);
    SectionList list() const { return list_; }
    void setList(SectionList list);
    QString newCategory() const { return newCategory_; }
    void setNewCategory(const QString& value);
    QStringList entries() const;

    // The "+" button: appends `newCategory` exactly as typed (empty names and duplicates
    // included) and empties the field.
    Q_INVOKABLE void addSection();
    // The "xmark" of an entry: removes the first entry equal to `name`. "[none]" stays.
    Q_INVOKABLE void removeSection(const QString& name);
    // The sheet went away (its "save" button or a swipe down): the store saves.
    Q_INVOKABLE void sheetClosed();

Q_SIGNALS:
    void storeChanged();
    void listChanged();
    void newCategoryChanged();
    void entriesChanged();

private:
    TextList sections() const;
    void setSections(const TextList& sections);

    QPointer<MealPlan> store_;
    SectionList list_ = Shopping;
    QString newCategory_;
    QMetaObject::Connection watch_;
};
