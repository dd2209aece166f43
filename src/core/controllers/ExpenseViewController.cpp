/*
 * Keeps the expense categories and expenses in two record lists wired to undo, the removed-records
 * store and per-record change callbacks, and tells the shell what to redraw by passing keys such
 * as "expenses" to notify. Lookups filter the lists by business UUID and deletion, while the shown
 * views also depend on the current business and the selected category. Commands stamp new records
 * with a fresh UUID and the clock's time, ask before deleting, and delete by setting deletedOn, so
 * the record stays in its list. A category is refused deletion while expenses of its business,
 * invoice line items or line item blueprints use it. The selections are public vectors that the
 * list callbacks, deletions and selection commands prune.
 */
#include "controllers/ExpenseViewController.h"
#include "store/RemovedRecords.h"

#include <algorithm>

#include "controllers/AlertSuppression.h"
#include "controllers/InvoiceViewController.h"
#include "formats/NameOrder.h"
#include "formats/strings.h"
#include "model/DXCompany.h"
#include "model/DXInvoiceLineItem.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/UndoManager.h"
#include "platform/UserInterface.h"

namespace vantalo {

namespace text = expensecontrollertext;

// Each list points every adopted record at the services' context and reports inserts, removals and
// key changes back here. The lambdas capture this, so the lists must not call them after the
// controller is gone.
ExpenseViewController::ExpenseViewController(Services services, const InvoiceViewController& invoices)
    : services_(services),
      invoices_(invoices),
      categories_(services.undoManager, services.finishedLoading, services.context.removedRecords,
                  DXExpenseCategory::mapping(),
                  {.insertAction = text::createExpenseCategory,
                   .removeAction = text::deleteExpenseCategory,
                   .adopt = [this](DXExpenseCategory& c) { c.setContext(&services_.context); },
                   .release = {},
                   .didInsert =
                       [this](const std::shared_ptr<DXExpenseCategory>&) {
                           // A new category changes both the source list and the choices that
                           // invoice line items offer.
                           notify("expenseCategories");
                           notify("lineItemExpenseCategories");
                       },
                   .didRemove =
                       [this](const std::shared_ptr<DXExpenseCategory>& c) {
                           // A removed category leaves the selection, so no selected pointer
                           // outlives its list entry.
                           std::erase(selectedExpenseCategories, c);
                           notify("expenseCategories");
                           notify("lineItemExpenseCategories");
                       },
                   .didChange = [this](DXExpenseCategory&, std::string_view key,
                                       const Value&) { categoryDidChange(key); }}),
      expenses_(services.undoManager, services.finishedLoading, services.context.removedRecords, DXExpense::mapping(),
                {.insertAction = text::createExpense,
                 .removeAction = text::deleteExpense,
                 .adopt = [this](DXExpense& e) { e.setContext(&services_.context); },
                 .release = {},
                 .didInsert = [this](const std::shared_ptr<DXExpense>&) { notify("expenses"); },
                 .didRemove =
                     [this](const std::shared_ptr<DXExpense>& e) {
                         // Same rule for expenses: a removed expense must not stay selected.
                         std::erase(selectedExpenses, e);
                         notify("expenses");
                     },
                 .didChange = [this](DXExpense&, std::string_view key, const Value&) { expenseDidChange(key); }}) {}

// Records are shared and can outlive this controller, so each one is detached from the context it
// was given on adoption.
ExpenseViewController::~ExpenseViewController() {
    for (auto& c : categories_) c->setContext(nullptr);
    for (auto& e : expenses_) e->setContext(nullptr);
}

// ---- the lists ----------------------------------------------------------------

void ExpenseViewController::setExpenseCategoryArray(std::vector<std::shared_ptr<DXExpenseCategory>> categories) {
    // The whole list is swapped. The old selection may name records that are no longer in it, so
    // it is cleared.
    categories_.replace(std::move(categories));
    selectedExpenseCategories.clear();
    notify("expenseCategories");
    notify("lineItemExpenseCategories");
}

void ExpenseViewController::setExpenseArray(std::vector<std::shared_ptr<DXExpense>> expenses) {
    expenses_.replace(std::move(expenses));
    selectedExpenses.clear();
    notify("expenses");
}

// ---- lookups ------------------------------------------------------------------

std::shared_ptr<DXExpenseCategory> ExpenseViewController::expenseCategoryWithUUID(std::string_view uuid) const {
    return categories_.recordWithUUID(uuid);
}

// Returns nullopt when there is no company lookup, the UUID is unknown, or it names a client. A
// business with no live categories gives an empty vector instead.
std::optional<std::vector<std::shared_ptr<DXExpenseCategory>>>
ExpenseViewController::expenseCategoriesOfBusinessWithUUID(std::string_view uuid) const {
    const CompanyLookup* companies = services_.context.companies;
    auto business = companies ? companies->companyWithUUID(uuid) : nullptr;
    if (!business || !business->isBusiness()) return std::nullopt;
    std::vector<std::shared_ptr<DXExpenseCategory>> list;
    for (const auto& c : categories_)
        if (c->expenseCategoryOfBusinessUUID() == uuid && !c->isDeleted()) list.push_back(c);
    // Names are ordered by the user's collation locale. The stable sort keeps list order for equal
    // names.
    NameOrder order(services_.context.userLocale().collate.localeName);
    std::stable_sort(list.begin(), list.end(),
                     [&](const auto& a, const auto& b) { return order.less(a->name(), b->name()); });
    return list;
}

// Same nullopt rule as the categories: only a known business gets a list, possibly empty.
std::optional<std::vector<std::shared_ptr<DXExpense>>> ExpenseViewController::expensesOfBusinessWithUUID(
    std::string_view uuid) const {
    const CompanyLookup* companies = services_.context.companies;
    auto business = companies ? companies->companyWithUUID(uuid) : nullptr;
    if (!business || !business->isBusiness()) return std::nullopt;
    return expensesForBusinessUUID(uuid);
}

// Every business's categories, with deleted ones left out.
std::vector<std::shared_ptr<DXExpenseCategory>> ExpenseViewController::expenseCategories() const {
    std::vector<std::shared_ptr<DXExpenseCategory>> list;
    for (const auto& c : categories_)
        if (!c->isDeleted()) list.push_back(c);
    return list;
}

std::vector<std::shared_ptr<DXExpense>> ExpenseViewController::expenses() const {
    std::vector<std::shared_ptr<DXExpense>> list;
    for (const auto& e : expenses_)
        if (!e->isDeleted()) list.push_back(e);
    return list;
}

std::vector<std::shared_ptr<DXExpense>> ExpenseViewController::expensesForBusinessUUID(std::string_view uuid) const {
    std::vector<std::shared_ptr<DXExpense>> list;
    for (const auto& e : expenses_)
        if (e->expenseOfBusinessUUID() == uuid && !e->isDeleted()) list.push_back(e);
    return list;
}

// An expense is counted only when both its business and its category match and it is not deleted.
size_t ExpenseViewController::countOfExpensesOfBusinessWithExpenseCategory(const DXCompany& business,
                                                                          const DXExpenseCategory& category) const {
    return size_t(std::count_if(expenses_.begin(), expenses_.end(), [&](const auto& e) {
        return e->expenseOfBusinessUUID() == business.uuid() && e->categoryUUID() == category.uuid() &&
               !e->isDeleted();
    }));
}

// A category counts as used if any invoice line item, or any line item blueprint, names its UUID.
bool ExpenseViewController::isExpenseCategoryUsedByLineItems(const DXExpenseCategory& category) const {
    if (invoices_.areInvoiceLineItemsUsingExpenseCategory(category.uuid())) return true;
    const auto& blueprints = invoices_.lineItemBlueprintArray();
    return std::any_of(blueprints.begin(), blueprints.end(),
                       [&](const auto& row) { return row->expenseCategoryUUID() == category.uuid(); });
}

// No current business, or a UUID the lookup rejects, both give an empty list, so callers cannot
// tell the two apart.
std::vector<std::shared_ptr<DXExpenseCategory>> ExpenseViewController::expenseCategoriesOfActiveBusiness() const {
    auto business = currentBusiness();
    if (!business) return {};
    auto list = expenseCategoriesOfBusinessWithUUID(business->uuid());
    return list ? std::move(*list) : std::vector<std::shared_ptr<DXExpenseCategory>>{};
}

// ---- the views ----------------------------------------------------------------

std::vector<std::shared_ptr<DXExpenseCategory>> ExpenseViewController::shownExpenseCategories() const {
    // The source list shows the current business's categories that have no deletion stamp, sorted
    // by name.
    std::vector<std::shared_ptr<DXExpenseCategory>> list;
    auto business = currentBusiness();
    if (!business) return list;
    for (const auto& c : categories_)
        if (c->expenseCategoryOfBusinessUUID() == business->uuid() && !c->deletedOn()) list.push_back(c);
    NameOrder order(services_.context.userLocale().collate.localeName);
    std::stable_sort(list.begin(), list.end(),
                     [&](const auto& a, const auto& b) { return order.less(a->name(), b->name()); });
    return list;
}

// Rows exist only when there is both a current business and a selected category.
std::vector<std::shared_ptr<DXExpense>> ExpenseViewController::shownExpenses() const {
    std::vector<std::shared_ptr<DXExpense>> rows;
    auto business = currentBusiness();
    auto category = selectedExpenseCategory();
    if (!business || !category) return rows;
    for (const auto& e : expenses_)
        if (e->expenseOfBusinessUUID() == business->uuid() && e->categoryUUID() == category->uuid() && !e->deletedOn())
            rows.push_back(e);
    // Newest date first, with equal dates keeping their list order.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a->date() > b->date(); });
    return rows;
}

// Both selections are cleared first, so an unknown UUID leaves nothing selected. The old expenses
// belonged to the previous category.
void ExpenseViewController::selectExpenseCategoryWithUUID(std::string_view uuid) {
    selectedExpenseCategories.clear();
    selectedExpenses.clear();
    auto category = expenseCategoryWithUUID(uuid);
    auto shown = shownExpenseCategories();
    // A remembered category of another business, or a deleted one, is not offered.
    if (category && std::find(shown.begin(), shown.end(), category) != shown.end())
        selectedExpenseCategories.push_back(category);
    notify("expenses");
}

void ExpenseViewController::clearSelections() {
    selectedExpenseCategories.clear();
    selectedExpenses.clear();
    notify("expenses");
}

// ---- commands -----------------------------------------------------------------

std::shared_ptr<DXExpense> ExpenseViewController::createNewExpense() {
    // Without a selected category and a current business there is nothing to file the expense
    // under, so it logs and returns null.
    auto category = selectedExpenseCategory();
    auto business = currentBusiness();
    if (!category || !business) {
        services_.logger.log(text::noCategorySelected);
        return nullptr;
    }
    // Pending text edits are committed before the new record appears; if that fails, nothing is
    // created.
    if (!services_.ui.endEditing()) {
        services_.logger.log(text::unableToEndEditing);
        return nullptr;
    }
    // A new expense takes its business's default hourly rate and mileage cost.
    auto expense = std::make_shared<DXExpense>(services_.context.newUUID(), services_.clock.now());
    expense->setExpenseOfBusinessUUID(business->uuid());
    expense->setCategoryUUID(category->uuid());
    expense->setHourlyRate(business->defaultHourlyRate());
    expense->setMileageCost(business->defaultMileageCost());
    addExpense(expense);
    // The new expense becomes the only selection, and "editExpenseNote" asks the shell to start
    // editing its note.
    selectedExpenses = {expense};
    notify("editExpenseNote");
    return expense;
}

// Unlike createNewExpense, this ends editing before checking the business, and it beeps on either
// failure.
std::shared_ptr<DXExpenseCategory> ExpenseViewController::createNewExpenseCategory() {
    if (!services_.ui.endEditing()) {
        services_.logger.log(text::unableToEndEditing);
        services_.ui.beep();
        return nullptr;
    }
    auto business = currentBusiness();
    if (!business) {
        services_.logger.log(text::noActiveBusiness);
        services_.ui.beep();
        return nullptr;
    }
    auto category = std::make_shared<DXExpenseCategory>(services_.context.newUUID(), services_.clock.now());
    category->setExpenseCategoryOfBusinessUUID(business->uuid());
    addExpenseCategory(category);
    // The new category becomes the sole selection. Expenses are cleared because they were rows of
    // the previous category.
    selectedExpenseCategories = {category};
    selectedExpenses.clear();
    notify("expenses");
    notify("editExpenseCategoryName");
    return category;
}

// The row to select afterwards is chosen before anything is deleted. Example: rows A, B, C, D with
// C selected gives B; with A selected it gives rows[1], which is B. The size test guarantees
// rows[1] exists, because at least one row stays unselected.
std::vector<std::shared_ptr<DXExpense>> ExpenseViewController::deletedCurrentlySelectedExpenses() {
    auto rows = shownExpenses();
    std::shared_ptr<DXExpense> selectAfter;
    if (!selectedExpenses.empty() && rows.size() > selectedExpenses.size()) {
        auto first = std::find_if(rows.begin(), rows.end(), [&](const auto& row) {
            return std::find(selectedExpenses.begin(), selectedExpenses.end(), row) != selectedExpenses.end();
        });
        if (first != rows.end()) selectAfter = first == rows.begin() ? rows[1] : *(first - 1);
    }
    std::vector<std::shared_ptr<DXExpense>> deleted;
    // Loops over a copy, because markExpenseAsDeleted erases from selectedExpenses while the loop
    // runs.
    for (const auto& expense : std::vector(selectedExpenses)) {
        Alert question{text::deleteExpenseQuestion,
                       formatWithObjects(text::deleteExpenseInformative, {expense->description()}),
                       {text::deleteButton, text::cancel}};
        // Each expense gets its own suppressible confirmation; a declined one is skipped and kept.
        if (!confirmSuppressible(services_.ui, services_.alerts, question, alertkey::deleteWarningForExpenses))
            continue;
        markExpenseAsDeleted(expense);
        deleted.push_back(expense);
    }
    // The selection is cleared even of declined expenses.
    selectedExpenses.clear();
    // The remembered row may have gone with the others: then none.
    if (selectAfter && !selectAfter->deletedOn()) selectedExpenses.push_back(selectAfter);
    notify("expenses");
    // Only the expenses that were actually marked deleted are returned.
    return deleted;
}

std::vector<std::shared_ptr<DXExpenseCategory>>
ExpenseViewController::deletedCurrentlySelectedExpenseCategoryInSourceList() {
    // Two passes: every selected category is confirmed first, then each confirmed one is checked
    // for use, so refusals come after the questions.
    if (!services_.ui.endEditing()) {
        services_.logger.log(text::unableToEndEditing);
        services_.ui.beep();
        return {};
    }
    std::vector<std::shared_ptr<DXExpenseCategory>> kept;
    for (const auto& category : selectedExpenseCategories) {
        std::string name = category->name().value_or("");
        Alert question{formatWithObjects(text::deleteCategoryQuestion, {name}),
                       formatWithObjects(text::deleteCategoryInformative, {name}),
                       {text::deleteButton, text::cancel}};
        if (confirmSuppressible(services_.ui, services_.alerts, question, alertkey::deleteWarningForExpenseCategories))
            kept.push_back(category);
    }
    std::vector<std::shared_ptr<DXExpenseCategory>> deleted;
    auto active = currentBusiness();
    for (const auto& category : kept) {
        std::string title = formatWithObjects(text::cannotDeleteCategory, {category->name().value_or("")});
        // Usage is counted against the active business, and against the category's own business
        // only when none is active.
        auto business = active ? active : category->business();
        // A category still used by expenses gets an OK-only alert naming it and is skipped.
        if (business && countOfExpensesOfBusinessWithExpenseCategory(*business, *category) > 0) {
            services_.ui.runAlert({title, text::categoryUsedByExpenses, {text::ok}});
            continue;
        }
        // The line item check comes second, so a category used in both ways reports only the
        // expense refusal.
        if (isExpenseCategoryUsedByLineItems(*category)) {
            services_.ui.runAlert({title, text::categoryUsedByLineItems, {text::ok}});
            continue;
        }
        markExpenseCategoryAsDeleted(category);
        deleted.push_back(category);
    }
    return deleted;
}

// The deletion stamp hides the expense from every filtered view, while the record stays in its
// list.
void ExpenseViewController::markExpenseAsDeleted(const std::shared_ptr<DXExpense>& expense) {
    expense->setDeletedOn(services_.clock.now());
    std::erase(selectedExpenses, expense);
    notify("expenses");
}

void ExpenseViewController::markExpenseCategoryAsDeleted(const std::shared_ptr<DXExpenseCategory>& category) {
    // The undo is registered before the change. Undoing calls markExpenseCategoryAsNotDeleted,
    // which registers this again as the redo.
    services_.undoManager.registerUndo([this, category] { markExpenseCategoryAsNotDeleted(category); });
    category->setDeletedOn(services_.clock.now());
    // std::erase returns how many entries it removed. Expenses are cleared only if the category
    // was selected, since the shown rows depend on it.
    if (std::erase(selectedExpenseCategories, category) > 0) selectedExpenses.clear();
    notify("expenseCategories");
    notify("expenses");
}

void ExpenseViewController::markExpenseCategoryAsNotDeleted(const std::shared_ptr<DXExpenseCategory>& category) {
    // Clearing the stamp restores the category, and the registered undo deletes it again.
    category->setDeletedOn(std::nullopt);
    services_.undoManager.registerUndo([this, category] { markExpenseCategoryAsDeleted(category); });
    notify("expenseCategories");
}

// Makes one category per name, in the given order; duplicate names give duplicate categories and
// an empty vector gives none.
std::vector<std::shared_ptr<DXExpenseCategory>> ExpenseViewController::createExpenseCategoriesForBusiness(
    const DXCompany& business, const std::vector<std::string>& names) {
    std::vector<std::shared_ptr<DXExpenseCategory>> made;
    for (const auto& name : names) {
        auto category = std::make_shared<DXExpenseCategory>(services_.context.newUUID(), services_.clock.now());
        category->setName(name);
        category->setExpenseCategoryOfBusinessUUID(business.uuid());
        addExpenseCategory(category);
        made.push_back(std::move(category));
    }
    return made;
}

std::shared_ptr<DXExpense> ExpenseViewController::createExpenseForInvoiceLineItem(const DXInvoiceLineItem& row,
                                                                                   std::string businessUUID,
                                                                                   Date sentDate) {
    // Deleted rows and rows that are not expenses yield no expense.
    if (row.deletedOn() || !row.isExpense()) return nullptr;
    // A row whose category UUID matches no category yields null.
    auto category = expenseCategoryWithUUID(*row.expenseCategoryUUID());
    if (!category) return nullptr;
    auto expense = std::make_shared<DXExpense>(services_.context.newUUID(), services_.clock.now());
    expense->setExpenseOfBusinessUUID(std::move(businessUUID));
    expense->setCategoryUUID(category->uuid());
    expense->setNote(row.lineItemDescription());
    // The performed date is used when present, else the sent date passed in.
    expense->setDate(row.datePerformed().value_or(sentDate));
    // Every cost field is copied, so the expense costs what the line item did.
    expense->setCostType(row.costType());
    expense->setFixedCost(row.fixedCost());
    expense->setHourlyRate(row.hourlyRate());
    expense->setTimeInSeconds(row.timeInSeconds());
    expense->setProductCost(row.productCost());
    expense->setQuantityOfProduct(row.quantityOfProduct());
    expense->setMileageCost(row.mileageCost());
    expense->setMilesTraveled(row.milesTraveled());
    addExpense(expense);
    return expense;
}

// ---- follow-ups -----------------------------------------------------------------

void ExpenseViewController::categoryDidChange(std::string_view key) {
    // Invoice rows offer the active business's categories: a new name or a
    // deletion changes the choices; the source list re-sorts by name.
    notify("lineItemExpenseCategories");
    // Only a rename or a deletion change re-sorts or filters the source list; any key refreshes
    // the line item choices.
    if (key == "name" || key == "deletedOn") notify("expenseCategories");
}

// A change to any other key leaves the expense table as it is.
void ExpenseViewController::expenseDidChange(std::string_view key) {
    // The table shows the cost and is filtered and sorted by these.
    if (DXCost::isCostKey(key) || key == "date" || key == "categoryUUID" || key == "deletedOn") notify("expenses");
}

}  // namespace vantalo
