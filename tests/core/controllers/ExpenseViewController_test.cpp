/*
 * Tests ExpenseViewController on the Books fixture. The controller keeps businesses' expense
 * categories and expenses and runs their create, delete and lookup commands. The fixture registers
 * the controller in the shared context as its category source, supplies the active business
 * through a callback, and records every onChange notice in changes. It keeps Travel and Office
 * Supplies from the four categories made for the business, then clears the undo stack. spend()
 * adds an expense directly through addExpense rather than through the create command.
 */
#include "controllers/ExpenseViewController.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/controllers/Books.h"
#include "fakes/FreshUUID.h"

namespace vantalo {
namespace {

using test::Books;

// The registries wired as the application wires them, with the business active
// and its four starting categories.
struct ExpenseViewControllerTest : ::testing::Test, Books {
    ExpenseViewControllerTest() {
        // Records resolve their category uuid through this controller once it is registered in the
        // context.
        context.expenseCategories = &expenses;
        expenses.activeBusiness = [this] { return active; };
        // Notice names are collected so changed() can check that a given notice was sent at least
        // once.
        expenses.onChange = [this](std::string_view what) { changes.emplace_back(what); };
        active = business;
        business->setDefaultHourlyRate(dec("80"));
        business->setDefaultMileageCost(dec("0.55"));
        auto made = expenses.createExpenseCategoriesForBusiness(
            *business, {"Travel", "Office Supplies", "Marketing", "Publications"});
        travel = made[0];
        office = made[1];
        // Clears the undo stack, so making the starting categories is never the first undo step a
        // test sees.
        undo.removeAllActions();
    }

    std::shared_ptr<DXExpense> spend(const std::shared_ptr<DXExpenseCategory>& category, const char* amount,
                                     std::optional<std::string> note = std::nullopt) {
        auto e = std::make_shared<DXExpense>(freshUUID(), clock.now());
        e->setExpenseOfBusinessUUID(business->uuid());
        e->setCategory(category);
        e->setFixedCost(dec(amount));
        e->setNote(std::move(note));
        expenses.addExpense(e);
        return e;
    }
    // A category without a name is listed as an empty string.
    std::vector<std::string> namesOf(const std::vector<std::shared_ptr<DXExpenseCategory>>& list) {
        std::vector<std::string> names;
        for (const auto& c : list) names.push_back(c->name().value_or(""));
        return names;
    }
    bool changed(std::string_view what) const {
        return std::find(changes.begin(), changes.end(), what) != changes.end();
    }

    // Declared after Books' members, so everything it is given already exists. It also takes
    // invoices, whose rows and blueprints are checked before a category can be deleted.
    ExpenseViewController expenses{{undo, finishedLoading, context, ui, log, clock, *this}, invoices};
    std::shared_ptr<DXCompany> active;
    std::shared_ptr<DXExpenseCategory> travel, office;
    std::vector<std::string> changes;
};

TEST_F(ExpenseViewControllerTest, LookupsAnswerByUUIDAndByBusiness) {
    auto other = company(true);
    auto theirs = expenses.createExpenseCategoriesForBusiness(*other, {"Theirs"})[0];
    // The lower-case "advertising" is listed first, so listings are sorted by name ignoring case
    // rather than by raw character codes.
    auto lower = expenses.createExpenseCategoriesForBusiness(*business, {"advertising"})[0];
    auto a = spend(travel, "10");
    auto b = spend(office, "20");
    auto gone = spend(travel, "30");
    // A deleted expense is left out of every expense list below.
    gone->setDeletedOn(clock.now());

    EXPECT_EQ(namesOf(*expenses.expenseCategoriesOfBusinessWithUUID(business->uuid())),
              (std::vector<std::string>{"advertising", "Marketing", "Office Supplies", "Publications", "Travel"}));
    EXPECT_EQ(expenses.expenseCategoriesOfActiveBusiness(),
              *expenses.expenseCategoriesOfBusinessWithUUID(business->uuid()));
    EXPECT_EQ(expenses.expensesOfBusinessWithUUID(business->uuid()), (std::vector{a, b}));
    EXPECT_EQ(expenses.expensesForBusinessUUID(business->uuid()), (std::vector{a, b}));
    // A client's uuid or an unknown uuid yields no list at all, not an empty one.
    for (const std::string& uuid : {client->uuid().str(), std::string("NO-SUCH-COMPANY")}) {
        EXPECT_FALSE(expenses.expenseCategoriesOfBusinessWithUUID(uuid)) << uuid;
        EXPECT_FALSE(expenses.expensesOfBusinessWithUUID(uuid)) << uuid;
    }
    EXPECT_EQ(expenses.countOfExpensesOfBusinessWithExpenseCategory(*business, *travel), 1u);
    EXPECT_EQ(expenses.countOfExpensesOfBusinessWithExpenseCategory(*other, *travel), 0u);
    EXPECT_EQ(expenses.expenses(), (std::vector{a, b}));
    // Six categories: the four starting ones plus Theirs and advertising.
    EXPECT_EQ(expenses.expenseCategories().size(), 6u);

    // A deleted category is still found by uuid, and hides what is filed under it.
    lower->setDeletedOn(clock.now());
    // Expense a was filed under Travel, so deleting Travel also hides a.
    travel->setDeletedOn(clock.now());
    EXPECT_EQ(expenses.expenseCategoryWithUUID(travel->uuid()), travel);
    EXPECT_EQ(namesOf(*expenses.expenseCategoriesOfBusinessWithUUID(business->uuid())),
              (std::vector<std::string>{"Marketing", "Office Supplies", "Publications"}));
    EXPECT_EQ(expenses.expenses(), (std::vector{b}));
    EXPECT_EQ(expenses.countOfExpensesOfBusinessWithExpenseCategory(*business, *travel), 0u);
    EXPECT_FALSE(expenses.expenseCategoryWithUUID("NO-SUCH-CATEGORY"));

    // A deleted business hides its categories and expenses; undeleting brings them back.
    business->setDeletedOn(clock.now());
    EXPECT_EQ(expenses.expenseCategories(), (std::vector{theirs}));
    EXPECT_TRUE(expenses.expenses().empty());
    // The deleted business still gets an empty list, unlike an unknown uuid, which gets none.
    EXPECT_TRUE(expenses.expenseCategoriesOfBusinessWithUUID(business->uuid())->empty());
    business->setDeletedOn(std::nullopt);
    EXPECT_EQ(expenses.expenses(), (std::vector{b}));
}

TEST_F(ExpenseViewControllerTest, ShownCategoriesAreTheActiveBusinessesByNameAndFollowRenaming) {
    EXPECT_EQ(namesOf(expenses.shownExpenseCategories()),
              (std::vector<std::string>{"Marketing", "Office Supplies", "Publications", "Travel"}));
    changes.clear();
    // Renaming sends both the expenseCategories and the lineItemExpenseCategories notices and
    // re-sorts the list, so Auto comes first.
    travel->setName(std::string("Auto"));
    EXPECT_TRUE(changed("expenseCategories"));
    EXPECT_TRUE(changed("lineItemExpenseCategories"));
    EXPECT_EQ(namesOf(expenses.shownExpenseCategories()).front(), "Auto");
    // With another business active, or none, no categories are shown.
    active = company(true);
    EXPECT_TRUE(expenses.shownExpenseCategories().empty());
    active = nullptr;
    EXPECT_TRUE(expenses.shownExpenseCategories().empty());
}

TEST_F(ExpenseViewControllerTest, ANewExpenseNeedsASelectedCategoryAndTakesTheBusinessRates) {
    // With no category selected the command refuses and only logs.
    EXPECT_FALSE(expenses.createNewExpense());
    EXPECT_TRUE(log.contains("Can not make new expense when no expense category is selected"));
    expenses.selectedExpenseCategories = {office};
    ui.canEndEditing = false;
    EXPECT_FALSE(expenses.createNewExpense());
    EXPECT_TRUE(log.contains("Unable to end editing"));
    EXPECT_EQ(ui.beeps, 0);  // the expense commands only log
    EXPECT_TRUE(expenses.expenseArray().empty());

    ui.canEndEditing = true;
    // An older expense dated 1000 is there to check the order; endEvent seals it as its own undo
    // group.
    auto older = spend(office, "1");
    older->setDate(Date{1000});
    undo.endEvent();
    // The new expense is dated at the clock's current time, 1700000060, so it sorts above the
    // older one.
    clock.advance(60);
    auto e = expenses.createNewExpense();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->expenseOfBusinessUUID(), business->uuid());
    EXPECT_EQ(e->category(), office);
    EXPECT_EQ(e->hourlyRate().text(), "80");
    EXPECT_EQ(e->mileageCost().text(), "0.55");
    EXPECT_EQ(e->date(), clock.now());
    EXPECT_TRUE(e->costTypeIsFixed());
    EXPECT_EQ(expenses.selectedExpenses, std::vector{e});
    EXPECT_EQ(expenses.shownExpenses(), (std::vector{e, older}));  // newest first
    EXPECT_TRUE(changed("editExpenseNote"));

    // Undo takes it out of the list, redo puts it back where it was.
    undo.endEvent();
    EXPECT_EQ(undo.undoActionName(), "Create Expense");
    undo.undo();
    EXPECT_EQ(expenses.expenseArray(), std::vector{older});
    EXPECT_TRUE(expenses.selectedExpenses.empty());
    EXPECT_EQ(expenses.expensesNeedingSave(), 1u);  // only the one still in the list
    undo.redo();
    // Redo appends the expense at the end of the array, after older.
    EXPECT_EQ(expenses.expenseArray(), (std::vector{older, e}));
    EXPECT_EQ(expenses.expensesNeedingSave(), 2u);
}

TEST_F(ExpenseViewControllerTest, ANewCategoryIsSelectedForNamingAndUndoable) {
    ui.canEndEditing = false;
    // Unlike creating an expense, creating a category beeps when editing cannot end.
    EXPECT_FALSE(expenses.createNewExpenseCategory());
    EXPECT_EQ(ui.beeps, 1);
    EXPECT_TRUE(log.contains("Unable to end editing"));
    ui.canEndEditing = true;

    // The new category is named "New Category", selected, and announced through
    // editExpenseCategoryName so it can be renamed straight away.
    auto c = expenses.createNewExpenseCategory();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name(), "New Category");
    EXPECT_EQ(c->expenseCategoryOfBusinessUUID(), business->uuid());
    EXPECT_EQ(expenses.selectedExpenseCategory(), c);
    EXPECT_TRUE(changed("editExpenseCategoryName"));
    EXPECT_EQ(expenses.shownExpenseCategories().size(), 5u);
    undo.endEvent();
    EXPECT_EQ(undo.undoActionName(), "Create Expense Category");
    undo.undo();
    EXPECT_EQ(expenses.expenseCategoryArray().size(), 4u);
    EXPECT_FALSE(expenses.expenseCategoryWithUUID(c->uuid()));
    EXPECT_FALSE(expenses.selectedExpenseCategory());
    undo.redo();
    EXPECT_EQ(expenses.expenseCategoryArray().back(), c);
    EXPECT_EQ(expenses.expenseCategoryWithUUID(c->uuid()), c);

    // With no active business, creation fails with a second beep.
    active = nullptr;
    EXPECT_FALSE(expenses.createNewExpenseCategory());
    EXPECT_EQ(ui.beeps, 2);
}

TEST_F(ExpenseViewControllerTest, DeletingExpensesAsksEachUnlessSuppressedAndSelectsTheRowAbove) {
    expenses.selectedExpenseCategories = {travel};
    std::vector<std::shared_ptr<DXExpense>> e;
    // Four expenses dated 1000 down to 997, so the newest-first list shows them in creation order.
    for (int i = 0; i < 4; ++i) {
        e.push_back(spend(travel, "12.5", "Train " + std::to_string(i)));
        e.back()->setDate(Date{double(1000 - i)});
    }
    ASSERT_EQ(expenses.shownExpenses(), e);
    undo.endEvent();
    expenses.selectedExpenses = {e[1], e[2]};
    ui.answer(1, true);  // e[1]: "Cancel", and do not ask again
    auto deleted = expenses.deletedCurrentlySelectedExpenses();
    // The box ticked on "Cancel" keeps e[1] but suppresses the question for e[2].
    EXPECT_EQ(deleted, std::vector{e[2]});
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, "Delete Expense?");
    EXPECT_EQ(ui.alerts[0].informativeText,
              "Are you sure you want to delete the expense Expense: $12.50 Train 1 (Travel)?");
    EXPECT_EQ(ui.alerts[0].buttons, (std::vector<std::string>{"Delete", "Cancel"}));
    EXPECT_TRUE(ui.alerts[0].showsSuppressionButton);
    EXPECT_TRUE(suppressed["DXDeleteWarningForExpenses"]);
    EXPECT_FALSE(e[1]->deletedOn());
    EXPECT_TRUE(e[2]->deletedOn());
    // The selection moves to the row above the topmost selected row: e[1] was the top one, so e[0]
    // is selected.
    EXPECT_EQ(expenses.selectedExpenses, std::vector{e[0]});
    EXPECT_EQ(expenses.shownExpenses(), (std::vector{e[0], e[1], e[3]}));
    undo.endEvent();
    EXPECT_EQ(undo.undoActionName(), "Delete");
    undo.undo();
    EXPECT_FALSE(e[2]->deletedOn());

    // Asked again once the states are forgotten; the top row selects the second.
    suppressed.clear();
    expenses.selectedExpenses = {e[0]};
    ui.answer(0);
    EXPECT_EQ(expenses.deletedCurrentlySelectedExpenses(), std::vector{e[0]});
    EXPECT_EQ(ui.alerts.size(), 2u);
    // Answering without ticking the box stores false for the suppression state.
    EXPECT_FALSE(suppressed["DXDeleteWarningForExpenses"]);
    // Deleting the top row leaves nothing above it, so the next row, e[1], is selected.
    EXPECT_EQ(expenses.selectedExpenses, std::vector{e[1]});
}

TEST_F(ExpenseViewControllerTest, ACategoryInUseCannotBeDeleted) {
    const char* byExpenses =
        "The expense category could not be deleted because there are expenses in the system that use it.";
    const char* byRows = "The expense category could not be deleted because it is referneced by an invoice line item.";
    using Use = std::function<void(ExpenseViewControllerTest&, const std::shared_ptr<DXExpenseCategory>&)>;
    // Only a live expense of this business blocks deletion, while any invoice row using the
    // category blocks it, even a deleted row, a row of a deleted invoice or a deleted blueprint.
    const struct {
        const char* name;
        Use use;
        const char* refusal;  // none: deleted
    } cases[] = {
        {"unused", [](auto&, auto&) {}, nullptr},
        {"by an expense", [](auto& t, auto& c) { t.spend(c, "1"); }, byExpenses},
        {"only by a deleted expense",
         [](auto& t, auto& c) { t.spend(c, "1")->setDeletedOn(t.clock.now()); }, nullptr},
        {"by another business's expense",
         [](auto& t, auto& c) { t.spend(c, "1")->setExpenseOfBusinessUUID(t.client->uuid()); }, nullptr},
        {"by an invoice row",
         [](auto& t, auto& c) { t.invoice({"5"})->lineItemArray()[0]->setExpenseCategoryUUID(c->uuid()); }, byRows},
        {"by a deleted invoice row",
         [](auto& t, auto& c) {
             auto row = t.invoice({"5"})->lineItemArray()[0];
             row->setExpenseCategoryUUID(c->uuid());
             row->setDeletedOn(t.clock.now());
         },
         byRows},
        {"by a row of a deleted invoice",
         [](auto& t, auto& c) {
             auto inv = t.invoice({"5"});
             inv->lineItemArray()[0]->setExpenseCategoryUUID(c->uuid());
             inv->setDeletedOn(t.clock.now());
         },
         byRows},
        {"by a line item blueprint",
         [](auto& t, auto& c) {
             auto row = std::make_shared<DXInvoiceLineItem>(freshUUID(), t.clock.now());
             row->setBlueprintOfBusinessUUID(t.business->uuid());
             row->setExpenseCategoryUUID(c->uuid());
             row->setDeletedOn(t.clock.now());
             t.invoices.addLineItemBlueprint(row);
         },
         byRows},
    };
    // The question is suppressed so each case reaches the usage check without a confirmation
    // alert; any alert is then a refusal.
    suppressed["DXDeleteWarningForExpenseCategories"] = true;
    for (const auto& c : cases) {
        // Each category is named after its case, so the refusal message includes the case name.
        auto category = expenses.createExpenseCategoriesForBusiness(*business, {c.name})[0];
        c.use(*this, category);
        ui.alerts.clear();
        expenses.selectedExpenseCategories = {category};
        auto deleted = expenses.deletedCurrentlySelectedExpenseCategoryInSourceList();
        if (!c.refusal) {
            EXPECT_EQ(deleted, std::vector{category}) << c.name;
            EXPECT_TRUE(category->deletedOn()) << c.name;
            EXPECT_TRUE(ui.alerts.empty()) << c.name;
            continue;
        }
        EXPECT_TRUE(deleted.empty()) << c.name;
        EXPECT_FALSE(category->deletedOn()) << c.name;
        ASSERT_EQ(ui.alerts.size(), 1u) << c.name;
        EXPECT_EQ(ui.alerts[0].messageText, "Could not delete expense category named '" + std::string(c.name) + "'.");
        EXPECT_EQ(ui.alerts[0].informativeText, c.refusal) << c.name;
        EXPECT_EQ(ui.alerts[0].buttons, std::vector<std::string>{"OK"}) << c.name;
    }
}

TEST_F(ExpenseViewControllerTest, DeletingCategoriesAsksAndUndoBringsThemBack) {
    // When editing cannot end, deletion beeps, shows no alert and deletes nothing.
    ui.canEndEditing = false;
    expenses.selectedExpenseCategories = {travel};
    EXPECT_TRUE(expenses.deletedCurrentlySelectedExpenseCategoryInSourceList().empty());
    EXPECT_EQ(ui.beeps, 1);
    EXPECT_TRUE(ui.alerts.empty());
    ui.canEndEditing = true;

    expenses.selectedExpenseCategories = {travel, office};
    ui.answer(1);  // Travel: "Cancel"
    ui.answer(0);  // Office Supplies: "Delete"
    EXPECT_EQ(expenses.deletedCurrentlySelectedExpenseCategoryInSourceList(), std::vector{office});
    ASSERT_EQ(ui.alerts.size(), 2u);
    EXPECT_EQ(ui.alerts[0].messageText, "Delete Expense Categroy Travel?");
    EXPECT_EQ(ui.alerts[0].informativeText, "Are you sure you want to delete the expense category Travel?");
    EXPECT_EQ(ui.alerts[0].buttons, (std::vector<std::string>{"Delete", "Cancel"}));
    EXPECT_TRUE(ui.alerts[0].showsSuppressionButton);
    EXPECT_FALSE(travel->deletedOn());
    EXPECT_TRUE(office->deletedOn());
    // The cancelled Travel stays selected, while the deleted Office Supplies leaves both the
    // selection and the shown list.
    EXPECT_EQ(expenses.selectedExpenseCategories, std::vector{travel});
    EXPECT_EQ(namesOf(expenses.shownExpenseCategories()),
              (std::vector<std::string>{"Marketing", "Publications", "Travel"}));

    // Undo and redo toggle the deletion mark, and the shown count follows it between 4 and 3.
    undo.endEvent();
    EXPECT_EQ(undo.undoActionName(), "Delete");
    undo.undo();
    EXPECT_FALSE(office->deletedOn());
    EXPECT_EQ(expenses.shownExpenseCategories().size(), 4u);
    undo.redo();
    EXPECT_TRUE(office->deletedOn());
    EXPECT_EQ(expenses.shownExpenseCategories().size(), 3u);
    undo.undo();
    EXPECT_FALSE(office->deletedOn());
}

TEST_F(ExpenseViewControllerTest, ARebilledInvoiceRowBooksAnExpense) {
    auto inv = invoice({"0", "0", "0"});
    auto time = inv->lineItemArray()[0];
    // 1000 s at 35 an hour is 9.7222…, which the row rounds to 9.72, and the expense copies that
    // rounded cost.
    time->setCostType(costtype::time);
    time->setTimeInSeconds(1000);
    time->setHourlyRate(dec("35.00"));
    time->setLineItemDescription(std::string("Courier"));
    time->setExpenseCategoryUUID(travel->uuid());
    time->setDatePerformed(Date{5000});
    auto undated = inv->lineItemArray()[1];
    // A distance row with no date and no description: 12.5 miles at 0.55 gives 6.875, kept
    // unrounded.
    undated->setCostType(costtype::distance);
    undated->setMileageCost(dec("0.55"));
    undated->setMilesTraveled(dec("12.5"));
    undated->setExpenseCategoryUUID(office->uuid());
    auto plain = inv->lineItemArray()[2];
    undo.endEvent();

    const Date sent{9000};
    // The expense takes its category, note, date, cost type, time and rate from the row; sent is
    // used only when the row has no date.
    auto e = expenses.createExpenseForInvoiceLineItem(*time, business->uuid(), sent);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->expenseOfBusinessUUID(), business->uuid());
    EXPECT_EQ(e->category(), travel);
    EXPECT_EQ(e->note(), "Courier");
    EXPECT_EQ(e->date(), Date{5000});
    EXPECT_TRUE(e->costTypeIsTime());
    EXPECT_EQ(e->timeInSeconds(), 1000);
    EXPECT_EQ(e->hourlyRate().text(), "35");
    EXPECT_EQ(e->cost().text(), "9.72");  // 9.7222… to cents, as the row
    EXPECT_EQ(e->cost(), time->cost());
    // The expense is not linked back to the row it came from.
    EXPECT_FALSE(e->expenseRelatedToInvoiceLineItemUUID());
    EXPECT_EQ(expenses.expenseArray().back(), e);
    undo.endEvent();
    EXPECT_EQ(undo.undoActionName(), "Create Expense");

    auto d = expenses.createExpenseForInvoiceLineItem(*undated, business->uuid(), sent);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->date(), sent);
    // The row has no description of its own, so the note is the text "Line Item Description" it
    // reports.
    EXPECT_EQ(d->note(), "Line Item Description");
    EXPECT_EQ(d->cost().text(), "6.875");
    EXPECT_EQ(d->quantityOfProduct(), Decimal(1));

    // Rows that re-bill nothing book nothing.
    EXPECT_FALSE(expenses.createExpenseForInvoiceLineItem(*plain, business->uuid(), sent));
    // A row with no category, with an unknown category, or that is deleted books nothing, so only
    // two expenses remain.
    plain->setExpenseCategoryUUID(std::string("NO-SUCH-CATEGORY"));
    EXPECT_FALSE(expenses.createExpenseForInvoiceLineItem(*plain, business->uuid(), sent));
    undated->setDeletedOn(clock.now());
    EXPECT_FALSE(expenses.createExpenseForInvoiceLineItem(*undated, business->uuid(), sent));
    EXPECT_EQ(expenses.expenseArray().size(), 2u);
}

TEST_F(ExpenseViewControllerTest, ChangesMarkRecordsOnlyAfterLoadingAndUndoRestores) {
    auto e = spend(travel, "5");
    e->setHasChangedSinceSave(false);
    travel->setHasChangedSinceSave(false);
    EXPECT_EQ(expenses.expensesNeedingSave(), 0u);
    // While loading is not finished, edits do not mark records as changed.
    finishedLoading = false;
    e->setNote(std::string("while loading"));
    EXPECT_FALSE(e->hasChangedSinceSave());
    finishedLoading = true;
    undo.endEvent();

    changes.clear();
    // Once loading is done, an edit sends the expenses notice and marks the record as changed.
    e->setFixedCost(dec("6"));
    EXPECT_TRUE(changed("expenses"));
    EXPECT_TRUE(e->hasChangedSinceSave());
    EXPECT_EQ(expenses.expensesNeedingSave(), 1u);
    undo.endEvent();
    EXPECT_EQ(undo.undoActionName(), "Edit");
    // Each edit closed by endEvent undoes separately, newest first: the category, then the cost.
    e->setCategory(office);
    undo.endEvent();
    undo.undo();
    EXPECT_EQ(e->category(), travel);
    undo.undo();
    EXPECT_EQ(e->fixedCost(), dec("5"));

    // Renaming marks the category; the count is 4 because the other three were never saved.
    travel->setName(std::string("Auto"));
    EXPECT_TRUE(travel->hasChangedSinceSave());
    EXPECT_EQ(expenses.expenseCategoriesNeedingSave(), 4u);  // the other three were never saved
    undo.endEvent();
    undo.undo();
    EXPECT_EQ(travel->name(), "Travel");

    // Removing from a list is undoable at the same place.
    expenses.removeObjectFromExpenseCategoryArrayAtIndex(0);
    // Removing by index registers an undo that puts the record back at the same index, 0.
    undo.endEvent();
    EXPECT_EQ(undo.undoActionName(), "Delete Expense Category");
    undo.undo();
    EXPECT_EQ(expenses.expenseCategoryArray().front(), travel);
    expenses.removeObjectFromExpenseArrayAtIndex(0);
    undo.endEvent();
    EXPECT_EQ(undo.undoActionName(), "Delete Expense");
    EXPECT_TRUE(expenses.expenseArray().empty());
    undo.undo();
    EXPECT_EQ(expenses.expenseArray(), std::vector{e});

    // Replacing a list stops observing the records it held.
    expenses.setExpenseArray({});
    e->setFixedCost(dec("7"));
    // e is no longer in the list, so nothing needs saving even after editing it.
    EXPECT_EQ(expenses.expensesNeedingSave(), 0u);
}

TEST_F(ExpenseViewControllerTest, ARememberedSelectionIsRestoredOnlyWhenShown) {
    expenses.selectExpenseCategoryWithUUID(office->uuid());
    EXPECT_EQ(expenses.selectedExpenseCategory(), office);
    auto theirs = expenses.createExpenseCategoriesForBusiness(*company(true), {"Theirs"})[0];
    // Another business's category, an unknown uuid and an empty uuid all leave nothing selected.
    for (const std::string& uuid : {theirs->uuid().str(), std::string("NO-SUCH-CATEGORY"), std::string()}) {
        expenses.selectExpenseCategoryWithUUID(uuid);
        EXPECT_FALSE(expenses.selectedExpenseCategory()) << uuid;
    }
    // A deleted category is not selected again, even though its uuid still looks it up.
    office->setDeletedOn(clock.now());
    expenses.selectExpenseCategoryWithUUID(office->uuid());
    EXPECT_FALSE(expenses.selectedExpenseCategory());
}

}  // namespace
}  // namespace vantalo
