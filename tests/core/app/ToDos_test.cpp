/*
 * Drives the to-do list end to end through full application launches on a real data folder, then
 * checks what reached the SQLite store and the settings. Each Session is built from the fixture's
 * temp directory, in-memory settings and fixed clock. Those three outlive a session, so a second
 * launch reads back what the first saved when it quit. The scripted user interface answers alerts
 * in the order queued with answer(). count() reads the store file directly, so rows can be checked
 * between sessions. Times are repeatable because the clock only moves when a test calls advance().
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/AppController.h"
#include "controllers/InvoiceViewController.h"
#include "controllers/ToDoViewController.h"
#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "store/LocalStore.h"
#include "support/ScriptedUserInterface.h"
#include "support/StoreFile.h"
#include "support/TempDir.h"
#include "EnvironmentPaths.h"
#include "PosixFileOps.h"
#include "fakes/FixedClock.h"
#include "fakes/MemoryLogger.h"
#include "fakes/MemorySettings.h"
#include "SystemRandom.h"

namespace vantalo {
namespace {

// One launch on a data folder that, with the settings, outlives it.
struct Session {
    // ui, paths, log, files and random are declared before app, so they are already constructed
    // when AppServices is built from them. A failed launch is only an EXPECT carrying the launch
    // message, so the test goes on and reports its later failures too.
    Session(const test::TempDir& dir, MemorySettings& settings, FixedClock& clock)
        : paths(dir.path().string()), app(AppServices{settings, ui, paths, clock, random, log, files}) {
        LaunchResult result = app.launch();
        EXPECT_TRUE(result.ok()) << result.message;
    }
    ToDoViewController& toDos() { return app.toDoViewController(); }
    test::ScriptedUserInterface ui;
    EnvironmentPaths paths;
    MemoryLogger log;
    PosixFileOps files;
    SystemRandom random;
    // Declared last, so it is destroyed first, before the services it was built from.
    AppController app;
};

class ToDosLifecycleTest : public ::testing::Test {
protected:
    // Opens the store path derived from the same directory the sessions use and returns the single
    // integer the SQL yields. It works with no session alive, which is how the tests inspect what
    // quitting saved.
    int count(const std::string& sql) { return test::storeInt(storePath(EnvironmentPaths(dir.path().string())), sql); }
    // A session with one client selected in the to-do list.
    std::unique_ptr<Session> launch() { return std::make_unique<Session>(dir, settings, clock); }

    test::TempDir dir;
    MemorySettings settings;
    // Every record's timestamps start at 1700000000; after advance(60) a save stamps updatedOn as
    // 1700000060, which the first test queries.
    FixedClock clock{Date{1700000000}};
};

TEST_F(ToDosLifecycleTest, ToDosSurviveSaveAndRelaunchWithTheirClientAndScopes) {
    std::string clientUUID, keptUUID, deletedUUID;
    {
        auto s = launch();
        auto client = s->app.companyController().createNewClient();
        ASSERT_TRUE(client);
        clientUUID = client->uuid();
        // The client is selected in the company controller as well as the to-do controller, and
        // the relaunch below expects this client back as the selected one.
        s->app.companyController().selectedClients = {client};
        s->toDos().setSelectedClient(client);
        auto kept = s->toDos().createNewToDo();
        ASSERT_TRUE(kept);
        kept->setName(std::string("Logo sketches"));
        kept->setNote(std::string("two drafts"));
        kept->setTimeInSeconds(5400);
        keptUUID = kept->uuid();
        auto gone = s->toDos().createNewToDo();
        deletedUUID = gone->uuid();
        s->toDos().setSelectedToDos({gone});
        // Queues button 0 for the next alert, the delete confirmation, so the second to-do is
        // deleted without a prompt blocking the test.
        s->ui.answer(0);
        // Deleting only marks the to-do: the store still counts two rows, and the relaunch finds
        // it with isDeleted() set.
        s->toDos().deletedCurrentlySelectedToDos();
        // The scope is kept under DXLastToDoCompletedScope in the settings, not in the store,
        // which is why the settings object outlives the session.
        s->toDos().setCompletedScope("Not Completed");
        // Quitting saves, and the session is destroyed at the closing brace, so the checks below
        // read only what reached the store.
        ASSERT_TRUE(s->app.applicationShouldTerminate());
    }
    EXPECT_EQ(count("select count(*) from todos"), 2);
    EXPECT_EQ(count("select timeInSeconds from todos where name = 'Logo sketches'"), 5400);
    EXPECT_EQ(settings.stringForKey("DXLastToDoCompletedScope"), "Not Completed");

    auto s = launch();
    ToDoViewController& toDos = s->toDos();
    ASSERT_EQ(toDos.toDos().size(), 2u);
    EXPECT_EQ(toDos.recordsNeedingSave(), 0u);  // loading marks nothing changed
    auto kept = toDos.toDoWithUUID(keptUUID);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->name(), "Logo sketches");
    EXPECT_EQ(kept->note(), "two drafts");
    EXPECT_EQ(kept->timeInSeconds(), 5400);
    EXPECT_EQ(kept->todoOfClientName(), "New Client");
    EXPECT_TRUE(toDos.toDoWithUUID(deletedUUID)->isDeleted());
    // The last client and the scopes are back, so is the visible list.
    EXPECT_EQ(toDos.completedScope(), "Not Completed");
    ASSERT_TRUE(toDos.selectedClient());
    EXPECT_EQ(toDos.selectedClient()->uuid(), clientUUID);
    // Only the kept to-do is arranged: the deleted one is filtered out, and the kept one is
    // incomplete, so it fits the "Not Completed" scope.
    EXPECT_EQ(toDos.arrangedToDos(), std::vector<std::shared_ptr<DXToDoItem>>{kept});
    // Loading leaves nothing to undo, so the first undo of a new session cannot unload records.
    EXPECT_FALSE(s->app.undoManager().canUndo());

    // A later edit writes exactly that to-do.
    clock.advance(60);
    // The clock has moved 60 seconds, so this one dirty record is saved with updatedOn 1700000060,
    // while the deleted row keeps its older stamp and the count stays 1.
    kept->setIsComplete(true);
    EXPECT_EQ(toDos.recordsNeedingSave(), 1u);
    ASSERT_TRUE(s->app.save());
    EXPECT_EQ(toDos.recordsNeedingSave(), 0u);
    EXPECT_EQ(count("select count(*) from todos where updatedOn = 1700000060"), 1);
    EXPECT_EQ(count("select isComplete from todos where name = 'Logo sketches'"), 1);
}

TEST_F(ToDosLifecycleTest, QuitWithARunningTimerAsksAndStopsItOnlyWhenTold) {
    auto s = launch();
    auto client = s->app.companyController().createNewClient();
    s->toDos().setSelectedClient(client);
    auto t = s->toDos().createNewToDo();
    s->toDos().setSelectedToDos({t});
    // The timer runs against the fixed clock, and time is credited to the to-do only when the
    // timer stops.
    s->toDos().startTimerForSelectedToDos();
    // Saving now stores the to-do with no time, so the store count below shows whether quitting
    // wrote the elapsed seconds.
    ASSERT_TRUE(s->app.save());
    clock.advance(125);

    s->ui.answer(1);  // Cancel
    // Cancelling the quit leaves the timer running and credits nothing, in memory or in the store,
    // after 125 seconds on the clock.
    EXPECT_FALSE(s->app.applicationShouldTerminate());
    ASSERT_EQ(s->ui.alerts.size(), 1u);
    EXPECT_EQ(s->ui.alerts[0].messageText, "There is an active timer running. Quit Anyway?");
    EXPECT_TRUE(s->toDos().timerIsRunning());
    EXPECT_FALSE(t->timeInSeconds());
    EXPECT_EQ(count("select count(*) from todos where timeInSeconds > 0"), 0);

    // Confirming stops the timer, crediting 125 seconds, and the save done while quitting writes
    // them to the store.
    s->ui.answer(0);  // Quit Vantalo
    EXPECT_TRUE(s->app.applicationShouldTerminate());
    EXPECT_FALSE(s->toDos().timerIsRunning());
    EXPECT_EQ(t->timeInSeconds(), 125);
    EXPECT_EQ(count("select timeInSeconds from todos"), 125);
}

TEST_F(ToDosLifecycleTest, DeleteQuestionSuppressionIsTheApplicationsAndPersists) {
    {
        auto s = launch();
        auto client = s->app.companyController().createNewClient();
        s->toDos().setSelectedClient(client);
        auto t = s->toDos().createNewToDo();
        // Cancel with the suppression box ticked: the to-do stays, but the choice is recorded in
        // the application's alert suppression state rather than in the to-do controller.
        s->ui.answer(1, true);  // Cancel, do not ask again
        s->toDos().deletedCurrentlySelectedToDos();
        EXPECT_FALSE(t->deletedOn());
        EXPECT_TRUE(s->app.alerts().alertSuppressionStateOfAlert("DXDeleteWarningForToDos"));
        ASSERT_TRUE(s->app.applicationShouldTerminate());
    }
    auto s = launch();
    // On relaunch nothing is selected, so the client is found through the client uuid stored on
    // the loaded to-do.
    s->toDos().setSelectedClient(s->app.companyController().companyWithUUID(*s->toDos().toDos()[0]->todoOfClientUUID()));
    s->toDos().setSelectedToDos({s->toDos().toDos()[0]});
    // The suppression recorded in the first session means no alert is shown this time, and the
    // to-do is deleted outright.
    s->toDos().deletedCurrentlySelectedToDos();
    EXPECT_TRUE(s->ui.alerts.empty());
    EXPECT_TRUE(s->toDos().toDos()[0]->deletedOn());
}

// Selected to-dos become one invoice of the selected client: a Time row for
// tracked time at the client's rate, a Fixed row of 0 otherwise.
TEST_F(ToDosLifecycleTest, SelectedToDosBecomeOneInvoiceAndLeaveTheNotInvoicedView) {
    std::string invoiceUUID;
    {
        auto s = launch();
        // New invoices start as estimates because of this setting, which is why the status checked
        // below is "Estimate".
        settings.setValueForKey("DXMakeNewInvoicesBeEstimates", Value(true));
        auto client = s->app.companyController().createNewClient();
        client->setDefaultHourlyRate(Decimal(80));
        client->setDefaultTax1Label(std::string("VAT"));
        client->setDefaultTax1Rate(*Decimal::parse("8.25"));
        client->setDefaultDueOnReceipt(false);
        client->setDefaultTemplate(std::string("Plain"));
        ToDoViewController& toDos = s->toDos();
        toDos.setSelectedClient(client);
        std::vector<std::shared_ptr<DXToDoItem>> made;
        for (const char* name : {"Design", "Review", "Call"}) {
            auto t = toDos.createNewToDo();
            t->setName(std::string(name));
            made.push_back(t);
        }
        // Design has 3600 s and Review 1800 s; at the client's rate of 80 they become Time rows
        // costing 80 and 40. Call has no time, so it becomes a Fixed row of 0 that carries its
        // note and date.
        made[0]->setTimeInSeconds(3600);
        made[1]->setTimeInSeconds(1800);
        made[2]->setNote(std::string("ten minutes"));
        made[2]->setDatePerformed(Date{1699990000});
        // Closes the setup edits as their own undo group, so the single undo below removes only
        // the invoice.
        s->app.undoManager().endEvent();

        std::vector<std::string> views;
        // Records each main view the controller asks to show, so the test can check that exactly
        // one switch, to "Invoices", happens.
        toDos.showMainView = [&](std::string_view v) { views.emplace_back(v); };
        // The selection order Review, Design, Call is the order the line items are created in.
        toDos.setSelectedToDos({made[1], made[0], made[2]});
        auto invoice = toDos.createNewInvoiceWithSelectedToDos();
        s->app.undoManager().endEvent();
        ASSERT_TRUE(invoice);
        invoiceUUID = invoice->uuid();
        EXPECT_EQ(views, std::vector<std::string>{"Invoices"});
        EXPECT_EQ(s->app.invoiceController().invoiceWithUUID(invoiceUUID), invoice);
        // Regression: the new invoice was neither selected nor opened for editing.
        EXPECT_EQ(s->app.invoiceController().selectedInvoice(), invoice);
        EXPECT_EQ(s->app.invoiceController().invoiceBeingEdited(), invoice);
        EXPECT_EQ(invoice->invoiceOfClientUUID(), client->uuid());
        EXPECT_EQ(invoice->status(), "Estimate");
        EXPECT_FALSE(invoice->dueOnReceipt());
        EXPECT_EQ(invoice->tax1Label(), "VAT");
        EXPECT_EQ(invoice->tax1Rate().text(), "8.25");
        EXPECT_EQ(invoice->currentTemplate(), "Plain");
        EXPECT_FALSE(invoice->invoiceNumber().value_or("").empty());

        const auto& rows = invoice->lineItemArray();
        ASSERT_EQ(rows.size(), 3u);  // in selection order
        EXPECT_EQ(rows[0]->lineItemDescription(), "Review");
        // Going by the comment above the test, costType 2 is the Time row here and 1 is the Fixed
        // row for the untimed to-do.
        EXPECT_EQ(rows[0]->costType(), 2);
        EXPECT_EQ(rows[0]->cost().text(), "40");
        EXPECT_EQ(rows[1]->lineItemDescription(), "Design");
        EXPECT_EQ(rows[1]->cost().text(), "80");
        EXPECT_EQ(rows[2]->lineItemDescription(), "Call");
        EXPECT_EQ(rows[2]->costType(), 1);
        EXPECT_EQ(rows[2]->cost().text(), "0");
        EXPECT_EQ(rows[2]->note(), "ten minutes");
        EXPECT_EQ(rows[2]->datePerformed(), Date{1699990000});
        for (const auto& row : rows) EXPECT_EQ(row->lineItemOfInvoiceUUID(), invoiceUUID);
        for (const auto& t : made) EXPECT_EQ(t->invoiceUUID(), invoiceUUID);
        EXPECT_TRUE(toDos.arrangedToDos().empty());  // the "Not Invoiced" view

        // Undone as one step, redone likewise.
        EXPECT_EQ(s->app.undoManager().undoActionName(), "Create Invoice");
        // One undo removes the invoice and clears the invoice link on all three to-dos; redo
        // restores the same invoice uuid.
        s->app.undoManager().undo();
        EXPECT_FALSE(s->app.invoiceController().invoiceWithUUID(invoiceUUID));
        for (const auto& t : made) EXPECT_FALSE(t->isInvoiced());
        s->app.undoManager().redo();
        for (const auto& t : made) EXPECT_EQ(t->invoiceUUID(), invoiceUUID);
        // Quitting saves the redone state, so the store checks below see the invoice and its
        // links.
        ASSERT_TRUE(s->app.applicationShouldTerminate());
    }
    // The invoice uuid is spliced into the SQL; the store holds three line items for it and three
    // to-do rows pointing at it.
    EXPECT_EQ(count("select count(*) from invoice_line_items where lineItemOfInvoiceUUID = '" + invoiceUUID + "'"), 3);
    EXPECT_EQ(count("select count(*) from todos where invoiceUUID = '" + invoiceUUID + "'"), 3);

    // A selection holding an invoiced or a timed to-do makes nothing.
    auto s = launch();
    ToDoViewController& toDos = s->toDos();
    auto fresh = toDos.createNewToDo();
    ASSERT_TRUE(fresh);
    for (bool timed : {false, true}) {
        toDos.setSelectedToDos({fresh});
        // The first pass is timed and selects the fresh to-do with a running timer. The second
        // pass pairs the fresh to-do with the list's first to-do, which the test relies on being
        // one invoiced in the first session. Each pass must add exactly one alert and leave the
        // count of invoices at the one already stored.
        if (timed) toDos.startTimerForSelectedToDos();
        else toDos.setSelectedToDos({fresh, toDos.toDos()[0]});
        // The alert count is taken before each pass, so alerts raised earlier in the loop don't
        // affect the check.
        size_t alerts = s->ui.alerts.size();
        EXPECT_FALSE(toDos.createNewInvoiceWithSelectedToDos());
        ASSERT_EQ(s->ui.alerts.size(), alerts + 1);
        EXPECT_EQ(s->ui.alerts.back().messageText, "Can not invoice selected items.");
        EXPECT_EQ(s->ui.alerts.back().informativeText,
                  "Some of the items you have selected have already been invoiced and/or are being activly timed.");
        EXPECT_EQ(s->app.invoiceController().countOfInvoices(), 1u);
        EXPECT_FALSE(fresh->isInvoiced());
    }
}

}  // namespace
}  // namespace vantalo

namespace vantalo {
namespace {

// Deleting the invoice the to-dos were billed on releases them for another invoice.
TEST_F(ToDosLifecycleTest, DeletingTheInvoiceReleasesItsToDos) {
    auto s = launch();
    auto client = s->app.companyController().createNewClient();
    ToDoViewController& toDos = s->toDos();
    toDos.setSelectedClient(client);
    auto work = toDos.createNewToDo();
    // Gives the to-do 600 s of tracked time, which the store check at the end finds again once the
    // invoice is gone.
    work->setTimeInSeconds(600);
    toDos.setSelectedToDos({work});
    auto invoice = toDos.createNewInvoiceWithSelectedToDos();
    ASSERT_TRUE(invoice);
    ASSERT_TRUE(work->isInvoiced());

    // The client is selected in the company controller as well before the invoice controller
    // deletes the selected invoice.
    s->app.companyController().selectedClients = {client};
    s->app.invoiceController().setSelectedInvoices({invoice});
    s->ui.answer(0);  // delete the invoice, keeping the counters
    s->app.invoiceController().deletedCurrentlySelectedInvoices();
    EXPECT_TRUE(invoice->isDeleted());
    EXPECT_FALSE(work->isInvoiced());
    ASSERT_TRUE(s->app.applicationShouldTerminate());
    // After the save done while quitting, the to-do row keeps its 600 seconds but has a null
    // invoiceUUID, so it can be invoiced again.
    EXPECT_EQ(count("select count(*) from todos where invoiceUUID is null and timeInSeconds = 600"), 1);
}

}  // namespace
}  // namespace vantalo
