#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/DXCost.h"
#include "store/RecordMapping.h"

namespace vantalo {

class DXCompany;
class DXExpenseCategory;
struct RecordContext;

namespace expensetext {
inline constexpr const char* unknownCostType =
    "Could not determine the costType for this line expense. costTypeIntValue:%i";
inline constexpr const char* descriptionPrefix = "Expense: ";
}  // namespace expensetext

// Money a business spent: a cost with a date, a note and a category.
class DXExpense : public DXCost {
public:
    // Dated `now`.
    explicit DXExpense(std::string_view uuid, Date now = Date{});

    const std::optional<std::string>& expenseOfBusinessUUID() const { return expenseOfBusinessUUID_.get(); }
    void setExpenseOfBusinessUUID(std::optional<std::string> v) { expenseOfBusinessUUID_ = std::move(v); }
    Date date() const { return date_; }
    void setDate(Date v) { setObserved(date_, v, "date"); }
    // The category, by uuid (stored in `category_uuid`).
    const std::optional<std::string>& categoryUUID() const { return categoryUUID_.get(); }
    void setCategoryUUID(std::optional<std::string> v) { setObserved(categoryUUID_, std::move(v), "categoryUUID"); }
    void setCategory(const std::shared_ptr<DXExpenseCategory>& category);
    const std::optional<std::string>& note() const { return note_; }
    void setNote(std::optional<std::string> v) { setObserved(note_, std::move(v), "note"); }
    // Kept as stored; nothing sets it.
    const std::optional<std::string>& expenseRelatedToInvoiceLineItemUUID() const {
        return expenseRelatedToInvoiceLineItemUUID_.get();
    }
    void setExpenseRelatedToInvoiceLineItemUUID(std::optional<std::string> v) {
        expenseRelatedToInvoiceLineItemUUID_ = std::move(v);
    }

    // Relations, found through the context.
    std::shared_ptr<DXCompany> business() const;
    std::optional<std::string> expenseOfBusinessName() const;
    std::shared_ptr<DXExpenseCategory> category() const;
    std::optional<std::string> expenseCategoryName() const;
    // Deleted by its own mark, or with its category or its business.
    bool isDeleted() const override;

    std::string dateUsingFormatter() const;
    // "Expense: $12.50 Train to Bern (Travel)", what the delete question shows.
    std::string description() const;

    void setContext(const RecordContext* context) { context_ = context; }
    const RecordContext* context() const override { return context_; }

    const PropertyTable& propertyTable() const override;
    const char* className() const override { return "DXExpense"; }
    static const RecordMapping<DXExpense>& mapping();
    static std::string newTableSQLiteCommand();

    struct LoadResult {
        std::vector<std::shared_ptr<DXExpense>> records;
        std::optional<std::string> error;  // the load stopped: nothing is to be installed
    };
    // Every row, deleted ones too. Categories must be loaded first: a stored
    // category uuid that names none leaves the expense without one. A stored
    // costType other than 1 to 4 stops the load with its message.
    static LoadResult loadFromDB(DXDatabase& db, Date now, const RecordContext* context);

private:
    SparseText expenseOfBusinessUUID_;
    Date date_;
    SparseText categoryUUID_;
    std::optional<std::string> note_;
    SparseText expenseRelatedToInvoiceLineItemUUID_;
    const RecordContext* context_ = nullptr;
};

}  // namespace vantalo
