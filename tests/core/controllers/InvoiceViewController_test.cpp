/*
 * Exercises the invoice registry through the Books fixture. Lookups by UUID, client or business
 * leave out deleted invoices and invoices of a deleted client. Inserts and removals become named
 * undo steps, and row edits made after loading mark the row, its invoice and its PDF. The tests
 * also check how loaded line items are shared out between invoices and the blueprint list, the
 * overdue flags set in one pass over a company list, and renumbering. All tests share the
 * fixture's registry, undo manager, clock, client, business, loading flag, notification log and
 * ui.
 */
#include "controllers/InvoiceViewController.h"

#include <gtest/gtest.h>

#include "core/controllers/Books.h"
#include "numbering/InvoiceNumbering.h"
#include "numbering/SchemeTokens.h"
#include "fakes/FreshUUID.h"

namespace vantalo {
namespace {

using test::Books;

// The fixture inherits Books as a protected base, so each test reaches its members (invoices,
// undo, clock, client, business, ui, announced) by bare name.
class InvoiceViewControllerTest : public ::testing::Test, protected Books {};

TEST_F(InvoiceViewControllerTest, LookupsByUUIDClientAndBusiness) {
    auto a = invoice({"1"});
    auto b = invoice({"2"});
    EXPECT_EQ(invoices.invoiceWithUUID(a->uuid()), a);
    // An unknown UUID gives a falsy result, not an exception.
    EXPECT_FALSE(invoices.invoiceWithUUID("NONE"));
    b->setDeletedOn(clock.now());
    // After b is marked deleted, the client and business lists hold only a. These lookups are
    // dereferenced, so for a known owner they return a present list even when that list is empty.
    EXPECT_EQ(*invoices.invoicesOfClientWithUUID(client->uuid()), std::vector{a});
    EXPECT_EQ(*invoices.invoicesOfBusinessWithUUID(business->uuid()), std::vector{a});
    // Passing the business's UUID as a client, or the client's as a business, finds no list at
    // all, just like an unknown UUID.
    EXPECT_FALSE(invoices.invoicesOfClientWithUUID(business->uuid()));
    EXPECT_FALSE(invoices.invoicesOfClientWithUUID("NONE"));
    EXPECT_FALSE(invoices.invoicesOfBusinessWithUUID(client->uuid()));
    client->setDeletedOn(clock.now());
    // The business still resolves after its client is deleted, but its list is now empty, so
    // invoices of a deleted client drop out of the business view.
    EXPECT_TRUE(invoices.invoicesOfBusinessWithUUID(business->uuid())->empty());

    b->lineItemArray()[0]->setExpenseCategoryUUID(std::string("CAT"));
    EXPECT_TRUE(invoices.areInvoiceLineItemsUsingExpenseCategory("CAT"));  // deleted invoices too
    EXPECT_FALSE(invoices.areInvoiceLineItemsUsingExpenseCategory("OTHER"));
}

TEST_F(InvoiceViewControllerTest, InsertAndRemoveAreUndoable) {
    // endEvent closes the current undo group so the creation below becomes a step of its own,
    // named "Create Invoice".
    undo.endEvent();
    auto a = invoice({});
    undo.endEvent();
    EXPECT_EQ(undo.undoActionName(), "Create Invoice");
    invoices.removeObjectFromInvoicesAtIndex(0);
    undo.endEvent();
    EXPECT_EQ(undo.undoActionName(), "Delete Invoice");
    EXPECT_FALSE(invoices.invoiceWithUUID(a->uuid()));
    // The first undo restores the removed invoice and the second takes back its creation, which
    // leaves the registry empty.
    undo.undo();
    EXPECT_EQ(invoices.invoiceWithUUID(a->uuid()), a);
    undo.undo();
    EXPECT_EQ(invoices.countOfInvoices(), 0u);
}

TEST_F(InvoiceViewControllerTest, RowChangesAfterLoadingMarkTheRowAndMakeThePdfOld) {
    auto inv = invoice({"10"});
    auto row = inv->lineItemArray()[0];
    row->setHasChangedSinceSave(false);
    inv->setPdfRepresentationIsOld(false);
    inv->setHasChangedSinceSave(false);

    // While finishedLoading is false, edits count as loading: the row is not marked changed and
    // the PDF stays current.
    finishedLoading = false;
    row->setFixedCost(Decimal(11));
    EXPECT_FALSE(row->hasChangedSinceSave());
    EXPECT_FALSE(inv->pdfRepresentationIsOld());

    finishedLoading = true;
    undo.endEvent();
    // announced collects the keys sent to observers, so clearing it here keeps only what the next
    // edit notifies.
    announced.clear();
    row->setFixedCost(Decimal(12));
    EXPECT_TRUE(row->hasChangedSinceSave());
    EXPECT_TRUE(inv->pdfRepresentationIsOld());
    EXPECT_TRUE(inv->hasChangedSinceSave());
    EXPECT_EQ(invoices.lineItemsNeedingSave(), 1u);
    EXPECT_EQ(announced, std::vector<std::string>{"totalCost"});
    undo.endEvent();
    EXPECT_EQ(undo.undoActionName(), "Edit");
    // Deleting the only row drops the total to 0. The two undos then revert the deletion and the
    // edit to 12, which leaves the 11 set while loading.
    row->setDeletedOn(clock.now());
    undo.endEvent();
    EXPECT_EQ(undo.undoActionName(), "Delete");
    EXPECT_EQ(inv->totalCost(), Decimal(0));
    undo.undo();
    undo.undo();
    EXPECT_EQ(inv->totalCost(), Decimal(11));

    // An edit of the invoice itself: marked, PDF old, client's overdue flag.
    inv->setPdfRepresentationIsOld(false);
    inv->setDueOnReceipt(true);
    inv->setMessage(std::string("Thanks"));
    EXPECT_TRUE(inv->pdfRepresentationIsOld());
    EXPECT_TRUE(client->clientHasOverdueInvoices());  // published, due on receipt, 11 due
}

TEST_F(InvoiceViewControllerTest, LoadedRowsGoToTheirInvoiceOrToTheBlueprints) {
    auto inv = invoice({});
    // make builds a detached line item with only its two owner links set, as if it had just been
    // read from storage.
    auto make = [&](std::optional<std::string> invoiceUUID, std::optional<std::string> blueprintOf) {
        auto r = std::make_shared<DXInvoiceLineItem>(freshUUID(), clock.now());
        r->setLineItemOfInvoiceUUID(std::move(invoiceUUID));
        r->setBlueprintOfBusinessUUID(std::move(blueprintOf));
        return r;
    };
    auto other = invoice({});
    auto own = make(inv->uuid(), std::nullopt);
    auto orphan = make(std::string("GONE"), std::nullopt);
    auto blueprint = make(std::nullopt, business->uuid());
    auto blueprintNamingAnInvoice = make(inv->uuid(), business->uuid());
    // Rows of one invoice in a run, then interleaved with another's and with orphans.
    auto own2 = make(inv->uuid(), std::nullopt), own3 = make(inv->uuid(), std::nullopt);
    auto others = make(other->uuid(), std::nullopt), others2 = make(other->uuid(), std::nullopt);
    auto orphan2 = make(std::string("GONE"), std::nullopt);
    // Rows that name a known invoice and no business join that invoice in load order. A row that
    // names a blueprint business goes to the blueprints even when it also names an invoice, and
    // rows that name an unknown invoice ("GONE") fall into the blueprints too. Both lists keep
    // load order across the interleaving.
    invoices.installLoadedLineItems(
        {own, orphan, blueprint, blueprintNamingAnInvoice, own2, others, own3, orphan2, others2});
    EXPECT_EQ(inv->lineItemArray(), (std::vector{own, own2, own3}));
    EXPECT_EQ(other->lineItemArray(), (std::vector{others, others2}));
    EXPECT_EQ(invoices.lineItemBlueprintArray(),
              (std::vector<std::shared_ptr<DXInvoiceLineItem>>{orphan, blueprint, blueprintNamingAnInvoice, orphan2}));
}

TEST_F(InvoiceViewControllerTest, OverdueFlagsOfAllClientsInOnePass) {
    // inv is due one second in the past and not due on receipt, so it counts as overdue. The
    // client of the second company has no invoices, so its flag stays off.
    auto inv = invoice({"10"});
    inv->setDueOnReceipt(false);
    inv->setDueDate(clock.now().addingSeconds(-1));
    auto other = company(false);
    std::vector<std::shared_ptr<DXCompany>> all = {business, client, other};
    invoices.updateOverdueInvoicesFlags(all);
    EXPECT_TRUE(client->clientHasOverdueInvoices());
    EXPECT_FALSE(other->clientHasOverdueInvoices());
    // A payment of the full 10 clears the amount due, so the next pass resets the client's flag.
    book("Payment", "10", inv);
    invoices.updateOverdueInvoicesFlags(all);
    EXPECT_FALSE(client->clientHasOverdueInvoices());
}

TEST_F(InvoiceViewControllerTest, ANewSentDateRenumbersOnlyWithADateInTheScheme) {
    // The counter token with tag 2 renders 7 as "007". The year token shows "(year)" until the
    // invoice has a sent date.
    business->setInvoiceNumberSchemeMutableArray(
        {*schemeToken(tokentype::businessNumber, 2), Value("-"), *schemeToken(tokentype::year, 0)});
    business->setNextInvoiceNumber(7);
    auto inv = invoice({"1"}, "Open");
    inv->setInvoiceNumber(newInvoiceNumberBasedOnClient(*client, std::nullopt, true));
    EXPECT_EQ(inv->invoiceNumber(), "007-(year)");
    undo.endEvent();
    // Because the scheme holds a date token, a new sent date renumbers the invoice and advances
    // the business counter to 8. Undo restores the old number.
    inv->setSentDate(Date{1276603200});  // 2010
    EXPECT_EQ(inv->invoiceNumber(), "007-2010");
    EXPECT_EQ(business->nextInvoiceNumber(), 8);
    undo.endEvent();
    undo.undo();
    EXPECT_EQ(inv->invoiceNumber(), "007-(year)");

    // With a dateless scheme, a new sent date leaves the number as it was.
    business->setInvoiceNumberSchemeMutableArray({*schemeToken(tokentype::businessNumber, 2)});
    inv->setSentDate(Date{1});
    EXPECT_EQ(inv->invoiceNumber(), "007-(year)");

    // Renumbering the business's invoices through the registry.
    invoices.regenerateInvoiceNumbers(*business, 1);
    EXPECT_EQ(inv->invoiceNumber(), "001");
    EXPECT_EQ(business->nextInvoiceNumber(), 2);
}

// Regression: renumbering took a negative start, and renumbered invoices whose
// numbers clients already had without a word.
TEST_F(InvoiceViewControllerTest, RenumberingRefusesANegativeStartAndAsksBeforeChangingPublishedNumbers) {
    business->setInvoiceNumberSchemeMutableArray({*schemeToken(tokentype::businessNumber, 0)});
    auto open = invoice({"1"}, "Open");
    open->setInvoiceNumber(std::string("A"));
    // A negative start is refused with one alert, and the return value is false.
    EXPECT_FALSE(invoices.regenerateInvoiceNumbers(*business, -5));
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, "Can not renumber invoices.");
    EXPECT_EQ(open->invoiceNumber(), "A");

    auto published = invoice({"2"}, "Published");
    published->setInvoiceNumber(std::string("B"));
    // Each case answers the confirmation by button index: 0 is "Renumber" and 1 is "Cancel",
    // matching the buttons checked below.
    const struct {
        const char* name;
        int answer;
        bool renumbered;
    } cases[] = {{"Cancel keeps every number", 1, false}, {"Renumber goes ahead", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.alerts.clear();
        ui.answer(c.answer);
        EXPECT_EQ(invoices.regenerateInvoiceNumbers(*business, 1), c.renumbered);
        ASSERT_EQ(ui.alerts.size(), 1u);
        EXPECT_EQ(ui.alerts[0].messageText, "Renumber published invoices?");
        EXPECT_EQ(ui.alerts[0].buttons, (std::vector<std::string>{"Renumber", "Cancel"}));
        // Once confirmed, open and published invoices are both renumbered in creation order, so
        // the open invoice gets 1 and the published one gets 2.
        EXPECT_EQ(published->invoiceNumber(), c.renumbered ? "2" : "B");
        EXPECT_EQ(open->invoiceNumber(), c.renumbered ? "1" : "A");
    }
}

}  // namespace
}  // namespace vantalo
