#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/DXExpense.h"
#include "model/DXExpenseCategory.h"
#include "controllers/RecordListServices.h"
#include "model/RecordContext.h"
#include "store/RecordList.h"
#include "controllers/SettingKeys.h"

namespace vantalo {

class AlertSuppression;
class Clock;
class DXCompany;
class DXInvoiceLineItem;
class InvoiceViewController;
class Logger;
class UndoManager;
class UserInterface;

namespace expensecontrollertext {
inline constexpr const char* createExpense = "Create Expense";
inline constexpr const char* deleteExpense = "Delete Expense";
inline constexpr const char* createExpenseCategory = "Create Expense Category";
inline constexpr const char* deleteExpenseCategory = "Delete Expense Category";
inline constexpr const char* noCategorySelected = "Can not make new expense when no expense category is selected";
inline constexpr const char* noActiveBusiness = "Can not make new expense category when there is no active business";
inline constexpr const char* unableToEndEditing = "Unable to end editing";
inline constexpr const char* deleteExpenseQuestion = "Delete Expense?";
inline constexpr const char* deleteExpenseInformative = "Are you sure you want to delete the expense %@?";
// "Categroy" is how the question has always read.
inline constexpr const char* deleteCategoryQuestion = "Delete Expense Categroy %@?";
inline constexpr const char* deleteCategoryInformative = "Are you sure you want to delete the expense category %@?";
inline constexpr const char* cannotDeleteCategory = "Could not delete expense category named '%@'.";
inline constexpr const char* categoryUsedByExpenses =
    "The expense category could not be deleted because there are expenses in the system that use it.";
inline constexpr const char* categoryUsedByLineItems =
    "The expense category could not be deleted because it is referneced by an invoice line item.";
inline constexpr const char* deleteButton = "Delete";
inline constexpr const char* cancel = "Cancel";
inline constexpr const char* ok = "OK";
}  // namespace expensecontrollertext

// The expense registry: owns every expense category and every expense (deleted
// ones too), answers lookups by uuid and business, creates and deletes both
// kinds, and books the expenses that published invoice rows re-bill.
class ExpenseViewController : public ExpenseCategoryLookup {
public:
    using Services = RecordListServices;
    // `invoices` is asked whether invoice rows and blueprints use a category.
    ExpenseViewController(Services services, const InvoiceViewController& invoices);
    ~ExpenseViewController() override;
    ExpenseViewController(const ExpenseViewController&) = delete;
    ExpenseViewController& operator=(const ExpenseViewController&) = delete;

    // The lists. Inserting and removing are undoable; a record is observed
    // while it is in its list.
    RecordList<DXExpenseCategory>& expenseCategoryList() { return categories_; }
    RecordList<DXExpense>& expenseList() { return expenses_; }
    const std::vector<std::shared_ptr<DXExpenseCategory>>& expenseCategoryArray() const { return categories_.records(); }
    const std::vector<std::shared_ptr<DXExpense>>& expenseArray() const { return expenses_.records(); }
    void insertObjectInExpenseCategoryArrayAtIndex(std::shared_ptr<DXExpenseCategory> category, size_t index) {
        categories_.insert(std::move(category), index);
    }
    void removeObjectFromExpenseCategoryArrayAtIndex(size_t index) { categories_.remove(index); }
    void addExpenseCategory(std::shared_ptr<DXExpenseCategory> category) { categories_.append(std::move(category)); }
    void insertObjectInExpenseArrayAtIndex(std::shared_ptr<DXExpense> expense, size_t index) {
        expenses_.insert(std::move(expense), index);
    }
    void removeObjectFromExpenseArrayAtIndex(size_t index) { expenses_.remove(index); }
    void addExpense(std::shared_ptr<DXExpense> expense) { expenses_.append(std::move(expense)); }
    // Install loaded lists, categories first (expenses resolve theirs while loading).
    void setExpenseCategoryArray(std::vector<std::shared_ptr<DXExpenseCategory>> categories);
    void setExpenseArray(std::vector<std::shared_ptr<DXExpense>> expenses);

    // Lookups (ExpenseCategoryLookup).
    std::shared_ptr<DXExpenseCategory> expenseCategoryWithUUID(std::string_view uuid) const override;
    std::optional<std::vector<std::shared_ptr<DXExpenseCategory>>> expenseCategoriesOfBusinessWithUUID(
        std::string_view uuid) const override;
    // The business's expenses that are not deleted, in list order; none for an
    // unknown uuid or a client.
    std::optional<std::vector<std::shared_ptr<DXExpense>>> expensesOfBusinessWithUUID(std::string_view uuid) const;
    // Every category, respectively expense, that is not deleted.
    std::vector<std::shared_ptr<DXExpenseCategory>> expenseCategories() const;
    std::vector<std::shared_ptr<DXExpense>> expenses() const;
    std::vector<std::shared_ptr<DXExpense>> expensesForBusinessUUID(std::string_view uuid) const;
    size_t countOfExpensesOfBusinessWithExpenseCategory(const DXCompany& business,
                                                        const DXExpenseCategory& category) const;
    // Whether an invoice row or a line item blueprint, deleted ones included,
    // files under the category.
    bool isExpenseCategoryUsedByLineItems(const DXExpenseCategory& category) const;
    // The categories invoice rows of the active business may choose from.
    std::vector<std::shared_ptr<DXExpenseCategory>> expenseCategoriesOfActiveBusiness() const;

    // Commands. Each returns what it created or deleted; a failed precondition
    // logs (and beeps where the command says so).
    std::shared_ptr<DXExpense> createNewExpense();
    std::shared_ptr<DXExpenseCategory> createNewExpenseCategory();
    std::vector<std::shared_ptr<DXExpense>> deletedCurrentlySelectedExpenses();
    std::vector<std::shared_ptr<DXExpenseCategory>> deletedCurrentlySelectedExpenseCategoryInSourceList();
    void markExpenseAsDeleted(const std::shared_ptr<DXExpense>& expense);
    void markExpenseCategoryAsDeleted(const std::shared_ptr<DXExpenseCategory>& category);
    void markExpenseCategoryAsNotDeleted(const std::shared_ptr<DXExpenseCategory>& category);

    // The categories a new business starts with, appended in the order given.
    std::vector<std::shared_ptr<DXExpenseCategory>> createExpenseCategoriesForBusiness(
        const DXCompany& business, const std::vector<std::string>& names);
    // Books what a published invoice row re-bills: an expense of the business in
    // the row's category, noted with the row's description, dated when the work
    // was done (else `sentDate`), costing what the row costs; appended with its
    // undo step. None for a row that is deleted or whose category is unknown.
    std::shared_ptr<DXExpense> createExpenseForInvoiceLineItem(const DXInvoiceLineItem& row, std::string businessUUID,
                                                               Date sentDate);

    // The source list: the active business's categories without a deletion
    // mark, by name. The table: the active business's expenses of the selected
    // category without a deletion mark, newest first (equal dates keep list order).
    std::vector<std::shared_ptr<DXExpenseCategory>> shownExpenseCategories() const;
    std::vector<std::shared_ptr<DXExpense>> shownExpenses() const;

    // Selections the screen holds; commands read and set them.
    std::vector<std::shared_ptr<DXExpenseCategory>> selectedExpenseCategories;
    std::vector<std::shared_ptr<DXExpense>> selectedExpenses;
    std::shared_ptr<DXExpenseCategory> selectedExpenseCategory() const {
        return selectedExpenseCategories.empty() ? nullptr : selectedExpenseCategories.front();
    }
    // Restores a remembered selection; a uuid naming no shown category selects none.
    void selectExpenseCategoryWithUUID(std::string_view uuid);
    void clearSelections();

    std::function<std::shared_ptr<DXCompany>()> activeBusiness;  // set by the application
    // Tells the shell what to redraw or start editing: "expenseCategories",
    // "expenses", "lineItemExpenseCategories", "editExpenseCategoryName", "editExpenseNote".
    std::function<void(std::string_view what)> onChange;

    // Records the next save must write, by kind.
    size_t expenseCategoriesNeedingSave() const { return categories_.recordsNeedingSave(); }
    size_t expensesNeedingSave() const { return expenses_.recordsNeedingSave(); }

private:
    void categoryDidChange(std::string_view key);
    void expenseDidChange(std::string_view key);
    std::shared_ptr<DXCompany> currentBusiness() const { return activeBusiness ? activeBusiness() : nullptr; }
    void notify(std::string_view what) {
        if (onChange) onChange(what);
    }

    Services services_;
    const InvoiceViewController& invoices_;
    RecordList<DXExpenseCategory> categories_;
    RecordList<DXExpense> expenses_;
};

}  // namespace vantalo
