#pragma once

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace vantalo {

// Brings a model's rows to a new list through removals, moves and insertions,
// so views keep their selection, scroll position and open editors. `Ops` is
// told each step before and after it changes the rows:
//   beginRemove(first, last) / endRemove(), beginInsert(first, last) / endInsert(),
//   beginMove(from, to) / endMove()   (`to` as QAbstractItemModel::beginMoveRows wants it)
template <class P, class Ops>
void syncRows(std::vector<P>& rows, const std::vector<P>& target, Ops& ops) {
    std::unordered_set<P> wanted(target.begin(), target.end());
    for (size_t end = rows.size(); end > 0;) {
        if (wanted.count(rows[end - 1])) {
            --end;
            continue;
        }
        size_t first = end - 1;
        while (first > 0 && !wanted.count(rows[first - 1])) --first;
        ops.beginRemove(first, end - 1);
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(first), rows.begin() + static_cast<std::ptrdiff_t>(end));
        ops.endRemove();
        end = first;
    }
    std::unordered_set<P> present(rows.begin(), rows.end());
    for (size_t i = 0; i < target.size(); ++i) {
        if (i < rows.size() && rows[i] == target[i]) continue;
        if (present.count(target[i])) {
            auto at = std::find(rows.begin() + static_cast<std::ptrdiff_t>(i), rows.end(), target[i]);
            size_t from = static_cast<size_t>(at - rows.begin());
            ops.beginMove(from, i);
            P moved = *at;
            rows.erase(at);
            rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(i), moved);
            ops.endMove();
            continue;
        }
        size_t last = i;
        while (last + 1 < target.size() && !present.count(target[last + 1])) ++last;
        ops.beginInsert(i, last);
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(i), target.begin() + static_cast<std::ptrdiff_t>(i),
                    target.begin() + static_cast<std::ptrdiff_t>(last + 1));
        for (size_t k = i; k <= last; ++k) present.insert(target[k]);
        ops.endInsert();
        i = last;
    }
}

}  // namespace vantalo
