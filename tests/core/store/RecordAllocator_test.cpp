#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "store/RecordAllocator.h"

using namespace vantalo;

namespace {
struct Row {
    explicit Row(int n) : number(n), text("row " + std::to_string(n) + " with a text longer than a small string") {}
    int number;
    std::string text;
};
}  // namespace

// Records made from slabs keep their own values however many are made and
// dropped, on whatever thread the last owner lets go, and dropped blocks serve
// the next records.
TEST(RecordAllocator, BlocksStayApartAndFreedOnesAreReusedFromAnyThread) {
    std::vector<std::shared_ptr<Row>> rows;
    for (int i = 0; i < 5000; ++i) rows.push_back(std::allocate_shared<Row>(RecordAllocator<Row>(), i));
    std::set<const Row*> distinct;
    for (const auto& r : rows) distinct.insert(r.get());
    EXPECT_EQ(distinct.size(), rows.size());

    // Half are dropped on other threads while this one makes more.
    std::vector<std::shared_ptr<Row>> firstHalf(rows.begin(), rows.begin() + 2500);
    rows.erase(rows.begin(), rows.begin() + 2500);
    std::thread a([half = std::vector(firstHalf.begin(), firstHalf.begin() + 1250)]() mutable { half.clear(); });
    std::thread b([half = std::vector(firstHalf.begin() + 1250, firstHalf.end())]() mutable { half.clear(); });
    firstHalf.clear();
    std::vector<std::shared_ptr<Row>> more;
    for (int i = 5000; i < 6000; ++i) more.push_back(std::allocate_shared<Row>(RecordAllocator<Row>(), i));
    a.join();
    b.join();
    for (int i = 6000; i < 7500; ++i) more.push_back(std::allocate_shared<Row>(RecordAllocator<Row>(), i));

    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->number, int(i) + 2500);
        EXPECT_EQ(rows[i]->text, "row " + std::to_string(i + 2500) + " with a text longer than a small string");
    }
    for (size_t i = 0; i < more.size(); ++i) EXPECT_EQ(more[i]->number, int(i) + 5000);
#if !defined(__SANITIZE_ADDRESS__)
    // Once the threads have let go, the dropped blocks serve the records made
    // after them (those made meanwhile may have come from a new slab).
    size_t reused = 0;
    for (const auto& r : more) reused += distinct.count(r.get());
    EXPECT_GE(reused, 1500u);
#endif
}
