#pragma once

#include <QList>

#include <algorithm>
#include <functional>

// The block moves that put the rows of a list model into a new order while rows keep their
// delegates. Every row has its new index (`targets`, distinct numbers); the longest run of rows
// already in their new order stays where it is (a longest increasing subsequence), every other
// row moves once, and rows that follow each other in both orders move together as one block.
namespace RowMoves {

// `length` rows at `from` go before the row now at `to` (the destination as Qt's
// `beginMoveRows` takes it); each move applies to the order the previous ones left.
struct Move {
    int from;
    int length;
    int to;
    bool operator==(const Move&) const = default;
};

QList<Move> sorting(const QList<int>& targets);

// Does `move` to `list` (what a model does between `beginMoveRows` and `endMoveRows`).
template <typename T> void rotate(QList<T>& list, const Move& move) {
    const auto first = list.begin() + move.from;
    if (move.to < move.from) {
        std::rotate(list.begin() + move.to, first, first + move.length);
    } else {
        std::rotate(first, first + move.length, list.begin() + move.to);
    }
}

// What a list model does at each step of `reorder`, announcing each change to its views.
struct Steps {
    std::function<void(int first, int last)> remove; // the rows [first, last] go
    std::function<void(const Move& move)> move;
    std::function<void(int first, int last)> insert; // new rows at [first, last]
};
// Takes a list whose row i goes to index `targets[i]` of the new list (-1: it goes) to the new
// list of `newCount` rows: the rows that go leave a run at a time from the end, the others move
// into order (`sorting`), and each run of new indices that no row took gets new rows.
void reorder(QList<int> targets, int newCount, const Steps& steps);

} // namespace RowMoves
