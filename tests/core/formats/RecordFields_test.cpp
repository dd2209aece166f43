#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

#include "formats/OptionalDate.h"
#include "formats/SparseText.h"

using namespace vantalo;

TEST(SparseText, CopiesShareOneTextAndSettingOneLeavesTheOthers) {
    SparseText a(std::optional<std::string>("ABC"));
    SparseText b = a;
    EXPECT_EQ(&a.get(), &b.get());
    b = std::optional<std::string>("XYZ");
    EXPECT_EQ(a.get(), "ABC");
    EXPECT_EQ(b.get(), "XYZ");

    b = a;
    b.reset();
    EXPECT_EQ(a.get(), "ABC");
    EXPECT_EQ(b.get(), std::nullopt);

    SparseText& self = a;
    a = self;
    EXPECT_EQ(a.get(), "ABC");
    SparseText moved = std::move(a);
    EXPECT_EQ(moved.get(), "ABC");
    EXPECT_FALSE(a.has_value());  // NOLINT(bugprone-use-after-move): a moved-from field is none
}

TEST(SparseText, TextsReadAgainShareOneCopyAndTheEmptyTextIsAValue) {
    const SparseText first = SparseText::loaded("8F0C6D3E-1A2B-4C5D-9E8F-0123456789AB");
    const SparseText other = SparseText::loaded("another");
    const SparseText again = SparseText::loaded("8F0C6D3E-1A2B-4C5D-9E8F-0123456789AB");
    EXPECT_EQ(&first.get(), &again.get());
    EXPECT_EQ(other.get(), "another");
    const SparseText empty = SparseText::loaded("");
    EXPECT_TRUE(empty.has_value());
    EXPECT_EQ(empty.get(), "");
}

// Records are read on other threads (renderings): copies made and dropped there
// must not free a text another copy still reads.
TEST(SparseText, CopiesOnManyThreadsKeepTheTextAlive) {
    SparseText shared = SparseText::loaded("CLIENT");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&shared] {
            for (int i = 0; i < 10000; ++i) {
                SparseText copy = shared;
                if (copy.get() != "CLIENT") std::abort();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(shared.get(), "CLIENT");
}

TEST(OptionalDate, NoneIsToldApartFromEveryRealDate) {
    struct Case {
        std::optional<Date> in;
        bool has;
    };
    const Case cases[] = {
        {std::nullopt, false},
        {Date{0}, true},  // the first second of 1970 is a date
        {Date{-86400.5}, true},
        {Date{1.7e9}, true},
        {Date{std::numeric_limits<double>::quiet_NaN()}, false},  // as the store keeps it: NULL
    };
    for (const auto& c : cases) {
        OptionalDate d(c.in);
        EXPECT_EQ(d.has_value(), c.has);
        if (c.has) {
            EXPECT_EQ(d.get(), c.in);
        }
        EXPECT_EQ(std::optional<Date>(d).has_value(), c.has);
    }
    OptionalDate set;
    set = Date{5};
    EXPECT_EQ(*set, Date{5});
    EXPECT_EQ(set->addingSeconds(1), Date{6});
    set = std::nullopt;
    EXPECT_FALSE(set);
}
