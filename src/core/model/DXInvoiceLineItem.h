#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/DXCost.h"
#include "store/RecordMapping.h"
#include "store/SideFields.h"

namespace vantalo {

class DXCompany;
class DXExpenseCategory;
class DXInvoice;
struct RecordContext;

namespace lineitemtext {
inline constexpr const char* defaultDescription = "Line Item Description";
inline constexpr const char* unknownCostType =
    "Could not determine the costType for this line item. costTypeIntValue:%i";
inline constexpr const char* extrasFormat = "(%@: %@ %@: %@)";
}  // namespace lineitemtext

// The word-pair names whose texts caption the extras, and what shows when the
// business has no such pair: the caption in plain English, so a row never
// prints an empty caption or a key.
namespace lineitemlabel {
struct Label {
    const char* name;
    const char* fallback;
};
inline constexpr Label hours{"DX_Hours", "Hours"};
inline constexpr Label rate{"DX_Rate", "Rate"};
inline constexpr Label quantity{"DX_Quantity", "Quantity"};
inline constexpr Label unitCost{"DX_UnitCost", "Unit Cost"};
inline constexpr Label miles{"DX_Miles", "Miles"};
inline constexpr Label mileageRate{"DX_MileageRate", "Mileage Rate"};
}  // namespace lineitemlabel

// One row of an invoice or, owned by a business, a reusable blueprint row.
class DXInvoiceLineItem : public DXCost {
public:
    explicit DXInvoiceLineItem(std::string_view uuid, Date now = Date{});
    // A row about to be read from the store: its description column replaces the
    // default, which is not made only to be freed (a hundred thousand times at launch).
    DXInvoiceLineItem(std::string_view uuid, Date now, ForLoading) : DXCost(uuid, now), lineItemDescription_() {}

    const std::optional<std::string>& lineItemOfInvoiceUUID() const { return lineItemOfInvoiceUUID_.get(); }
    void setLineItemOfInvoiceUUID(std::optional<std::string> v) { lineItemOfInvoiceUUID_ = std::move(v); }
    const std::optional<std::string>& lineItemDescription() const { return lineItemDescription_; }
    void setLineItemDescription(std::optional<std::string> v) {
        setObserved(lineItemDescription_, std::move(v), "lineItemDescription");
    }
    bool taxableForTax1() const { return taxableForTax1_; }
    void setTaxableForTax1(bool v) { setObserved(taxableForTax1_, v, "taxableForTax1"); }
    bool taxableForTax2() const { return taxableForTax2_; }
    void setTaxableForTax2(bool v) { setObserved(taxableForTax2_, v, "taxableForTax2"); }
    const std::optional<std::string>& note() const { return note_.get(); }
    void setNote(std::optional<std::string> v) { setObserved(note_, std::move(v), "note"); }
    std::optional<Date> datePerformed() const { return datePerformed_.get(); }
    void setDatePerformed(std::optional<Date> v) { setObserved(datePerformed_, v, "datePerformed"); }
    // The expense category this row re-bills, by uuid.
    const std::optional<std::string>& expenseCategoryUUID() const { return expenseCategoryUUID_.get(); }
    void setExpenseCategoryUUID(std::optional<std::string> v) {
        setObserved(expenseCategoryUUID_, std::move(v), "expenseCategoryUUID");
    }
    const std::optional<std::string>& blueprintOfBusinessUUID() const { return blueprintOfBusinessUUID_.get(); }
    void setBlueprintOfBusinessUUID(std::optional<std::string> v) { blueprintOfBusinessUUID_ = std::move(v); }

    // Relations, found through the context.
    std::shared_ptr<DXInvoice> invoice() const;
    bool isDeleted() const override;
    bool isBlueprint() const;
    bool isExpense() const { return expenseCategoryUUID_ && !expenseCategoryUUID_->empty(); }
    // The category the row re-bills, found through the context; none when no
    // category has the stored uuid.
    std::shared_ptr<DXExpenseCategory> expenseCategory() const;
    std::optional<std::string> expenseCategoryName() const;

    // What themes print in place of hidden quantity and rate columns, captioned
    // by the labels of the business the row belongs to.
    std::string lineItemDescriptionExtras() const;
    std::string datePerformedUsingFormatter() const;
    std::string noteAsHTML() const;
    bool boolValueForAttributeString(std::string_view attribute) const;
    std::string description() const;

    // A new row with the same content, a new uuid and fresh time stamps; a copy of
    // a blueprint is an ordinary row.
    std::shared_ptr<DXInvoiceLineItem> duplicate(Date now) const;

    void setContext(const RecordContext* context) { context_ = context; }
    const RecordContext* context() const override { return context_; }

    // Electronic-invoice fields, kept in the side table and saved with the row.
    const SideFields& sideFields() const { return sideFields_; }
    std::optional<std::string> sideField(std::string_view key) const { return sideFields_.get(key); }
    void setSideField(std::string_view key, std::optional<std::string> value) {
        setObservedSideField(*this, sideFields_, key, std::move(value));
    }
    // The unit an electronic invoice states: the stored code, else one by cost type.
    std::optional<std::string> unitCode() const;
    // A loaded row: no owner is told, the record stays clean.
    void loadSideField(std::string_view key, std::string value) { sideFields_.set(key, std::move(value)); }

    const PropertyTable& propertyTable() const override;
    const char* className() const override { return "DXInvoiceLineItem"; }
    static const RecordMapping<DXInvoiceLineItem>& mapping();
    static std::string newTableSQLiteCommand();

    struct LoadResult {
        std::vector<std::shared_ptr<DXInvoiceLineItem>> records;
        std::optional<std::string> error;  // the load stopped: nothing is to be installed
    };
    // Every row, deleted ones too; a stored costType other than 1 to 4 stops the
    // load with its message.
    static LoadResult loadFromDB(DXDatabase& db, Date now, const RecordContext* context);

private:
    std::shared_ptr<DXCompany> labelOwner() const;

    SparseText lineItemOfInvoiceUUID_;
    std::optional<std::string> lineItemDescription_ = std::string(lineitemtext::defaultDescription);
    bool taxableForTax1_ = true;
    bool taxableForTax2_ = true;
    SparseText note_;
    OptionalDate datePerformed_;
    SparseText expenseCategoryUUID_;
    SparseText blueprintOfBusinessUUID_;
    const RecordContext* context_ = nullptr;
    SideFields sideFields_;
};

}  // namespace vantalo
