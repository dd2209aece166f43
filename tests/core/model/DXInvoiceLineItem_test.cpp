/*
 * Tests the line item model and its storage. The first part covers the defaults of a new row, how
 * each cost type turns its inputs into a cost, the hours and clock texts, and the description
 * extras with and without the business's word pairs. It also covers blueprint and deletion rules
 * and duplication. Rows are built either alone or through ModelWorld, which links them to an
 * invoice whose client and business the row can reach. The store tests use a fixture that gives
 * each test a fresh SQLite file holding the line-item table. In those tests, saving reports
 * Inserted, Updated or Nothing, and loading returns the records together with an optional error
 * text.
 */
#include "model/DXInvoiceLineItem.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "model/DXWordPair.h"
#include "platform/Logger.h"
#include "store/DXDatabase.h"
#include "fakes/FreshUUID.h"
#include "support/TempDir.h"
#include "core/model/ModelWorld.h"
#include "fakes/MemoryLogger.h"

namespace vantalo {
namespace {

using test::ModelWorld;

// Builds a row with a fresh uuid and the given cost type and nothing else set, so cost() depends
// only on the setters the test calls next.
std::shared_ptr<DXInvoiceLineItem> costOf(int32_t type) {
    auto r = std::make_shared<DXInvoiceLineItem>(freshUUID());
    r->setCostType(type);
    return r;
}

TEST(DXInvoiceLineItemTest, NewRowIsAFreeFixedRowTaxableInBothSlots) {
    DXInvoiceLineItem r(freshUUID());
    EXPECT_EQ(r.cost(), Decimal(0));
    EXPECT_TRUE(r.costTypeIsFixed());
    EXPECT_EQ(r.costTypeAsString(), "Fixed");
    EXPECT_EQ(r.quantityOfProduct(), Decimal(1));
    EXPECT_TRUE(r.taxableForTax1());
    EXPECT_TRUE(r.taxableForTax2());
    EXPECT_EQ(r.lineItemDescription(), "Line Item Description");
    // 36 characters is the length of a uuid in its hyphenated text form.
    EXPECT_EQ(r.uuid().size(), 36u);
}

TEST(DXInvoiceLineItemTest, TimeCostIsRoundedToCentsHalvesAwayFromZero) {
    // Cost is rate times hours, rounded once to cents with halves away from zero. For example,
    // 1000 s is 0.2777… h, and at 35 that is 9.7222, which gives 9.72. In the same way, 18 s is
    // 0.005 h, which gives 0.01 at rate 1 and -0.01 at rate -1. At 0.25 it gives 0.00125, which
    // rounds to 0, and 126 s at 0.25 gives 0.00875, which rounds to 0.01.
    const struct {
        int32_t seconds;
        const char* rate;
        const char* cost;
    } cases[] = {
        {5400, "40.00", "60"},   {1000, "35.00", "9.72"}, {18, "0.25", "0"},     {18, "1.00", "0.01"},
        {18, "-1.00", "-0.01"},  {126, "0.25", "0.01"},   {0, "75", "0"},        {-5400, "40", "-60"},
        {3600, "0.005", "0.01"}, {1, "3600.004", "1"},
    };
    for (const auto& c : cases) {
        auto r = costOf(costtype::time);
        r->setTimeInSeconds(c.seconds);
        r->setHourlyRate(ModelWorld::dec(c.rate));
        // text() drops trailing zeros, so the expected costs read "60" and "0", not "60.00" and
        // "0.00".
        EXPECT_EQ(r->cost().text(), c.cost) << c.seconds << " s at " << c.rate;
    }
}

// Hours from a multiple of 9 seconds are made without a division; every time,
// on either side of that rule and at the ends of the range, must cost what the
// division gives. A rate of 10^20 brings every digit of the hours into the cents.
TEST(DXInvoiceLineItemTest, HoursOfEveryTimeAreTheExactQuotient) {
    // The list sits on both sides of multiples of 9 (1800 against 1801, 900 against 899), includes
    // both int32 limits and their neighbours, and includes the largest multiples of 9 inside the
    // range.
    std::vector<int32_t> times = {0, 9, -9, 18, 1800, 1801, 5400, 3599, 3600, 360, 900, 899,
                                  INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1, 2147483646 / 9 * 9, -2147483646 / 9 * 9};
    // Adds 401 times from -7400 to 7400 in steps of 37, which land on and off multiples of 9 and
    // of 3600.
    for (int32_t s = -200; s <= 200; ++s) times.push_back(s * 37);
    const Decimal hour(3600);
    for (const char* rate : {"1", "100000000000000000000", "35.75", "-0.01"}) {
        for (int32_t seconds : times) {
            auto r = costOf(costtype::time);
            r->setTimeInSeconds(seconds);
            r->setHourlyRate(ModelWorld::dec(rate));
            const Decimal hours = Decimal(int64_t(seconds)) / hour;
            // Cost uses the unrounded hours, while timeAsHours rounds the hours on their own. So
            // 1000 s shows as 0.28 h yet costs 9.72 at 35, not 0.28 × 35 = 9.8.
            EXPECT_EQ(r->cost().text(), (ModelWorld::dec(rate) * hours).rounded(2).text()) << seconds << " s at " << rate;
            EXPECT_EQ(r->timeAsHours().text(), hours.rounded(2).text()) << seconds;
        }
    }
}

TEST(DXInvoiceLineItemTest, ProductAndDistanceKeepEveryDigit) {
    const struct {
        int32_t type;
        const char *price, *amount, *cost;
    } cases[] = {
        {costtype::product, "1.333", "3", "3.999"},
        {costtype::product, "19.99", "0", "0"},
        {costtype::distance, "0.555", "12.5", "6.9375"},
    };
    // Product and distance costs are not rounded: 1.333 × 3 stays 3.999, and 0.555 × 12.5 stays
    // 6.9375.
    for (const auto& c : cases) {
        auto r = costOf(c.type);
        if (c.type == costtype::product) {
            r->setProductCost(ModelWorld::dec(c.price));
            r->setQuantityOfProduct(ModelWorld::dec(c.amount));
        } else {
            r->setMileageCost(ModelWorld::dec(c.price));
            r->setMilesTraveled(ModelWorld::dec(c.amount));
        }
        EXPECT_EQ(r->cost().text(), c.cost) << c.price << " x " << c.amount;
    }
    // Type 5 matches no known cost type, so the cost is zero even with a fixed cost set, and
    // costTypeAsString returns no value.
    auto unknown = costOf(5);
    unknown->setFixedCost(Decimal(7));
    EXPECT_EQ(unknown->cost(), Decimal(0));
    EXPECT_FALSE(unknown->costTypeAsString());
}

TEST(DXInvoiceLineItemTest, SwitchingTheTypeBackRestoresTheTimeCost) {
    auto r = costOf(costtype::time);
    r->setTimeInSeconds(5400);
    r->setHourlyRate(Decimal(40));
    r->setFixedCost(Decimal(5));
    // Each type keeps its own inputs, so switching to Fixed and back to Time recovers 5400 s × 40
    // = 60 rather than the fixed 5.
    r->setCostType(costtype::fixed);
    EXPECT_EQ(r->cost().text(), "5");
    r->setCostType(costtype::time);
    EXPECT_EQ(r->cost().text(), "60");
}

TEST(DXInvoiceLineItemTest, HoursAndClockTexts) {
    ModelWorld world;  // en_US
    const struct {
        int32_t seconds;
        const char *hours, *hoursText, *clock, *clockMinutes;
    } cases[] = {
        {5400, "1.5", "1.50", "1:30:00", "1:30"},   {100, "0.03", "0.03", "0:01:40", "0:01"},
        {30, "0.01", "0.01", "0:00:30", "0:00"},    {0, "0", "0.00", "0:00:00", "0:00"},
        {18, "0.01", "0.01", "0:00:18", "0:00"},    {54, "0.02", "0.02", "0:00:54", "0:00"},
        {59, "0.02", "0.02", "0:00:59", "0:00"},    {90061, "25.02", "25.02", "25:01:01", "25:01"},
        {5415, "1.5", "1.50", "1:30:15", "1:30"},   {-18, "-0.01", "-0.01", "0:00:-18", "0:00"},
    };
    // Decimal hours round to cents, with halves away from zero: 54 s is 0.015 and gives 0.02, and
    // 5415 s is 1.504… and gives 1.5. The decimal-format text always shows two places. The clock
    // does not wrap at 24 hours (90061 s is 25:01:01), and the minutes form drops the seconds
    // rather than rounding them (59 s gives 0:00).
    for (const auto& c : cases) {
        DXInvoiceLineItem r(freshUUID());
        r.setTimeInSeconds(c.seconds);
        EXPECT_EQ(r.timeAsHours().text(), c.hours) << c.seconds;
        EXPECT_EQ(r.timeAsHoursInDecimalFormat(), c.hoursText) << c.seconds;
        EXPECT_EQ(r.timeAsSecondsUsingFormatter(), c.clock) << c.seconds;
        EXPECT_EQ(r.timeAsMinutesUsingFormatter(), c.clockMinutes) << c.seconds;
    }
}

TEST(DXInvoiceLineItemTest, DescriptionExtrasUseTheBusinessLabelsOrPlainCaptions) {
    ModelWorld world;
    auto invoice = world.invoice();
    auto time = world.row(invoice, "0");
    time->setCostType(costtype::time);
    time->setTimeInSeconds(5400);
    time->setHourlyRate(Decimal(40));
    auto product = world.row(invoice, "0");
    product->setCostType(costtype::product);
    product->setQuantityOfProduct(ModelWorld::dec("1234.5"));
    product->setProductCost(ModelWorld::dec("2.5"));
    auto distance = world.row(invoice, "0");
    distance->setCostType(costtype::distance);
    distance->setMilesTraveled(Decimal(12));
    distance->setMileageCost(ModelWorld::dec("0.55"));
    auto fixed = world.row(invoice, "12");

    // No word pairs: plain captions.
    EXPECT_EQ(time->lineItemDescriptionExtras(), "(Hours: 1.50 Rate: $40.00)");
    // The quantity gets grouping separators (1,234.5) and keeps its single decimal, while money
    // shows two places with the currency sign.
    EXPECT_EQ(product->lineItemDescriptionExtras(), "(Quantity: 1,234.5 Unit Cost: $2.50)");
    EXPECT_EQ(distance->lineItemDescriptionExtras(), "(Miles: 12 Mileage Rate: $0.55)");
    EXPECT_EQ(fixed->lineItemDescriptionExtras(), "");

    // Word pairs named DX_Hours and DX_Rate replace those two captions. They are set after the
    // first calls, so the expectation below shows the row reads them at call time rather than
    // keeping the earlier captions.
    std::vector<std::shared_ptr<DXWordPair>> pairs;
    for (auto [name, value] : {std::pair{"DX_Hours", "Stunden"}, std::pair{"DX_Rate", "Satz"}}) {
        auto p = std::make_shared<DXWordPair>(freshUUID(), Date{});
        p->setWordPairName(std::string(name));
        p->setWordPairValue(std::string(value));
        pairs.push_back(p);
    }
    world.business->setWordPairArray(pairs);
    EXPECT_EQ(time->lineItemDescriptionExtras(), "(Stunden: 1.50 Satz: $40.00)");
}

TEST(DXInvoiceLineItemTest, BlueprintDeletionAndDuplicates) {
    ModelWorld world;
    auto invoice = world.invoice();
    auto r = world.row(invoice, "10");
    EXPECT_FALSE(r->isBlueprint());
    // Only the uuid of the business makes the row a blueprint; the uuid of the client and an
    // unknown uuid both leave it an ordinary row.
    r->setBlueprintOfBusinessUUID(world.client->uuid());
    EXPECT_FALSE(r->isBlueprint());  // a client owns no blueprints
    r->setBlueprintOfBusinessUUID(std::string("NO-SUCH-COMPANY"));
    EXPECT_FALSE(r->isBlueprint());
    r->setBlueprintOfBusinessUUID(world.business->uuid());
    EXPECT_TRUE(r->isBlueprint());

    r->setNote(std::string("a < b & c\nnext"));
    // The note is escaped for HTML (< and &), and each newline becomes a line break tag.
    EXPECT_EQ(r->noteAsHTML(), "a &lt; b &amp; c<br />next");

    // The copy has a new uuid and no blueprint mark but the same invoice, cost and note. It takes
    // the given creation date and counts as new and unsaved, so the next save inserts it.
    auto copy = r->duplicate(Date{42});
    EXPECT_NE(copy->uuid(), r->uuid());
    EXPECT_FALSE(copy->blueprintOfBusinessUUID());
    EXPECT_EQ(copy->lineItemOfInvoiceUUID(), invoice->uuid());
    EXPECT_EQ(copy->cost(), r->cost());
    EXPECT_EQ(copy->note(), r->note());
    EXPECT_EQ(copy->createdOn(), Date{42});
    EXPECT_TRUE(copy->hasChangedSinceSave());
    EXPECT_FALSE(copy->hasBeenInsertedIntoDB());

    EXPECT_FALSE(r->isDeleted());
    invoice->setDeletedOn(Date{1});
    // The row reports deleted while its invoice is deleted, yet its own deletedOn stays empty.
    EXPECT_TRUE(r->isDeleted());  // through its invoice
    EXPECT_FALSE(r->deletedOn());
    invoice->setDeletedOn(std::nullopt);
    // Clearing world.invoices leaves the row with no reachable invoice, so invoice() is empty and
    // isDeleted falls back to the row's own date.
    world.invoices.clear();  // the invoice is gone: only the row's own mark counts
    EXPECT_FALSE(r->isDeleted());
    EXPECT_FALSE(r->invoice());
}

// SetUp opens the database and creates the line-item table; each ASSERT ends the test at once if a
// step fails.
class LineItemStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.executeUpdate(DXInvoiceLineItem::newTableSQLiteCommand()));
    }
    // dir and log are declared before db, so they are built before it and destroyed after it,
    // because db is constructed from a file inside dir and from log.
    test::TempDir dir;
    MemoryLogger log;
    DXDatabase db{dir.file("store.sqlite"), log};
};

TEST_F(LineItemStoreTest, SavedRowsLoadWithEveryDigit) {
    DXInvoiceLineItem r(freshUUID(), Date{100});
    r.setCostType(costtype::product);
    r.setProductCost(ModelWorld::dec("1.333"));
    r.setQuantityOfProduct(ModelWorld::dec("3"));
    r.setHourlyRate(ModelWorld::dec("12.50"));
    r.setTimeInSeconds(1000);
    r.setTaxableForTax2(false);
    r.setDatePerformed(Date{5000.5});
    r.setNote(std::string("two\nlines"));
    r.setExpenseCategoryUUID(std::string("CATEGORY"));
    r.setLineItemOfInvoiceUUID(std::string("INVOICE"));
    auto shared = std::make_shared<DXInvoiceLineItem>(r);
    // The first save inserts and stamps updatedOn with 200. With no setter called since, the
    // second save writes nothing and reports Nothing.
    EXPECT_EQ(DXInvoiceLineItem::mapping().saveToDB(*shared, db, Date{200}), SaveOutcome::Inserted);
    EXPECT_EQ(DXInvoiceLineItem::mapping().saveToDB(*shared, db, Date{300}), SaveOutcome::Nothing);

    auto loaded = DXInvoiceLineItem::loadFromDB(db, Date{400}, nullptr);
    ASSERT_FALSE(loaded.error);
    ASSERT_EQ(loaded.records.size(), 1u);
    const auto& l = *loaded.records[0];
    EXPECT_EQ(l.uuid(), r.uuid());
    // The product cost comes back with all three decimals. The hourly rate entered as 12.50 reads
    // back as 12.5 because text() drops the trailing zero.
    EXPECT_EQ(l.cost().text(), "3.999");
    EXPECT_EQ(l.hourlyRate().text(), "12.5");
    EXPECT_EQ(l.timeInSeconds(), 1000);
    EXPECT_TRUE(l.taxableForTax1());
    EXPECT_FALSE(l.taxableForTax2());
    // A fractional date survives the round trip unchanged.
    EXPECT_EQ(l.datePerformed(), Date{5000.5});
    EXPECT_EQ(l.note(), "two\nlines");
    EXPECT_EQ(l.expenseCategoryUUID(), "CATEGORY");
    EXPECT_EQ(l.lineItemOfInvoiceUUID(), "INVOICE");
    EXPECT_EQ(l.createdOn(), Date{100});
    EXPECT_EQ(l.updatedOn(), Date{200});
    EXPECT_FALSE(l.deletedOn());
    // Freshly loaded rows are marked as saved and unchanged.
    EXPECT_FALSE(l.hasChangedSinceSave());
    EXPECT_TRUE(l.hasBeenInsertedIntoDB());

    // A text taken away is stored as none and loads as none; the others stay.
    shared->setNote(std::nullopt);
    shared->setBlueprintOfBusinessUUID(std::string(""));
    shared->setHasChangedSinceSave(true);  // a list's observer marks it; this row is in none
    EXPECT_EQ(DXInvoiceLineItem::mapping().saveToDB(*shared, db, Date{500}), SaveOutcome::Updated);
    auto again = DXInvoiceLineItem::loadFromDB(db, Date{600}, nullptr);
    ASSERT_EQ(again.records.size(), 1u);
    EXPECT_EQ(again.records[0]->note(), std::nullopt);
    // An empty text loads as an empty text, kept apart from none, as the note shows.
    EXPECT_EQ(again.records[0]->blueprintOfBusinessUUID(), "");
    EXPECT_EQ(again.records[0]->expenseCategoryUUID(), "CATEGORY");
}

// Rows of one invoice loaded together keep one copy of its uuid; moving one row
// to another invoice (or copying a row) leaves the others where they were.
TEST_F(LineItemStoreTest, RowsOfOneInvoiceShareItsUuidAndStayIndependent) {
    for (const char* invoice : {"INVOICE-A", "INVOICE-A", "INVOICE-B", "INVOICE-A"}) {
        auto r = std::make_shared<DXInvoiceLineItem>(freshUUID(), Date{1});
        r->setLineItemOfInvoiceUUID(std::string(invoice));
        ASSERT_EQ(DXInvoiceLineItem::mapping().saveToDB(*r, db, Date{2}), SaveOutcome::Inserted);
    }
    auto loaded = DXInvoiceLineItem::loadFromDB(db, Date{3}, nullptr);
    ASSERT_EQ(loaded.records.size(), 4u);
    auto& rows = loaded.records;
    // Comparing addresses checks that the two rows share a single string, not merely equal
    // strings.
    EXPECT_EQ(&rows[0]->lineItemOfInvoiceUUID(), &rows[1]->lineItemOfInvoiceUUID());
    EXPECT_EQ(rows[2]->lineItemOfInvoiceUUID(), "INVOICE-B");
    EXPECT_EQ(rows[3]->lineItemOfInvoiceUUID(), "INVOICE-A");

    auto copy = std::make_shared<DXInvoiceLineItem>(*rows[0]);
    // Changing one row's invoice, or clearing it, leaves the other rows and the copy on INVOICE-A,
    // so the shared text is never changed in place.
    rows[1]->setLineItemOfInvoiceUUID(std::string("INVOICE-C"));
    rows[0]->setLineItemOfInvoiceUUID(std::nullopt);
    EXPECT_EQ(rows[0]->lineItemOfInvoiceUUID(), std::nullopt);
    EXPECT_EQ(rows[1]->lineItemOfInvoiceUUID(), "INVOICE-C");
    EXPECT_EQ(rows[3]->lineItemOfInvoiceUUID(), "INVOICE-A");
    EXPECT_EQ(copy->lineItemOfInvoiceUUID(), "INVOICE-A");

    rows[1]->setHasChangedSinceSave(true);
    // Only rows[1] is saved. The cleared invoice uuid of rows[0] never reaches the table, so it
    // loads as INVOICE-A again, and the rows load in the order they were inserted.
    ASSERT_EQ(DXInvoiceLineItem::mapping().saveToDB(*rows[1], db, Date{5}), SaveOutcome::Updated);
    auto again = DXInvoiceLineItem::loadFromDB(db, Date{6}, nullptr);
    ASSERT_EQ(again.records.size(), 4u);
    std::vector<std::optional<std::string>> invoices;
    for (const auto& r : again.records) invoices.push_back(r->lineItemOfInvoiceUUID());
    EXPECT_EQ(invoices, (std::vector<std::optional<std::string>>{"INVOICE-A", "INVOICE-C", "INVOICE-B", "INVOICE-A"}));
}

// A loaded description replaces the long default whatever its length; a short
// one keeps no heap block of the default's for the session.
TEST_F(LineItemStoreTest, LoadedDescriptionsOfEveryLengthReplaceTheDefault) {
    // The lengths run from none and empty up to a text longer than the default description.
    const std::optional<std::string> descriptions[] = {std::string("Design"), std::string(""), std::nullopt,
                                                       std::string("Fifteen chars!!"),
                                                       std::string("A description longer than the default one")};
    for (const auto& d : descriptions) {
        auto r = std::make_shared<DXInvoiceLineItem>(freshUUID(), Date{1});
        r->setLineItemDescription(d);
        ASSERT_EQ(DXInvoiceLineItem::mapping().saveToDB(*r, db, Date{2}), SaveOutcome::Inserted);
    }
    auto loaded = DXInvoiceLineItem::loadFromDB(db, Date{3}, nullptr);
    ASSERT_EQ(loaded.records.size(), std::size(descriptions));
    for (size_t i = 0; i < std::size(descriptions); ++i) {
        const auto& got = loaded.records[i]->lineItemDescription();
        EXPECT_EQ(got, descriptions[i]);
        // Only texts that fit in an empty string's inline capacity are checked. Each must report
        // that same capacity, which would not hold if the loaded string kept the buffer of the
        // default description.
        if (got && got->size() <= std::string().capacity()) {
            EXPECT_EQ(got->capacity(), std::string().capacity());
        }
    }
}

TEST_F(LineItemStoreTest, AnUnknownStoredCostTypeStopsTheLoadWithItsValue) {
    // Both values stored outside the known cost types stop the load. The error names the stored
    // value, and no records are returned at all.
    for (int stored : {0, 5}) {
        auto r = std::make_shared<DXInvoiceLineItem>(freshUUID());
        DXInvoiceLineItem::mapping().saveToDB(*r, db, Date{1});
        ASSERT_TRUE(db.executeUpdate("update invoice_line_items set costType = " + std::to_string(stored)));
        auto loaded = DXInvoiceLineItem::loadFromDB(db, Date{2}, nullptr);
        ASSERT_TRUE(loaded.error) << stored;
        EXPECT_EQ(*loaded.error, "Could not determine the costType for this line item. costTypeIntValue:" +
                                     std::to_string(stored));
        EXPECT_TRUE(loaded.records.empty());
        // Emptying the table makes the next pass load exactly one row again.
        ASSERT_TRUE(db.executeUpdate("delete from invoice_line_items"));
    }
}

}  // namespace
}  // namespace vantalo
