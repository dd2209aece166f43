/*
 * Tests the sample data generator. This covers the full sample business, cancelling at its
 * confirmation alert, how the sample works with undo and redo, and the shape of the random clients
 * and to-dos. Each test runs against a fresh session with a fixed clock, so due dates can be
 * measured from clock.now(). Replies to the generator's alert are queued on session->ui before the
 * call.
 */
#include "exchange/DataGenerator.h"

#include <gtest/gtest.h>

#include <regex>

#include "ExchangeSession.h"
#include "controllers/ToDoViewController.h"
#include "model/DXExpenseCategory.h"
#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"
#include "model/DXToDoItem.h"
#include "fakes/FixedClock.h"
#include "fakes/MemorySettings.h"

namespace vantalo {
namespace {

class DataGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        session = std::make_unique<test::ExchangeSession>(data, settings, clock);
        ASSERT_TRUE(session->ok) << session->message;
    }
    AppController& app() { return session->app; }

    // What the data set holds, by kind, deleted records included.
    struct Counts {
        size_t companies, toDos, invoices, blueprints, categories;
        // The defaulted comparison lets a whole snapshot of counts be compared in one check.
        bool operator==(const Counts&) const = default;
    };
    Counts counts() {
        return {app().companyController().companies().size(), app().toDoViewController().toDos().size(),
                app().invoiceController().invoices().size(), app().invoiceController().lineItemBlueprintArray().size(),
                app().expenseController().expenseCategoryArray().size()};
    }

    test::TempDir data;
    MemorySettings settings;
    FixedClock clock{Date{1700000000}};
    std::unique_ptr<test::ExchangeSession> session;
};

TEST_F(DataGeneratorTest, CancelCreatesNothing) {
    Counts before = counts();
    // Reply 1 picks Cancel on the Generate/Cancel alert.
    session->ui.answer(1);
    DataGenerator generator(app());
    EXPECT_EQ(generator.createHarborviewWebDesign(), nullptr);
    EXPECT_EQ(counts(), before);
    // Nothing was added to the undo stack, so cancelling leaves no undoable step.
    EXPECT_FALSE(app().undoManager().canUndo());
    ASSERT_EQ(session->ui.alerts.size(), 1u);
    EXPECT_EQ(session->ui.alerts[0].buttons, (std::vector<std::string>{"Generate", "Cancel"}));
}

TEST_F(DataGeneratorTest, TheSampleBusinessIsCompleteActiveAndBillsSixHundred) {
    DataGenerator generator(app());
    auto business = generator.createHarborviewWebDesign();
    ASSERT_TRUE(business);
    EXPECT_EQ(app().companyController().activeBusiness(), business);
    EXPECT_EQ(business->companyName(), "Harborview Web Design");
    EXPECT_EQ(business->addressStreet(), "123 Sesame Street\nAPT B1");
    EXPECT_EQ(business->defaultMileageCost().text(), "0.55");
    EXPECT_EQ(app().expenseController().expenseCategoriesOfBusinessWithUUID(business->uuid())->size(), 4u);

    auto clients = app().companyController().clientList().active;
    ASSERT_EQ(clients.size(), 1u);
    auto client = clients[0];
    EXPECT_EQ(client->companyName(), "The Cookie Shack");
    EXPECT_EQ(client->defaultHourlyRate().text(), "75");

    // The "Not Invoiced" view of the client shows the three to-dos without an invoice.
    ToDoViewController& toDos = app().toDoViewController();
    toDos.setSelectedClient(client);
    ASSERT_TRUE(toDos.setCompletedScope("All"));
    ASSERT_TRUE(toDos.setInvoicedScope("Not Invoiced"));
    auto shown = toDos.arrangedToDos();
    ASSERT_EQ(shown.size(), 3u);
    for (const auto& t : shown) EXPECT_FALSE(t->isInvoiced());
    auto due = std::find_if(shown.begin(), shown.end(), [](const auto& t) { return t->dueDate().has_value(); });
    ASSERT_NE(due, shown.end());
    EXPECT_EQ((*due)->name(), "Add spring menu of cookies.");
    // 259200 seconds is three days after the fixed clock.
    EXPECT_EQ((*due)->dueDate()->secondsSince(clock.now()), 259200);

    auto invoices = *app().invoiceController().invoicesOfClientWithUUID(client->uuid());
    ASSERT_EQ(invoices.size(), 1u);
    EXPECT_EQ(invoices[0]->invoiceNumber(), "1001");
    EXPECT_EQ(invoices[0]->totalCost().fixedText(2), "600.00");
    auto billed = toDos.toDosOfClientWithUUID(client->uuid());
    ASSERT_EQ(billed.size(), 4u);
    // The fourth to-do is the only one billed, on the single invoice, which leaves three shown as
    // not invoiced.
    EXPECT_EQ(billed[3]->invoiceUUID(), invoices[0]->uuid());

    auto blueprints = app().invoiceController().lineItemBlueprints();
    ASSERT_EQ(blueprints.size(), 2u);
    EXPECT_EQ(blueprints[0]->cost().text(), "155.4");
    EXPECT_EQ(blueprints[1]->cost().text(), "50");
}

TEST_F(DataGeneratorTest, TwoRunsGiveTwoBusinessesAndOneUndoTakesAWholeSampleAway) {
    DataGenerator generator(app());
    auto first = app().companyController().activeBusiness();
    Counts before = counts();
    auto one = generator.createHarborviewWebDesign();
    Counts afterOne = counts();
    auto two = generator.createHarborviewWebDesign();
    ASSERT_TRUE(one && two);
    EXPECT_NE(one->uuid(), two->uuid());
    EXPECT_EQ(one->companyName(), two->companyName());
    // Three business editors: the store's first business plus the two samples.
    EXPECT_EQ(app().companyController().businessEditorList().size(), 3u);

    // One undo removes one whole sample, and the active business returns to the one before it.
    app().undoManager().undo();
    EXPECT_EQ(counts(), afterOne);
    EXPECT_EQ(app().companyController().activeBusiness(), one);
    app().undoManager().undo();
    EXPECT_EQ(counts(), before);
    EXPECT_EQ(app().companyController().activeBusiness(), first);
    EXPECT_FALSE(app().undoManager().canUndo());

    // Redo brings it back, and a save writes it.
    app().undoManager().redo();
    EXPECT_EQ(counts(), afterOne);
    ASSERT_TRUE(app().save());
}

TEST_F(DataGeneratorTest, RandomClientsAndToDosFollowTheirPatterns) {
    DataGenerator generator(app());
    auto business = app().companyController().activeBusiness();
    auto clients = generator.createClients();
    ASSERT_EQ(clients.size(), 11u);
    for (const auto& c : clients) {
        EXPECT_EQ(c->clientOfBusinessUUID(), business->uuid());
        EXPECT_TRUE(c->firstName() && c->lastName() && c->companyName());
        EXPECT_EQ(c->defaultHourlyRate().text(), "75");
    }
    // The clients are created as one named undo step.
    EXPECT_EQ(app().undoManager().undoActionName(), samplebusinesstext::createClients);

    // No client selected: the to-dos belong to none.
    app().companyController().selectedClients.clear();
    auto toDos = generator.createToDos();
    ASSERT_EQ(toDos.size(), 26u);
    const std::regex name("[A-Z][a-z]+ the [a-z]+ [a-z]+\\.");
    for (const auto& t : toDos) {
        EXPECT_TRUE(std::regex_match(*t->name(), name)) << *t->name();
        EXPECT_FALSE(t->todoOfClientUUID());
        if (t->dueDate()) {
            // The division is in doubles, so the int check accepts only due dates a whole number
            // of days ahead.
            double days = t->dueDate()->secondsSince(clock.now()) / 86400;
            EXPECT_TRUE(days >= 0 && days <= 59 && days == int(days)) << days;
        }
    }
    app().companyController().selectedClients = {clients[0]};
    for (const auto& t : generator.createToDos()) EXPECT_EQ(t->todoOfClientUUID(), clients[0]->uuid());

    // Two undos remove both batches of to-dos. The clients step stays on the stack.
    app().undoManager().undo();
    app().undoManager().undo();
    EXPECT_EQ(app().toDoViewController().toDos().size(), 0u);
}

}  // namespace
}  // namespace vantalo
