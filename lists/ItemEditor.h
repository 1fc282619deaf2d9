#pragma once

#include "store/StoreTypes.h"

#include <QObject>

#include <optional>

class MealPlan;

// What the two item editors share: the popover's state (`shown`), the item being edited, opened
// by its row in the tab's table (the screen's `editIndex`) and from then on held by its id, the
// name, quantity and section fields, and the section names the editor offers. The offer is set
// again on each load (`offeredSections`); a subclass may add the row's own section to it
// (`offerSection`), so an edit that leaves the section alone keeps it. If rows come or go while
// the editor is open (another phone's changes), it still edits that item; if the item is gone,
// saving does nothing.
//
// A subclass names the table and says how a row fills the fields and how the fields go back
// into the row.
class ItemEditor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    Q_PROPERTY(QString item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(QString quantity READ quantity WRITE setQuantity NOTIFY quantityChanged)
    Q_PROPERTY(QStringList sections READ sections NOTIFY sectionsChanged)
    Q_PROPERTY(int selectedCategory READ selectedCategory WRITE setSelectedCategory NOTIFY
                   selectedCategoryChanged)

public:
    bool shown() const { return shown_; }
    void setShown(bool value);
    int index() const { return index_; }
    void setIndex(int value);
    QString item() const { return item_; }
    void setItem(const QString& value);
    QString quantity() const { return quantity_; }
    void setQuantity(const QString& value);
    const QStringList& sections() const { return sections_; }
    // Index into `sections`; 0 is no section.
    int selectedCategory() const { return selectedCategory_; }
    void setSelectedCategory(int value);

    // Opens the popover on row `index`.
    Q_INVOKABLE void open(int index);
    // The popover appeared: the fields start empty and take the row at `index`. An index that
    // designates no row closes the popover at once. Returns whether a row was loaded.
    Q_INVOKABLE bool load();
    // The "save" button: writes the fields into the row at `index` and saves the store (nothing
    // when the index no longer designates a row), then closes the popover.
    Q_INVOKABLE void save();

Q_SIGNALS:
    void shownChanged();
    void indexChanged();
    void itemChanged();
    void quantityChanged();
    void sectionsChanged();
    void selectedCategoryChanged();

protected:
    ItemEditor(MealPlan& store, QStringList sections, QObject* parent);

    MealPlan& mealPlan() const { return store_; }
    // The chosen section's name, or nothing for "[none]" and indices outside the offer.
    std::optional<QString> chosenSection() const;
    // The index in `sections` of a row's section text; 0 when the editor does not offer it.
    int sectionIndexOf(const QString& section) const;
    // The index in `sections` of a row's section text, added to the offer when missing; 0 for
    // none.
    int offerSection(const QString& section);

    // The sections offered when a row is loaded ("[none]" first); by default those given at
    // construction.
    virtual QStringList offeredSections() const { return baseSections_; }
    virtual const Table& rows() const = 0;
    // The ids of `rows`, in the same order.
    virtual const QStringList& rowIds() const = 0;
    virtual void setRows(const Table& rows, const QStringList& ids) = 0;
    // Fills the fields (already emptied) from `row`.
    virtual void loadRow(const Row& row) = 0;
    // `row` with the fields written into it.
    virtual Row savedRow(Row row) const = 0;
    // Empties the fields of the subclass.
    virtual void clearFields() {}

private:
    // The row of the edited item now, or -1 when it is gone.
    int editedRow() const;

    MealPlan& store_;
    QStringList baseSections_;
    QStringList sections_;
    bool shown_ = false;
    int index_ = -1;
    QString itemId_;
    QString item_;
    QString quantity_;
    int selectedCategory_ = 0;
};
