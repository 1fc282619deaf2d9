#pragma once

#include <QList>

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

} // namespace RowMoves
