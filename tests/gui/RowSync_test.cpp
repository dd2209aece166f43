/*
 * Checks syncRows, which turns one row list into a target by announcing removals, insertions and
 * upward moves to a view. ReplayingView applies each announced step to its own copy and counts the
 * steps. Every parameter case then asserts that both the synced list and the replayed copy equal
 * the target, within the case's step budget.
 */
#include "models/RowSync.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantalo {
namespace {

// Replays each announced step on its own copy of the rows, as a view does, so a
// wrong index in any step shows as a difference at the end.
struct ReplayingView {
    std::vector<char> rows;
    // This refers to the list being synced. endInsert reads the new values from it, so that list
    // must already hold them when the insert ends.
    std::vector<char>& source;
    size_t pendingFirst = 0, pendingLast = 0, pendingFrom = 0, pendingTo = 0;
    int steps = 0;
    // Ranges are inclusive, first to last. Each begin only records its range, and the matching end
    // applies it and counts one step.
    void beginRemove(size_t first, size_t last) { pendingFirst = first, pendingLast = last; }
    void endRemove() {
        rows.erase(rows.begin() + long(pendingFirst), rows.begin() + long(pendingLast) + 1);
        ++steps;
    }
    void beginInsert(size_t first, size_t last) { pendingFirst = first, pendingLast = last; }
    void endInsert() {
        rows.insert(rows.begin() + long(pendingFirst), source.begin() + long(pendingFirst),
                    source.begin() + long(pendingLast) + 1);
        ++steps;
    }
    void beginMove(size_t from, size_t to) {
        // An ASSERT here returns only from beginMove, leaving the pending indices of the previous
        // step in place.
        ASSERT_LT(to, from) << "moves go up";
        pendingFrom = from, pendingTo = to;
    }
    void endMove() {
        char moved = rows[pendingFrom];
        rows.erase(rows.begin() + long(pendingFrom));
        rows.insert(rows.begin() + long(pendingTo), moved);
        ++steps;
    }
};

struct SyncCase {
    const char* name;
    std::string from, to;
    int maximumSteps;  // a change touches only what differs
};

class RowSyncTest : public ::testing::TestWithParam<SyncCase> {};

TEST_P(RowSyncTest, AnnouncedStepsLeadToTheTarget) {
    const SyncCase& c = GetParam();
    std::vector<char> rows(c.from.begin(), c.from.end());
    const std::vector<char> target(c.to.begin(), c.to.end());
    // Both members take the synced list. The first is copied into the view's own rows, and the
    // second binds source to the list itself.
    ReplayingView view{rows, rows};
    syncRows(rows, target, view);
    EXPECT_EQ(rows, target);
    EXPECT_EQ(view.rows, target);
    // For example, "abcd" becomes "dcba" in three upward moves: d to 0 gives "dabc", c to 1 gives
    // "dcab", b to 2 gives "dcba".
    EXPECT_LE(view.steps, c.maximumSteps);
}

INSTANTIATE_TEST_SUITE_P(RowSync, RowSyncTest,
                         ::testing::Values(SyncCase{"Unchanged", "abc", "abc", 0},
                                           SyncCase{"FillEmpty", "", "abc", 1},
                                           SyncCase{"EmptyAll", "abc", "", 1},
                                           SyncCase{"InsertInMiddle", "ad", "abcd", 1},
                                           SyncCase{"RemoveRuns", "abcdef", "cf", 2},
                                           SyncCase{"OneRowMovesUp", "abcd", "adbc", 1},
                                           SyncCase{"Reverse", "abcd", "dcba", 3},
                                           SyncCase{"RemoveInsertAndMove", "abcde", "xeayc", 5}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantalo
