/*
 * Tests line item blueprints through the invoice view controller in the shared test::Office
 * fixture. Blueprints are reusable rows owned by the active business that can be copied onto
 * invoices. Each user action is wrapped in command(), which passes the action's result through.
 * The tests treat each command() call as one undo step, named and checked through
 * app.undoManager(). blueprint() makes a described row with a fixed cost in two commands, creating
 * it and then editing it.
 */
#include "controllers/InvoiceViewController.h"

#include <gtest/gtest.h>

#include "core/controllers/Office.h"

namespace vantalo {
namespace {

class BlueprintsTest : public test::Office {
protected:
    // The row is created in one command and described and priced in a second, so undoing one of
    // these blueprints takes two steps.
    std::shared_ptr<DXInvoiceLineItem> blueprint(const char* description, const char* cost) {
        auto row = command([&] { return invoices().createLineItemBlueprint(); });
        command([&] {
            row->setLineItemDescription(std::string(description));
            row->setFixedCost(dec(cost));
        });
        return row;
    }
};

TEST_F(BlueprintsTest, NewBlueprintTakesTheBusinessDefaults) {
    business->setDefaultHourlyRate(dec("75"));
    business->setDefaultMileageCost(dec("0.55"));
    client->setDefaultHourlyRate(dec("120"));  // a blueprint is the business's, not a client's
    // Clears the undo stack so that the creation below is the only undo step.
    app.undoManager().removeAllActions();

    auto row = command([&] { return invoices().createLineItemBlueprint(); });
    ASSERT_TRUE(row);
    // Rates come from the business: 75, not the client's 120.
    EXPECT_EQ(row->hourlyRate(), dec("75"));
    EXPECT_EQ(row->mileageCost(), dec("0.55"));
    EXPECT_EQ(row->costType(), costtype::fixed);
    EXPECT_EQ(row->cost(), dec("0"));
    EXPECT_FALSE(row->lineItemOfInvoiceUUID());
    EXPECT_TRUE(row->isBlueprint());
    // A new blueprint is both listed in the panel and selected, so the user can edit it straight
    // away.
    EXPECT_EQ(invoices().shownLineItemBlueprints(), std::vector{row});
    EXPECT_EQ(invoices().selectedBlueprints, std::vector{row});
    EXPECT_EQ(app.undoManager().undoActionName(), "Create Line Item Blueprint");
    // Undo removes the blueprint from the array and from the selection.
    app.undoManager().undo();
    EXPECT_EQ(invoices().countOfLineItemBlueprintArray(), 0u);
    EXPECT_TRUE(invoices().selectedBlueprints.empty());

    // When editing cannot end, creation is refused: nothing is returned, one log line is written
    // and there is one beep.
    ui.canEndEditing = false;
    EXPECT_FALSE(command([&] { return invoices().createLineItemBlueprint(); }));
    EXPECT_TRUE(log.contains("Unable to end editing"));
    EXPECT_EQ(ui.beeps, 1);
}

TEST_F(BlueprintsTest, AddingToAnInvoiceUnderEditAppendsIndependentCopies) {
    auto hosting = blueprint("Hosting, one year", "240");
    auto consulting = blueprint("Consulting", "90");
    auto invoice = newInvoice({"10"});
    command([&] { invoices().editSelectedInvoice(); });
    invoices().selectedBlueprints = {consulting, hosting};  // added in the panel's order
    // Adding to an invoice that already exists must not use up an invoice number; the counter is
    // compared after the add.
    const size_t counter = business->nextInvoiceNumber();

    // The copies are appended after the invoice's one row in panel order, Hosting before
    // Consulting, not in the order of selectedBlueprints.
    EXPECT_EQ(command([&] { return invoices().addSelectedBlueprintsToInvoice(); }), invoice);
    ASSERT_EQ(invoice->countOfLineItemArray(), 3u);
    const auto& rows = invoice->lineItemArray();
    EXPECT_EQ(rows[1]->lineItemDescription(), "Hosting, one year");
    EXPECT_EQ(rows[2]->lineItemDescription(), "Consulting");
    // Each copy has its own uuid, belongs to the invoice and has no business link, so it is no
    // longer a blueprint.
    for (const auto& row : {rows[1], rows[2]}) {
        EXPECT_NE(row->uuid(), hosting->uuid());
        EXPECT_NE(row->uuid(), consulting->uuid());
        EXPECT_EQ(row->lineItemOfInvoiceUUID(), invoice->uuid());
        EXPECT_FALSE(row->blueprintOfBusinessUUID());
    }
    // 10 + 240 + 90 = 340.
    EXPECT_EQ(invoice->totalCost(), dec("340"));
    EXPECT_EQ(business->nextInvoiceNumber(), int64_t(counter));
    EXPECT_EQ(invoices().countOfLineItemBlueprintArray(), 2u);

    // Editing the copy leaves the blueprint alone, and the other way round.
    command([&] { rows[1]->setFixedCost(dec("260")); });
    // Renaming the blueprint does not rename the copy already on the invoice.
    command([&] { hosting->setLineItemDescription(std::string("Hosting")); });
    EXPECT_EQ(hosting->fixedCost(), dec("240"));
    EXPECT_EQ(rows[1]->lineItemDescription(), "Hosting, one year");
    // These two undos take back the two edits, so the add command is again the top undo step.
    app.undoManager().undo();
    app.undoManager().undo();

    // The one command is one undo step that takes both rows away.
    EXPECT_EQ(app.undoManager().undoActionName(), "Create Line Item");
    // One undo removes both copies: back to one row and a total of 10.
    app.undoManager().undo();
    EXPECT_EQ(invoice->countOfLineItemArray(), 1u);
    EXPECT_EQ(invoice->totalCost(), dec("10"));
}

TEST_F(BlueprintsTest, AddingWithoutAnInvoiceUnderEditMakesANewInvoice) {
    auto hosting = blueprint("Hosting", "240");
    auto consulting = blueprint("Consulting", "90");
    // No invoice is being edited, so adding makes a new invoice for the selected client.
    invoices().selectedBlueprints = {hosting, consulting};
    const int64_t businessCounter = business->nextInvoiceNumber(), clientCounter = client->nextInvoiceNumber();

    auto invoice = command([&] { return invoices().addSelectedBlueprintsToInvoice(); });
    ASSERT_TRUE(invoice);
    EXPECT_EQ(invoice->invoiceOfClientUUID(), client->uuid());
    EXPECT_EQ(invoice->countOfLineItemArray(), 2u);
    EXPECT_EQ(invoice->totalCost(), dec("330"));
    // A new invoice advances both the business and the client counter by one.
    EXPECT_EQ(business->nextInvoiceNumber(), businessCounter + 1);
    EXPECT_EQ(client->nextInvoiceNumber(), clientCounter + 1);
    EXPECT_EQ(invoices().invoiceBeingEdited(), invoice);
    EXPECT_EQ(invoices().countOfInvoices(), 1u);

    // Undone as one: no invoice, counters back.
    app.undoManager().undo();
    // A single undo removes the invoice and the counter increments.
    EXPECT_EQ(invoices().countOfInvoices(), 0u);
    EXPECT_EQ(business->nextInvoiceNumber(), businessCounter);

    // Outside the invoice view, or without a client: the alert, and nothing else.
    const struct {
        const char* name;
        const char* view;
        bool clientSelected;
    } refusals[] = {{"another view", "Expenses", true}, {"no client", "Invoices", false}};
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        app.selectedMainView = r.view;
        app.companyController().selectedClients = r.clientSelected ? std::vector{client} : std::vector<std::shared_ptr<DXCompany>>{};
        ui.alerts.clear();
        // Refused with a single OK alert; no invoice is made and the business counter is
        // unchanged.
        EXPECT_FALSE(command([&] { return invoices().addSelectedBlueprintsToInvoice(); }));
        ASSERT_EQ(ui.alerts.size(), 1u);
        EXPECT_EQ(ui.alerts[0].messageText, "Can not create new invoice.");
        EXPECT_EQ(ui.alerts[0].informativeText,
                  "Please make sure you are in the Invoice view with a client selected in the source list. "
                  "Alternatively, use this tool while editing an existing invoice.");
        EXPECT_EQ(ui.alerts[0].buttons, std::vector<std::string>{"OK"});
        EXPECT_EQ(invoices().countOfInvoices(), 0u);
        EXPECT_EQ(business->nextInvoiceNumber(), businessCounter);
    }

    // Nothing selected: nothing at all.
    invoices().selectedBlueprints.clear();
    ui.alerts.clear();
    // With nothing selected the command returns nothing and shows no alert.
    EXPECT_FALSE(command([&] { return invoices().addSelectedBlueprintsToInvoice(); }));
    EXPECT_TRUE(ui.alerts.empty());
}

TEST_F(BlueprintsTest, DeletingAsksNothingAndUndoes) {
    auto a = blueprint("A", "1");
    auto b = blueprint("B", "2");
    auto c = blueprint("C", "3");
    command([&] { b->setExpenseCategoryUUID(std::string("TRAVEL")); });
    invoices().selectedBlueprints = {b, c};
    // No confirmation is asked. b and c are only marked deleted: they stay in the array, which
    // still counts 3, but leave the shown and lineItemBlueprints lists, and the selection falls
    // back to a.
    command([&] { invoices().deletedCurrentlySelectedLineItemBlueprints(); });
    EXPECT_TRUE(ui.alerts.empty());
    EXPECT_EQ(invoices().shownLineItemBlueprints(), std::vector{a});
    EXPECT_EQ(invoices().selectedBlueprints, std::vector{a});
    EXPECT_EQ(invoices().lineItemBlueprints(), std::vector{a});
    EXPECT_EQ(invoices().countOfLineItemBlueprintArray(), 3u);
    // A deleted blueprint still holds on to its category.
    EXPECT_TRUE(invoices().areLineItemBlueprintsUsingExpenseCategory("TRAVEL"));
    EXPECT_FALSE(invoices().areLineItemBlueprintsUsingExpenseCategory("OFFICE"));

    EXPECT_EQ(app.undoManager().undoActionName(), "Delete");
    app.undoManager().undo();
    // Undo clears the deletion marks, and the shown list is again in creation order.
    EXPECT_EQ(invoices().shownLineItemBlueprints(), (std::vector{a, b, c}));
}

TEST_F(BlueprintsTest, ThePanelListsTheActiveBusinessesBlueprintsOnly) {
    auto mine = blueprint("Mine", "1");
    // shownLineItemBlueprints follows the active business, while lineItemBlueprints lists the
    // blueprints of every business in creation order.
    auto other = app.companyController().createNewBusiness();
    app.companyController().setActiveBusiness(other);
    EXPECT_TRUE(invoices().shownLineItemBlueprints().empty());
    auto theirs = blueprint("Theirs", "2");
    EXPECT_EQ(invoices().shownLineItemBlueprints(), std::vector{theirs});
    EXPECT_EQ(invoices().lineItemBlueprints(), (std::vector{mine, theirs}));
}

}  // namespace
}  // namespace vantalo
