#pragma once

#include "lists/StableListModel.h"

#include <QStringList>

// A list for views whose rows are fixed sets of texts, one role per field, and where every row
// keeps a stable key. `replace` takes the whole new list and applies only the difference, as
// removes, moves and inserts: a row that is still there keeps its key, and the view keeps its
// delegate and its scroll position. Rows are matched by all their texts: rows equal at the start
// and at the end of both lists stay in place; in between, equal rows are matched in order, the
// first new one to the first old one. Rows that follow each other in both lists move as a block.
//
// When one field is named "section", the role `firstInSection` is true on the first row of each
// run of rows with the same section, where a view draws the section's header.
//
//   KeyedListModel rows({"section", "name", "quantity"});
//   rows.replace({{"", "milk", "1 l"}, {"Fridge", "eggs", "6"}});
class KeyedListModel : public StableListModel {
    Q_OBJECT

public:
    using Row = QStringList;
    enum Role { KeyRole = Qt::UserRole + 1, FirstInSectionRole, FirstFieldRole };

    explicit KeyedListModel(QStringList fields, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QStringList& fields() const { return fields_; }
    int count() const override { return int(entries_.size()); }
    const Row& row(int index) const { return entries_.at(index).row; }
    quint64 key(int index) const { return entries_.at(index).key; }
    // The text of `field` in row `index`.
    QString text(int index, const QString& field) const;
    // Row `index` as {field: text}.
    Q_INVOKABLE QVariantMap get(int index) const;

    // Makes `rows` the list, with the fewest removes, moves and inserts that get there.
    void replace(const QList<Row>& rows);

private:
    struct Entry {
        quint64 key;
        Row row;
        int target = -1; // while replacing: the row's index in the new list
    };

    bool firstInSection(int index) const;
    // Turns the list into `rows` with removes, moves and inserts; false when nothing changed.
    bool matchRows(const QList<Row>& rows);

    QStringList fields_;
    qsizetype sectionField_ = -1;
    QList<Entry> entries_;
    quint64 nextKey_ = 1;
};
