#pragma once

#include "lists/RowMoves.h"

#include <QAbstractListModel>

// What the list models of the tabs share: rows that keep their keys (and views their delegates)
// while a new list arrives as the fewest removes, moves and inserts, and a `count` to bind to.
class StableListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    virtual int count() const = 0;
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : count();
    }

Q_SIGNALS:
    void countChanged();

protected:
    using QAbstractListModel::QAbstractListModel;

    // Takes `entries`, whose entry i goes to index `targets[i]` of the new list (-1: it goes),
    // to the new list of `newCount` entries, announcing each step; `make(i)` makes the entry for
    // a new index that no entry took.
    template <typename Entry, typename MakeEntry>
    void reorder(QList<Entry>& entries, const QList<int>& targets, int newCount, MakeEntry make) {
        RowMoves::reorder(targets, newCount,
                          {[this, &entries](int first, int last) {
                               beginRemoveRows({}, first, last);
                               entries.remove(first, last - first + 1);
                               endRemoveRows();
                           },
                           [this, &entries](const RowMoves::Move& move) {
                               beginMoveRows({}, move.from, move.from + move.length - 1, {},
                                             move.to);
                               RowMoves::rotate(entries, move);
                               endMoveRows();
                           },
                           [this, &entries, &make](int first, int last) {
                               beginInsertRows({}, first, last);
                               for (int i = first; i <= last; ++i) {
                                   entries.insert(i, make(i));
                               }
                               endInsertRows();
                           }});
    }
};
