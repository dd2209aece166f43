/*
 * Tests how expense categories and expenses behave across several launches that share one
 * temporary data folder. Each check looks at both the controllers and the rows in the SQLite store
 * file. A test makes a Launch, works with it, and ends it by asking the application to terminate
 * or by dropping it. It then launches again on the same folder and checks what was reloaded. The
 * fixture's query and exec use a connection of their own to the store file, so they see only what
 * was saved. They can also add audit triggers that record which tables a later save writes to, and
 * in what order.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

#include "app/AppController.h"
#include "model/DXExpense.h"
#include "model/DXExpenseCategory.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "store/LocalStore.h"
#include "fakes/FreshUUID.h"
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

// One launch of the application on a data folder that outlives it.
struct Launch {
    // The paths point at the fixture's folder, so a later Launch on the same TempDir reads what
    // this one saved; settings and clock belong to the fixture and are shared by every launch of a
    // test.
    Launch(const test::TempDir& dir, MemorySettings& settings, FixedClock& clock)
        : paths(dir.path().string()), app(AppServices{settings, ui, paths, clock, random, log, files}) {}
    ExpenseViewController& expenses() { return app.expenseController(); }
    test::ScriptedUserInterface ui;
    EnvironmentPaths paths;
    MemoryLogger log;
    PosixFileOps files;
    SystemRandom random;
    // Declared last, so every member it is handed references to is already built when it is
    // constructed, and it is destroyed before them.
    AppController app;
};

class ExpensesTest : public ::testing::Test {
protected:
    // A failed launch is only recorded as a failure with its message, and the Launch is still
    // returned; the caller ends that launch by resetting or dropping the pointer.
    std::unique_ptr<Launch> launch() {
        auto l = std::make_unique<Launch>(dir, settings, clock);
        LaunchResult result = l->app.launch();
        EXPECT_TRUE(result.ok()) << result.message;
        return l;
    }
    // Runs SQL on the store file through a connection of its own; the first
    // column of the first row as text.
    std::string query(const std::string& sql) {
        // A fresh EnvironmentPaths on the same folder gives the same store path the application
        // uses. "<no row>" and "<null>" keep an empty result and an SQL NULL apart from empty
        // text.
        test::StoreCell cell = test::firstCell(storePath(EnvironmentPaths(dir.path().string())), sql);
        return !cell.hasRow ? "<no row>" : cell.text.value_or("<null>");
    }
    // storeExec gives back an empty string on success; any other text fails the check and prints
    // the SQL. Being an ASSERT inside a helper, it returns only from exec, not from the test.
    void exec(const std::string& sql) { ASSERT_EQ(test::storeExec(storePath(EnvironmentPaths(dir.path().string())), sql), "") << sql; }
    // A missing name becomes "", so lists still compare position by position.
    static std::vector<std::string> namesOf(const std::vector<std::shared_ptr<DXExpenseCategory>>& list) {
        std::vector<std::string> names;
        for (const auto& c : list) names.push_back(c->name().value_or(""));
        return names;
    }

    test::TempDir dir;
    MemorySettings settings;
    // A fixed time gives every launch in a test the same now().
    FixedClock clock{Date{1700000000}};
};

TEST_F(ExpensesTest, NewBusinessesStartWithFourCategoriesThatAreSavedAndReloaded) {
    const std::vector<std::string> starting = {"Travel", "Office Supplies", "Marketing", "Publications"};
    std::string first, second;
    {
        auto l = launch();
        first = l->app.companyController().activeBusiness()->uuid();
        const auto& made = l->expenses().expenseCategoryArray();
        EXPECT_EQ(namesOf(made), starting);  // in the order they were made
        for (const auto& c : made) {
            EXPECT_EQ(c->expenseCategoryOfBusinessUUID(), first);
            EXPECT_FALSE(c->hasChangedSinceSave());  // written by the save after loading
        }
        EXPECT_EQ(
            query("select count(*) from expense_categories where expenseCategoryOfBusinessUUID = '" + first + "'"),
            "4");

        // A business created later gets its categories in name order, unlike the creation order of
        // expenseCategoryArray above.
        second = l->app.companyController().createNewBusiness()->uuid();
        EXPECT_EQ(namesOf(*l->expenses().expenseCategoriesOfBusinessWithUUID(second)),
                  (std::vector<std::string>{"Marketing", "Office Supplies", "Publications", "Travel"}));
        // True here means the application agreed to quit after saving, which the relaunch below
        // depends on.
        ASSERT_TRUE(l->app.applicationShouldTerminate());
    }
    auto l = launch();
    // 8 is four categories each for the two businesses.
    EXPECT_EQ(l->expenses().expenseCategoryArray().size(), 8u);
    // Only four names come back, in name order, so the shown list holds a single business's
    // categories.
    EXPECT_EQ(namesOf(l->expenses().shownExpenseCategories()),
              (std::vector<std::string>{"Marketing", "Office Supplies", "Publications", "Travel"}));
    EXPECT_EQ(l->expenses().expenseCategoriesOfBusinessWithUUID(second)->size(), 4u);
    // Loading must not mark anything as changed, or the next save would rewrite every row.
    EXPECT_EQ(l->expenses().expenseCategoriesNeedingSave(), 0u);
}

TEST_F(ExpensesTest, ExpensesReloadWithTheirCategoriesAndTheSelection) {
    std::string filedUUID, looseUUID, travelUUID;
    {
        auto l = launch();
        AppController& app = l->app;
        // A rate of 80 makes the time expense below cost 80 × 1.5 hours = 120, checked after
        // relaunch.
        app.companyController().activeBusiness()->setDefaultHourlyRate(*Decimal::parse("80"));
        // Shown categories are in name order, so the last one is Travel.
        auto travel = l->expenses().shownExpenseCategories().back();
        travelUUID = travel->uuid();
        // With Travel selected, createNewExpense files the new expense under it; the store check
        // below confirms its category_uuid.
        l->expenses().selectedExpenseCategories = {travel};
        auto filed = l->expenses().createNewExpense();
        ASSERT_TRUE(filed);
        filedUUID = filed->uuid();
        filed->setCostType(costtype::time);
        // 5400 seconds is 1.5 hours.
        filed->setTimeInSeconds(5400);
        filed->setNote(std::string("Site visit"));
        filed->setDate(Date{1690000000});

        // Made directly and given no category, so it is saved without one.
        auto loose = std::make_shared<DXExpense>(freshUUID(), clock.now());
        loose->setExpenseOfBusinessUUID(app.companyController().activeBusiness()->uuid());
        loose->setFixedCost(*Decimal::parse("9.99"));
        l->expenses().addExpense(loose);
        looseUUID = loose->uuid();

        // An invoice row re-bills the category.
        auto client = app.companyController().createNewClient();
        auto invoice = std::make_shared<DXInvoice>(freshUUID(), clock.now());
        invoice->setInvoiceOfClientUUID(client->uuid());
        app.invoiceController().addInvoice(invoice);
        auto row = std::make_shared<DXInvoiceLineItem>(freshUUID(), clock.now());
        row->setLineItemOfInvoiceUUID(invoice->uuid());
        row->setExpenseCategoryUUID(travel->uuid());
        invoice->addLineItem(row);
        ASSERT_TRUE(app.applicationShouldTerminate());
    }
    // quote() turns empty text into '' and NULL into NULL, so this proves the loose expense's
    // category is stored as empty text.
    EXPECT_EQ(query("select quote(category_uuid) from expenses where uuid = '" + looseUUID + "'"), "''");
    EXPECT_EQ(query("select category_uuid from expenses where uuid = '" + filedUUID + "'"), travelUUID);

    auto l = launch();
    ExpenseViewController& expenses = l->expenses();
    // The selected category is restored by the relaunch, not only kept in memory.
    ASSERT_TRUE(expenses.selectedExpenseCategory());
    EXPECT_EQ(expenses.selectedExpenseCategory()->uuid(), travelUUID);
    // With Travel selected, only the expense filed under it is shown; the loose one is found in
    // expenseArray instead.
    ASSERT_EQ(expenses.shownExpenses().size(), 1u);
    auto filed = expenses.shownExpenses()[0];
    EXPECT_EQ(filed->uuid(), filedUUID);
    EXPECT_EQ(filed->expenseCategoryName(), "Travel");
    EXPECT_EQ(filed->cost().text(), "120");
    EXPECT_EQ(filed->note(), "Site visit");
    EXPECT_EQ(filed->date(), Date{1690000000});
    auto loose = std::find_if(expenses.expenseArray().begin(), expenses.expenseArray().end(),
                              [&](const auto& e) { return e->uuid() == looseUUID; });
    ASSERT_NE(loose, expenses.expenseArray().end());
    EXPECT_FALSE((*loose)->category());
    EXPECT_EQ((*loose)->cost().text(), "9.99");

    // The row found its category while loading, and keeps it from being deleted.
    auto invoice = l->app.invoiceController().invoices().at(0);
    EXPECT_EQ(invoice->lineItemArray().at(0)->expenseCategoryName(), "Travel");
    // The filed expense is marked deleted, so the refusal below comes from the invoice line item's
    // reference.
    filed->setDeletedOn(clock.now());
    // With the usual delete warning suppressed, the only alert shown is the refusal.
    l->app.alerts().setAlertSuppressionStateOfAlert(true, "DXDeleteWarningForExpenseCategories");
    // An empty result means no category was deleted.
    EXPECT_TRUE(expenses.deletedCurrentlySelectedExpenseCategoryInSourceList().empty());
    ASSERT_EQ(l->ui.alerts.size(), 1u);
    EXPECT_EQ(l->ui.alerts[0].informativeText,
              "The expense category could not be deleted because it is referneced by an invoice line item.");

    // Nothing loaded is written again; one edit writes one row.
    EXPECT_TRUE(l->app.save());
    exec("create table audit (what text); create trigger a1 after update on expenses begin "
         "insert into audit values ('expense'); end; create trigger a2 after update on expense_categories begin "
         "insert into audit values ('category'); end;");
    (*loose)->setNote(std::string("Stamps"));
    EXPECT_TRUE(l->app.save());
    // A single entry shows that one expense row was updated and no category row was touched.
    EXPECT_EQ(query("select group_concat(what) from audit"), "expense");
}

TEST_F(ExpensesTest, SavingWritesCategoriesThenExpensesAfterTransactions) {
    // The first launch creates the store and its tables, and resetting it ends the launch, so the
    // triggers can be added to an existing schema.
    launch().reset();
    exec("create table audit (what text); "
         "create trigger a1 after insert on transactions begin insert into audit values ('transaction'); end; "
         "create trigger a2 after insert on expense_categories begin insert into audit values ('category'); end; "
         "create trigger a3 after insert on expenses begin insert into audit values ('expense'); end;");
    auto l = launch();
    auto client = l->app.companyController().createNewClient();
    auto category = l->expenses().createNewExpenseCategory();
    l->expenses().createNewExpense();
    auto charge = std::make_shared<DXTransaction>(freshUUID(), clock.now());
    charge->setTransactionOfClientUUID(client->uuid());
    l->app.transactionController().addTransaction(charge);
    ASSERT_TRUE(l->app.save());
    // Ordering by rowid gives insertion order, so the string shows each table's first insert in
    // the order the save ran them.
    EXPECT_EQ(query("select group_concat(what) from (select what from audit order by rowid)"),
              "transaction,category,expense");
    EXPECT_FALSE(category->hasChangedSinceSave());
}

TEST_F(ExpensesTest, ADeletedBusinessHidesItsCategoriesAndExpensesAfterRelaunch) {
    std::string goneUUID;
    {
        auto l = launch();
        AppController& app = l->app;
        auto kept = app.companyController().activeBusiness();
        auto gone = app.companyController().createNewBusiness();
        goneUUID = gone->uuid();
        auto expense = std::make_shared<DXExpense>(freshUUID(), clock.now());
        expense->setExpenseOfBusinessUUID(gone->uuid());
        // The first category of the business about to be deleted, so the expense is tied to it.
        expense->setCategory(l->expenses().expenseCategoriesOfBusinessWithUUID(gone->uuid())->front());
        l->expenses().addExpense(expense);
        app.companyController().businessEditorSelection = {gone};
        // Scripted answer for the confirmation alert that deleting a business raises.
        l->ui.answer(0);  // "Delete"
        app.companyController().deletedCurrentlySelectedBusiness();
        ASSERT_TRUE(gone->isDeleted());
        ASSERT_TRUE(app.applicationShouldTerminate());
    }
    auto l = launch();
    ExpenseViewController& expenses = l->expenses();
    // The expense is still loaded into expenseArray, but it is left out of expenses() and out of
    // the per-business list.
    EXPECT_EQ(expenses.expenseArray().size(), 1u);
    EXPECT_TRUE(expenses.expenses().empty());
    EXPECT_TRUE(expenses.expensesOfBusinessWithUUID(goneUUID)->empty());
    EXPECT_EQ(expenses.expenseCategories().size(), 4u);  // only the kept business's
    // Eight rows are still not marked deleted, so the deleted business's categories are hidden
    // when loading rather than deleted in the store.
    EXPECT_EQ(query("select count(*) from expense_categories where deletedOn is null"), "8");
    // The expense row is also left unmarked; only the deleted business hides it.
    EXPECT_EQ(query("select count(*) from expenses where deletedOn is null"), "1");
}

TEST_F(ExpensesTest, AnExpenseOfAnUnknownCostTypeStopsTheLaunchAndChangesNothing) {
    launch().reset();
    // Only uuid and a costType of 7 are set; loading this row is what fails.
    exec("insert into expenses (uuid, costType) values ('BAD', 7)");
    // Built by hand instead of through launch(), which would report the expected failure as a test
    // failure.
    Launch l(dir, settings, clock);
    LaunchResult result = l.app.launch();
    EXPECT_EQ(result.status, LaunchResult::Status::Failed);
    EXPECT_EQ(result.message, "Could not determine the costType for this line expense. costTypeIntValue:7");
    EXPECT_TRUE(l.log.contains("costTypeIntValue:7"));
    // The bad row is still there, so the failed launch did not remove it.
    EXPECT_EQ(query("select count(*) from expenses"), "1");
}

}  // namespace
}  // namespace vantalo
