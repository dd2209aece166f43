/*
 * Tests the invoice model: its defaults, subtotal and the two tax slots (separate or compound),
 * rounding of tax, detection of figures beyond Decimal's exact range, deletion, paid and overdue
 * status, shown columns, row order, total time, texts and paths, undoable row changes,
 * duplication, and the SQLite round trip. The fixture's ModelWorld holds the client, business,
 * clock, context and a map of payments keyed by invoice uuid. world.row adds a Fixed row of the
 * given cost to an invoice. Tests change what is paid by writing world.paid before asking for
 * totals or status.
 */
#include "model/DXInvoice.h"

#include <gtest/gtest.h>

#include "core/model/ModelWorld.h"
#include "platform/Logger.h"
#include "platform/UndoManager.h"
#include "store/DXDatabase.h"
#include "fakes/FreshUUID.h"
#include "support/TempDir.h"
#include "fakes/MemoryLogger.h"

namespace vantalo {
namespace {

using test::ModelWorld;

class DXInvoiceTest : public ::testing::Test {
protected:
    ModelWorld world;
    // world is declared first, so it is fully built before world.invoice() runs in this
    // initializer.
    std::shared_ptr<DXInvoice> invoice = world.invoice();

    // Rows of 100.00 (taxable 1 and 2) and 50.00 (taxable 1 only); GST 5, PST 7.
    void gstPst() {
        world.row(invoice, "100.00");
        world.row(invoice, "50.00")->setTaxableForTax2(false);
        invoice->setTax1Label(std::string("GST"));
        invoice->setTax1Rate(Decimal(5));
        invoice->setTax2Label(std::string("PST"));
        invoice->setTax2Rate(Decimal(7));
    }
};

TEST_F(DXInvoiceTest, NewInvoiceDefaultsAndZeroFigures) {
    EXPECT_EQ(invoice->status(), "Open");
    EXPECT_EQ(invoice->invoiceNumber(), "0001");
    EXPECT_TRUE(invoice->dueOnReceipt());
    EXPECT_EQ(invoice->currentTemplate(), "Redur Odiz");
    EXPECT_TRUE(invoice->pdfRepresentationIsOld());
    EXPECT_EQ(invoice->countOfLineItemArray(), 0u);
    for (const Decimal& figure : {invoice->subtotalCost(), invoice->tax1Cost(), invoice->tax2Cost(),
                                  invoice->totalCost(), invoice->totalDue(), invoice->totalTimeAsHours()})
        EXPECT_EQ(figure, Decimal(0));
    EXPECT_FALSE(invoice->isPaid());
    EXPECT_FALSE(invoice->isOverdue());
    EXPECT_TRUE(invoice->allLineItemsAreTaxableForTaxesWeAreUsing());
    EXPECT_EQ(invoice->subtotalCostUsingFormatter(), "$0.00");
}

// Subtotal 150; tax 1 is 5% of 150, which is 7.5. When separate, tax 2 is 7% of the 100 row only,
// which is 7, for a total of 164.5. When compound, tax 2's base gains all of tax 1, giving 100 +
// 7.5 = 107.5 and 7.525, which rounds to 7.53, for a total of 150 + 7.5 + 7.53 = 165.03.
TEST_F(DXInvoiceTest, GstAndPstSeparateAndCompound) {
    gstPst();
    const struct {
        bool cumulative;
        const char *subtotal, *taxable1, *tax1, *taxable2, *tax2, *total;
    } cases[] = {
        {false, "150", "150", "7.5", "100", "7", "164.5"},
        {true, "150", "150", "7.5", "107.5", "7.53", "165.03"},  // 7.525 rounds away from zero
    };
    for (const auto& c : cases) {
        invoice->setTax2Cumulative(c.cumulative);
        EXPECT_EQ(invoice->subtotalCost().text(), c.subtotal);
        EXPECT_EQ(invoice->taxable1().text(), c.taxable1);
        EXPECT_EQ(invoice->tax1Cost().text(), c.tax1);
        EXPECT_EQ(invoice->taxable2().text(), c.taxable2);
        EXPECT_EQ(invoice->tax2Cost().text(), c.tax2);
        EXPECT_EQ(invoice->totalCost().text(), c.total);
    }
    // The formatter sees the last case in the loop, which is compound.
    EXPECT_EQ(invoice->totalCostUsingFormatter(), "$165.03");
    EXPECT_EQ(invoice->taxLabel1WithRate(), "GST (5%)");
    // The 50 row is not taxable for slot 2, which is in use.
    EXPECT_FALSE(invoice->allLineItemsAreTaxableForTaxesWeAreUsing());
}

TEST_F(DXInvoiceTest, ASlotIsUsedOnlyWithALabelAndATaxableRow) {
    gstPst();
    invoice->setTax2Label(std::string(""));
    // With an empty label, slot 2 is unused: its base and tax are zero and the total is 150 + 7.5.
    // Because both rows are taxable for slot 1, every row is taxable for the slots still in use.
    EXPECT_FALSE(invoice->usingTax2());
    EXPECT_EQ(invoice->taxable2(), Decimal(0));
    EXPECT_EQ(invoice->tax2Cost(), Decimal(0));
    EXPECT_EQ(invoice->totalCost().text(), "157.5");
    EXPECT_TRUE(invoice->allLineItemsAreTaxableForTaxesWeAreUsing());

    for (const auto& row : invoice->lineItems()) row->setTaxableForTax1(false);
    // A label alone does not put slot 1 in use once no row is taxable for it.
    EXPECT_FALSE(invoice->usingTax1());
    EXPECT_EQ(invoice->tax1Cost(), Decimal(0));
    // A used slot at rate 0 taxes nothing; a slot number other than 1 or 2 never counts.
    invoice->setTax2Label(std::string("PST"));
    invoice->setTax2Rate(Decimal(0));
    // The 100 row is still taxable for slot 2, so giving the slot a label puts it back in use even
    // at rate 0.
    EXPECT_TRUE(invoice->usingTax2());
    EXPECT_EQ(invoice->tax2Cost(), Decimal(0));
    EXPECT_EQ(invoice->taxCostForSlot(3), Decimal(0));
    EXPECT_EQ(invoice->taxableForSlot(0), Decimal(0));
}

TEST_F(DXInvoiceTest, TaxIsRoundedOnceAndTheTotalKeepsItsDigits) {
    world.row(invoice, "99.99");
    invoice->setTax1Label(std::string("Sales Tax"));
    invoice->setTax1Rate(ModelWorld::dec("8.25"));
    EXPECT_EQ(invoice->tax1Cost().text(), "8.25");  // 8.249175
    EXPECT_EQ(invoice->totalCost().text(), "108.24");

    auto product = world.row(invoice, "0");
    product->setCostType(costtype::product);
    product->setProductCost(ModelWorld::dec("1.333"));
    product->setQuantityOfProduct(Decimal(3));
    // The subtotal keeps the product's third decimal, 99.99 + 3.999. Only the tax is rounded to
    // cents, so the total 103.989 + 8.58 ends in 9.
    EXPECT_EQ(invoice->subtotalCost().text(), "103.989");
    EXPECT_EQ(invoice->tax1Cost().text(), "8.58");  // 8.5790925
    EXPECT_EQ(invoice->totalCost().text(), "112.569");
}

// The totals keep a rate's quotient (rate / 100) from one invoice to the next:
// every change of rate must still show at once, past more rates than are kept,
// and a rate written with more digits is the same tax.
// Every figure must come out exact: a row or a setting that would make one NaN
// or rounded is named, so the editors and the tool can refuse it.
TEST_F(DXInvoiceTest, FiguresBeyondTheExactRangeOfADecimalAreNamed) {
    // The cases assume 38 digits are exact and 39 are not. Two such amounts add up to 39 digits,
    // and 8.25% of one gives digits below the cents that cannot fit.
    const char* big = "98765432109876543210987654321098765432";  // 38 digits
    const struct {
        const char* what;
        std::vector<const char*> fixedCosts;
        const char* taxRate;
        const char* productCost;  // a Product row of this cost, 1e100 of them; none: no such row
        const char* named;        // none: every figure is exact
    } cases[] = {
        {"everyday amounts", {"100", "64.5"}, "8.25", nullptr, nullptr},
        {"one 38-digit amount", {big}, nullptr, nullptr, nullptr},
        {"two 38-digit amounts", {big, big}, nullptr, nullptr, "subtotal"},
        {"a product beyond the range", {"1"}, nullptr, "1e100", "productCost × quantityOfProduct"},
        {"a tax that ends above the cents", {big}, "8.25", nullptr, "tax 1"},
        {"a total of 39 digits", {"999999999999999999999999999999999999.99"}, "10", nullptr, "total"},
    };
    for (const auto& c : cases) {
        auto i = world.invoice();
        for (const char* cost : c.fixedCosts) world.row(i, cost);
        if (c.taxRate) {
            i->setTax1Label(std::string("VAT"));
            i->setTax1Rate(ModelWorld::dec(c.taxRate));
        }
        if (c.productCost) {
            auto product = world.row(i, "0");
            product->setCostType(costtype::product);
            product->setProductCost(ModelWorld::dec(c.productCost));
            product->setQuantityOfProduct(ModelWorld::dec("1e100"));
        }
        auto problem = i->figuresRangeProblem();
        // A problem must be reported exactly when the case names one; on failure, the message
        // prints the text that came back.
        ASSERT_EQ(problem.has_value(), c.named != nullptr) << c.what << ": " << problem.value_or("");
        if (c.named) {
            // The check only requires the name to appear somewhere in the problem text.
            EXPECT_NE(problem->find(c.named), std::string::npos) << c.what << ": " << *problem;
        }
    }
    // A draft is judged in the row's place, the row untouched.
    auto i = world.invoice();
    auto row = world.row(i, "1");
    auto draft = row->duplicate(row->createdOn());
    draft->setFixedCost(ModelWorld::dec(big));
    // With the draft taking the place of row "1", the invoice holds a single 38-digit amount,
    // which is still exact.
    EXPECT_FALSE(i->figuresRangeProblem(row.get(), draft.get()));
    world.row(i, big);
    // A second 38-digit row makes draft plus row a 39-digit subtotal. Without the draft, big + 1
    // still has 38 digits, so no problem is named.
    EXPECT_TRUE(i->figuresRangeProblem(row.get(), draft.get()));
    EXPECT_FALSE(i->figuresRangeProblem());
}

TEST_F(DXInvoiceTest, TaxFollowsEveryChangeOfRate) {
    world.row(invoice, "200");
    invoice->setTax1Label(std::string("VAT"));
    struct Case {
        const char* rate;
        const char* tax;
    } cases[] = {{"19", "38"},   {"7", "14"},     {"19.0", "38"}, {"5.5", "11"},  {"0", "0"},
                 {"-3", "-6"},   {"8.25", "16.5"}, {"19", "38"},   {"0.333", "0.67"}, {"7", "14"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        invoice->setTax1Rate(ModelWorld::dec(c.rate));
        EXPECT_EQ(invoice->tax1Cost().text(), c.tax);
        // The total is the untouched 200 plus the rounded tax.
        EXPECT_EQ(invoice->totalCost(), Decimal(200) + ModelWorld::dec(c.tax));
    }
}

TEST_F(DXInvoiceTest, DeletedRowsDoNotCountButTheInvoiceKeepsItsFiguresWhenDeleted) {
    gstPst();
    auto gone = world.row(invoice, "1000");
    gone->setDeletedOn(Date{1});
    // A row with its own deletion date leaves lineItems and the totals, which stay 164.5.
    EXPECT_EQ(invoice->lineItems().size(), 2u);
    EXPECT_EQ(invoice->totalCost().text(), "164.5");
    invoice->setDeletedOn(Date{2});
    EXPECT_TRUE(invoice->isDeleted());
    EXPECT_EQ(invoice->totalCost().text(), "164.5");
    invoice->setDeletedOn(std::nullopt);
    world.client->setDeletedOn(Date{3});
    // Deleting the client counts as deleting its invoice.
    EXPECT_TRUE(invoice->isDeleted());
}

TEST_F(DXInvoiceTest, PaidStatusFollowsThePayments) {
    gstPst();
    invoice->setStatus("Published");
    world.paid[invoice->uuid()] = ModelWorld::dec("100.00");
    EXPECT_EQ(invoice->totalDue().text(), "64.5");
    EXPECT_FALSE(invoice->isPaid());
    // Paying 100 of 164.5 leaves 64.5 due, so a Published invoice stays Published.
    invoice->updateStatus();
    EXPECT_EQ(invoice->status(), "Published");
    world.paid[invoice->uuid()] = ModelWorld::dec("164.50");
    EXPECT_TRUE(invoice->isPaid());
    invoice->updateStatus();
    EXPECT_EQ(invoice->status(), "Paid");
    world.paid.clear();  // the payment removed afterwards: Paid stays
    invoice->updateStatus();
    EXPECT_EQ(invoice->status(), "Paid");

    const struct {
        const char* status;
        const char* paid;
        const char* after;
    } cases[] = {
        {"Open", "1000", "Open"},          // an open invoice keeps its status
        {"Estimate", "10", "Published"},   // an estimate with a payment is published
        {"Estimate", "164.5", "Paid"},
        {"Published", "200", "Paid"},      // overpaid
    };
    // Each case sets its status before the payment, so the outcome depends only on that pair; an
    // Open invoice ignores payments.
    for (const auto& c : cases) {
        invoice->setStatus(c.status);
        world.paid[invoice->uuid()] = ModelWorld::dec(c.paid);
        invoice->updateStatus();
        EXPECT_EQ(invoice->status(), c.after) << c.status << " " << c.paid;
    }
    // Total 0 with nothing paid is not paid.
    auto empty = world.invoice();
    empty->setStatus("Published");
    EXPECT_FALSE(empty->isPaid());
}

TEST_F(DXInvoiceTest, OverdueNeedsPublishedAnAmountDueAndAPastDueDate) {
    world.row(invoice, "10");
    // The dates are a day either side of the world clock's now.
    const Date now = world.clock.now(), yesterday = now.addingSeconds(-86400), tomorrow = now.addingSeconds(86400);
    const struct {
        const char* status;
        bool dueOnReceipt;
        std::optional<Date> dueDate;
        const char* paid;
        bool overdue;
    } cases[] = {
        {"Published", false, yesterday, "0", true},  {"Published", false, tomorrow, "0", false},
        {"Published", true, tomorrow, "0", true},    {"Published", false, std::nullopt, "0", false},
        {"Published", false, yesterday, "10", false}, {"Paid", true, yesterday, "5", true},
        {"Open", true, yesterday, "0", false},       {"Estimate", true, yesterday, "0", false},
    };
    // Only Published and Paid invoices can be late, and only while an amount is due. Due on
    // receipt makes the invoice late even with a later due date, while no due date and not due on
    // receipt never does. Paid with 5 of 10 still counts, since 5 is due.
    for (const auto& c : cases) {
        invoice->setStatus(c.status);
        invoice->setDueOnReceipt(c.dueOnReceipt);
        invoice->setDueDate(c.dueDate);
        world.paid[invoice->uuid()] = ModelWorld::dec(c.paid);
        EXPECT_EQ(invoice->isOverdue(), c.overdue) << c.status << " " << c.dueOnReceipt << " " << c.paid;
    }
    // Sent just now, an invoice due on receipt (or with a due date already past) is
    // not yet late; a day after sending it is.
    const struct {
        Date sent;
        bool dueOnReceipt;
        std::optional<Date> dueDate;
        bool overdue;
    } sentCases[] = {
        {now, true, std::nullopt, false},
        {now.addingSeconds(-3600), true, std::nullopt, false},
        {now.addingSeconds(-2 * 86400.0), true, std::nullopt, true},
        {now, false, yesterday, false},
        {yesterday.addingSeconds(-1), false, yesterday, true},
    };
    invoice->setStatus("Published");
    world.paid[invoice->uuid()] = ModelWorld::dec("0");
    // A due-on-receipt invoice sent an hour ago is not late, but one sent two days ago is. A due
    // date of yesterday on an invoice sent now is not late; sent one second before that date, it
    // is.
    for (const auto& c : sentCases) {
        invoice->setSentDate(c.sent);
        invoice->setDueOnReceipt(c.dueOnReceipt);
        invoice->setDueDate(c.dueDate);
        EXPECT_EQ(invoice->isOverdue(), c.overdue) << c.sent.secondsSince(now) << " " << c.dueOnReceipt;
    }
}

TEST_F(DXInvoiceTest, ColumnsFollowTheCostTypesOfTheLiveRows) {
    auto time = world.row(invoice, "0");
    time->setCostType(costtype::time);
    world.row(invoice, "5");
    // A Fixed row beside Time rows still shows hour and rate; adding a Product row hides both
    // pairs, and deleting the Time row brings quantity back.
    EXPECT_TRUE(invoice->shouldShowHourAndRateColumns());
    EXPECT_FALSE(invoice->shouldShowQuantityAndCountColumns());
    auto product = world.row(invoice, "0");
    product->setCostType(costtype::product);
    EXPECT_FALSE(invoice->shouldShowHourAndRateColumns());
    EXPECT_FALSE(invoice->shouldShowQuantityAndCountColumns());
    time->setDeletedOn(Date{1});
    EXPECT_TRUE(invoice->shouldShowQuantityAndCountColumns());
    EXPECT_FALSE(invoice->shouldShowDateColumn());
    product->setDatePerformed(Date{5});
    // The date column and containsExpenses each need a row with a date or an expense category set.
    EXPECT_TRUE(invoice->shouldShowDateColumn());
    EXPECT_FALSE(invoice->containsExpenses());
    product->setExpenseCategoryUUID(std::string("CAT"));
    EXPECT_TRUE(invoice->containsExpenses());
}

TEST_F(DXInvoiceTest, OrderedRowsByDateThenDescriptionUndatedLast) {
    auto row = [&](const char* description, std::optional<Date> date) {
        auto r = world.row(invoice, "1");
        r->setLineItemDescription(std::string(description));
        r->setDatePerformed(date);
        return r;
    };
    auto undatedB = row("b", std::nullopt);
    auto late = row("a", Date{200});
    auto earlyB = row("b", Date{100});
    auto earlyA = row("a", Date{100});
    auto undatedA = row("a", std::nullopt);
    // Rows are ordered by date ascending with ties broken by description, and the undated rows
    // come last, also ordered by description.
    std::vector<std::shared_ptr<DXInvoiceLineItem>> expected = {earlyA, earlyB, late, undatedA, undatedB};
    EXPECT_EQ(invoice->lineItemsOrderedByDateAndDescription(), expected);
}

TEST_F(DXInvoiceTest, TotalTimeAddsTwoDecimalHoursOfEveryRow) {
    for (int32_t seconds : {30, 30, 30, 30}) {
        auto r = world.row(invoice, "0");
        r->setTimeInSeconds(seconds);  // Fixed rows count their hours too
    }
    EXPECT_EQ(invoice->totalTimeAsHours().text(), "0.04");  // 4 x 0.01, not 120 s as 0.03
    EXPECT_EQ(invoice->totalTimeAsHoursUsingFormatter(), "0.04");
}

TEST_F(DXInvoiceTest, NumbersTextsAndPaths) {
    const struct {
        std::optional<std::string> number;
        int64_t value;
    } cases[] = {{"A-12/3", 123}, {"INV-", 0}, {std::nullopt, 0}, {"0042", 42},
                 {"99999999999999999999999", INT64_MAX}};
    for (const auto& c : cases) {
        invoice->setInvoiceNumber(c.number);
        // Only the digits are read: A-12/3 gives 123, no digits or no number gives 0, leading
        // zeros are dropped, and a value past the int64 range gives INT64_MAX.
        EXPECT_EQ(invoice->invoiceNumberAsNumber(), c.value) << c.number.value_or("(none)");
    }
    invoice->setMessage(std::string("Thanks <3\n& bye"));
    EXPECT_EQ(invoice->messageAsHTML(), "Thanks &lt;3<br />&amp; bye");
    invoice->setMessage(std::nullopt);
    EXPECT_EQ(invoice->messageAsHTML(), "");
    // The description exists only while the invoice is due on receipt.
    EXPECT_EQ(invoice->dueDateDescription(), "Due on Receipt");
    invoice->setDueOnReceipt(false);
    EXPECT_FALSE(invoice->dueDateDescription());
    world.context.cachesFolder = "/cache";
    // The cache path is the context's caches folder joined with the uuid and .pdf.
    EXPECT_EQ(invoice->pathToPDFCache(), "/cache/" + invoice->uuid() + ".pdf");
    EXPECT_EQ(invoice->invoiceOfClientName(), "New Company");
}

TEST_F(DXInvoiceTest, PdfFlagMarksTheInvoiceChangedOnlyWhenItChanges) {
    invoice->setHasChangedSinceSave(false);
    invoice->setPdfRepresentationIsOld(true);
    // A new invoice already has the flag set, so setting it again leaves the invoice unchanged;
    // clearing it marks the invoice changed.
    EXPECT_FALSE(invoice->hasChangedSinceSave());
    invoice->setPdfRepresentationIsOld(false);
    EXPECT_TRUE(invoice->hasChangedSinceSave());
}

TEST_F(DXInvoiceTest, LineItemListChangesAreUndoable) {
    UndoManager undo;
    world.context.undoManager = &undo;
    auto first = world.row(invoice, "10");
    // Each endEvent closes one undo group, so each undo or redo below reverses exactly one step.
    undo.endEvent();
    EXPECT_EQ(undo.undoActionName(), "Create Line Item");
    auto second = world.row(invoice, "20");
    undo.endEvent();
    invoice->removeObjectFromLineItemArrayAtIndex(0);
    undo.endEvent();
    EXPECT_EQ(undo.undoActionName(), "Delete Line Item");
    EXPECT_EQ(invoice->totalCost().text(), "20");
    // Undoing the deletion puts the first row back at the front, and the total returns to 30.
    undo.undo();
    EXPECT_EQ(invoice->lineItemArray().front(), first);
    EXPECT_EQ(invoice->totalCost().text(), "30");
    // Undoing the second creation leaves only the first row; redo adds the second again.
    undo.undo();
    EXPECT_EQ(invoice->lineItemArray(), std::vector{first});
    undo.redo();
    EXPECT_EQ(invoice->totalCost().text(), "30");
}

TEST_F(DXInvoiceTest, DuplicateCopiesTheFieldsAndTheLiveRows) {
    gstPst();
    world.row(invoice, "7")->setDeletedOn(Date{1});
    invoice->setStatus("Paid");
    invoice->setMessage(std::string("hi"));
    invoice->setTax2Cumulative(true);
    invoice->setPdfRepresentation(Bytes{1, 2, 3});
    invoice->setPdfRepresentationIsOld(false);
    auto copy = invoice->duplicate(Date{77});
    EXPECT_NE(copy->uuid(), invoice->uuid());
    EXPECT_EQ(copy->status(), "Paid");  // the workflow resets it
    EXPECT_EQ(copy->message(), "hi");
    EXPECT_EQ(copy->invoiceOfClientUUID(), invoice->invoiceOfClientUUID());
    // The copy gets no PDF and is marked as needing a new one.
    EXPECT_TRUE(copy->pdfRepresentationIsOld());
    EXPECT_FALSE(copy->pdfRepresentation());
    EXPECT_EQ(copy->createdOn(), Date{77});
    // The deleted 7 row is not copied, and each copied row gets a new uuid and points at the copy.
    // The total of 165.03 shows that the compound setting was copied as well.
    ASSERT_EQ(copy->countOfLineItemArray(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(copy->lineItemArray()[i]->lineItemOfInvoiceUUID(), copy->uuid());
        EXPECT_NE(copy->lineItemArray()[i]->uuid(), invoice->lineItemArray()[i]->uuid());
    }
    EXPECT_EQ(copy->totalCost().text(), "165.03");
}

TEST(DXInvoiceStoreTest, SavedInvoicesLoadWithTheirFieldsIntact) {
    test::TempDir dir;
    MemoryLogger log;
    DXDatabase db(dir.file("store.sqlite"), log);
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.executeUpdate(DXInvoice::newTableSQLiteCommand()));
    auto invoice = std::make_shared<DXInvoice>(freshUUID(), Date{10});
    invoice->setInvoiceNumber(std::string("INV-007"));
    invoice->setStatus("Published");
    invoice->setSentDate(Date{1000});
    invoice->setDueOnReceipt(false);
    invoice->setTax1Rate(ModelWorld::dec("8.250"));
    invoice->setTax2Cumulative(true);
    invoice->setPdfRepresentation(Bytes{'%', 'P', 'D', 'F'});
    invoice->setPdfRepresentationIsOld(false);
    invoice->setMessage(std::string("m"));
    auto blank = std::make_shared<DXInvoice>(freshUUID(), Date{20});
    DXInvoice::mapping().saveToDB(*invoice, db, Date{30});
    DXInvoice::mapping().saveToDB(*blank, db, Date{30});

    auto loaded = DXInvoice::loadFromDB(db, Date{40}, nullptr);
    ASSERT_EQ(loaded.size(), 2u);
    const DXInvoice& l = *loaded[0];
    EXPECT_EQ(l.invoiceNumber(), "INV-007");
    EXPECT_EQ(l.status(), "Published");
    EXPECT_EQ(l.sentDate(), Date{1000});
    EXPECT_FALSE(l.dueDate());
    EXPECT_FALSE(l.dueOnReceipt());
    // A rate saved as 8.250 loads as 8.25.
    EXPECT_EQ(l.tax1Rate().text(), "8.25");
    EXPECT_TRUE(l.tax2Cumulative());
    EXPECT_EQ(l.pdfRepresentation(), (Bytes{'%', 'P', 'D', 'F'}));
    EXPECT_FALSE(l.pdfRepresentationIsOld());
    EXPECT_EQ(l.message(), "m");
    // An invoice saved with no PDF loads with none, marked old and unchanged.
    EXPECT_FALSE(loaded[1]->pdfRepresentation());
    EXPECT_TRUE(loaded[1]->pdfRepresentationIsOld());
    EXPECT_FALSE(loaded[1]->hasChangedSinceSave());
}

}  // namespace
}  // namespace vantalo
