#include "lists/RowMoves.h"

#include <algorithm>
#include <map>
#include <utility>

QList<RowMoves::Move> RowMoves::sorting(const QList<int>& targets) {
    const int n = int(targets.size());
    QList<int> runEnds; // runEnds[k]: the row ending the best increasing run of length k + 1
    QList<int> previous(n, -1);
    for (int i = 0; i < n; ++i) {
        const auto slot =
            std::lower_bound(runEnds.begin(), runEnds.end(), targets.at(i),
                             [&targets](int row, int value) { return targets.at(row) < value; });
        if (slot != runEnds.begin()) {
            previous[i] = *(slot - 1);
        }
        if (slot == runEnds.end()) {
            runEnds.append(i);
        } else {
            *slot = i;
        }
    }
    // The rows that stay, by new index.
    std::map<int, bool> placed;
    for (int i = runEnds.isEmpty() ? -1 : runEnds.last(); i >= 0; i = previous.at(i)) {
        placed.emplace(targets.at(i), true);
    }
    QList<int> moving;
    for (int target : targets) {
        if (!placed.contains(target)) {
            moving.append(target);
        }
    }
    // In the order of the new list, each row goes right after the placed row before it.
    std::sort(moving.begin(), moving.end());
    QList<int> order = targets; // the rows as the moves so far left them
    QList<Move> moves;
    for (qsizetype i = 0; i < moving.size();) {
        const int target = moving.at(i);
        const int from = int(order.indexOf(target));
        int length = 1;
        while (i + length < moving.size() && moving.at(i + length) == target + length &&
               from + length < order.size() && order.at(from + length) == target + length) {
            ++length;
        }
        const auto next = placed.lower_bound(target);
        const int to = next == placed.begin() ? 0 : int(order.indexOf(std::prev(next)->first)) + 1;
        if (to < from || to > from + length) {
            moves.append({from, length, to});
            const auto first = order.begin() + from;
            if (to < from) {
                std::rotate(order.begin() + to, first, first + length);
            } else {
                std::rotate(first, first + length, order.begin() + to);
            }
        }
        for (int k = 0; k < length; ++k) {
            placed.emplace(moving.at(i + k), true);
        }
        i += length;
    }
    return moves;
}

void RowMoves::reorder(QList<int> targets, int newCount, const Steps& steps) {
    for (int last = int(targets.size()) - 1; last >= 0;) {
        if (targets.at(last) >= 0) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && targets.at(first - 1) < 0) {
            --first;
        }
        steps.remove(first, last);
        targets.remove(first, last - first + 1);
        last = first - 1;
    }
    for (const Move& move : sorting(targets)) {
        steps.move(move);
    }
    QList<bool> taken(newCount, false);
    for (int target : std::as_const(targets)) {
        taken[target] = true;
    }
    // Every row before a new one is in place by now, so each new run goes in at its own index.
    for (int first = 0; first < newCount;) {
        if (taken.at(first)) {
            ++first;
            continue;
        }
        int last = first;
        while (last + 1 < newCount && !taken.at(last + 1)) {
            ++last;
        }
        steps.insert(first, last);
        first = last + 1;
    }
}
