/*
 * Exercises four compact field holders used by records. SparseText shares one stored text between
 * copies, and between equal texts read with loaded(). OptionalDate treats NaN as no date.
 * CompactDecimal fits in eight bytes yet reads back amounts too large for its word. RecordUUID
 * keeps any text whole and behaves like a string. Each test round-trips values and checks that
 * copies, assignments and moves stay independent of one another.
 */
#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

#include "formats/CompactDecimal.h"
#include "formats/OptionalDate.h"
#include "formats/RecordUUID.h"
#include "formats/SparseText.h"

using namespace vantalo;

// Comparing the addresses returned by get() proves that a copy shares storage rather than
// duplicating the text. Assigning a new value to b must then detach b only.
TEST(SparseText, CopiesShareOneTextAndSettingOneLeavesTheOthers) {
    SparseText a(std::optional<std::string>("ABC"));
    SparseText b = a;
    EXPECT_EQ(&a.get(), &b.get());
    b = std::optional<std::string>("XYZ");
    EXPECT_EQ(a.get(), "ABC");
    EXPECT_EQ(b.get(), "XYZ");

    // b shares a's text again before reset, so reset must drop only b's hold on it.
    b = a;
    b.reset();
    EXPECT_EQ(a.get(), "ABC");
    EXPECT_EQ(b.get(), std::nullopt);

    // Self-assignment through a reference must leave the text intact.
    SparseText& self = a;
    a = self;
    EXPECT_EQ(a.get(), "ABC");
    SparseText moved = std::move(a);
    EXPECT_EQ(moved.get(), "ABC");
    EXPECT_FALSE(a.has_value());  // NOLINT(bugprone-use-after-move): a moved-from field is none
}

// Loading equal content twice returns the same storage for both, while different content keeps its
// own.
TEST(SparseText, TextsReadAgainShareOneCopyAndTheEmptyTextIsAValue) {
    const SparseText first = SparseText::loaded("8F0C6D3E-1A2B-4C5D-9E8F-0123456789AB");
    const SparseText other = SparseText::loaded("another");
    const SparseText again = SparseText::loaded("8F0C6D3E-1A2B-4C5D-9E8F-0123456789AB");
    EXPECT_EQ(&first.get(), &again.get());
    EXPECT_EQ(other.get(), "another");
    // The empty text is a present value, distinct from none.
    const SparseText empty = SparseText::loaded("");
    EXPECT_TRUE(empty.has_value());
    EXPECT_EQ(empty.get(), "");
}

// Records are read on other threads (renderings): copies made and dropped there
// must not free a text another copy still reads.
TEST(SparseText, CopiesOnManyThreadsKeepTheTextAlive) {
    // Four threads each make and drop 10000 copies of one shared field. Any copy that reads
    // something other than the original text calls std::abort, which ends the run at once.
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
    // After every copy is gone, the original still holds its text: dropping the copies did not
    // free it.
    EXPECT_EQ(shared.get(), "CLIENT");
}

// Zero and negative fractional seconds are real dates. Only none and NaN count as absent, and
// converting back to std::optional<Date> must agree with has_value.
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
    // A default-constructed OptionalDate is none. Assigning a Date sets it, operator* and
    // operator-> reach the date, and assigning nullopt makes it test false again.
    OptionalDate set;
    set = Date{5};
    EXPECT_EQ(*set, Date{5});
    EXPECT_EQ(set->addingSeconds(1), Date{6});
    set = std::nullopt;
    EXPECT_FALSE(set);
}

// Every amount comes back digit for digit (scale and sign included), whether it
// fits the word or needs a Decimal of its own.
TEST(CompactDecimal, EveryAmountReadsBackExactly) {
    // Covers zero, both signs, fractional scale, a tiny value and the two sides of the in-word
    // coefficient limit. It also covers a 38-digit negative and the exponents 127 and -128.
    const char* texts[] = {"0",
                           "1",
                           "-1",
                           "12.50",
                           "-0.01",
                           "0.000000000000000000000000001",
                           "18014398509481983",      // the largest coefficient in the word
                           "18014398509481984",      // one more: on its own
                           "-99999999999999999999999999999999999999",
                           "1E+127",
                           "1E-128",
                           "123456789.123456789"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Decimal d = Decimal::fromText(text);
        CompactDecimal c(d);
        Decimal back = c.get();
        // Text, exponent, sign and coefficient are checked separately, so "12.50" cannot come back
        // as the equal amount "12.5".
        EXPECT_EQ(back.text(), d.text());
        EXPECT_EQ(back.exponent(), d.exponent());
        EXPECT_EQ(back.isNegative(), d.isNegative());
        EXPECT_TRUE(back.coefficient() == d.coefficient());

        CompactDecimal copy = c;  // a deep copy: the original may go first
        CompactDecimal assigned;
        assigned = copy;
        // The original is overwritten after copying to prove that copy and assigned own their
        // contents.
        c = Decimal(7);
        EXPECT_EQ(copy.get().text(), d.text());
        EXPECT_EQ(assigned.get().text(), d.text());
        EXPECT_TRUE(copy == d);
        EXPECT_TRUE(copy == assigned);
        CompactDecimal moved = std::move(copy);
        EXPECT_EQ(moved.get().text(), d.text());
    }
    // NaN survives packing, and a default-constructed value reads back as zero.
    EXPECT_TRUE(CompactDecimal(Decimal::notANumber()).get().isNaN());
    EXPECT_TRUE(CompactDecimal().get().isZero());
    // The whole holder must fit in eight bytes.
    EXPECT_EQ(sizeof(CompactDecimal), 8u);
}

// Equality is by amount, not by text or scale. For NaN the test only requires the same answer
// Decimal itself gives.
TEST(CompactDecimal, ComparesAsTheDecimalsItHolds) {
    // 1.5 typed as "1.50" is the same amount: setting it is no change.
    EXPECT_TRUE(CompactDecimal(Decimal::fromText("1.5")) == Decimal::fromText("1.50"));
    EXPECT_FALSE(CompactDecimal(Decimal::fromText("1.5")) == Decimal::fromText("-1.5"));
    EXPECT_TRUE(CompactDecimal(Decimal::fromText("18014398509481984")) ==
                CompactDecimal(Decimal::fromText("18014398509481984")));
    EXPECT_EQ(CompactDecimal(Decimal::notANumber()) == CompactDecimal(Decimal::notANumber()),
              Decimal::notANumber() == Decimal::notANumber());
}

// The texts are the empty text, a short one, a UUID-shaped one, a longer one, one with an embedded
// NUL and one of 5000 bytes. Nothing may rely on a fixed length or a terminator.
TEST(RecordUUID, KeepsAnyTextWholeAndComparesAsText) {
    const std::string texts[] = {"", "B1", "8F0C6D3E-1A2B-4C5D-9E8F-0123456789AB",
                                 "8F0C6D3E-1A2B-4C5D-9E8F-0123456789AB-longer-than-a-uuid",
                                 std::string("with\0nul", 9), std::string(5000, 'x')};
    for (const std::string& text : texts) {
        // Only the first 60 characters are traced, so the 5000-byte case does not flood the
        // output.
        SCOPED_TRACE(text.substr(0, 60));
        RecordUUID u(text);
        EXPECT_EQ(u.view(), text);
        EXPECT_EQ(u.size(), text.size());
        EXPECT_EQ(u.empty(), text.empty());
        RecordUUID copy = u;
        RecordUUID assigned(std::string_view("other"));
        assigned = copy;
        u = RecordUUID(std::string_view("replaced"));
        EXPECT_EQ(copy, text);
        EXPECT_EQ(assigned, copy);
        EXPECT_EQ(std::string(assigned), text);
        EXPECT_EQ("<" + assigned + ">", "<" + text + ">");
        // The hash must equal std::hash of the same string_view, so a RecordUUID and its text hash
        // alike.
        EXPECT_EQ(std::hash<RecordUUID>{}(copy), std::hash<std::string_view>{}(text));
    }
    // Ordering and inequality follow the bytes, so case matters.
    EXPECT_LT(RecordUUID(std::string_view("A")), RecordUUID(std::string_view("B")));
    EXPECT_NE(RecordUUID(std::string_view("A")), RecordUUID(std::string_view("a")));
}
