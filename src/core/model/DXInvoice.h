#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/CompactDecimal.h"
#include "formats/Decimal.h"
#include "model/DXInvoiceLineItem.h"
#include "store/DXBaseObject.h"
#include "store/SideFields.h"
#include "store/RecordList.h"
#include "store/RecordMapping.h"

namespace vantalo {

class DXCompany;
class DXTransaction;
struct RecordContext;

namespace invoicetext {
inline constexpr const char* estimate = "Estimate";
inline constexpr const char* open = "Open";
inline constexpr const char* published = "Published";
inline constexpr const char* paid = "Paid";
inline constexpr const char* defaultInvoiceNumber = "0001";
inline constexpr const char* defaultTemplate = "Redur Odiz";
inline constexpr const char* dueOnReceipt = "Due on Receipt";
inline constexpr const char* createLineItem = "Create Line Item";
inline constexpr const char* deleteLineItem = "Delete Line Item";
}  // namespace invoicetext

// A numbered bill from a business to one of its clients. Every figure is
// computed on demand from its rows and the client's payments; only the two tax
// amounts are rounded (to cents, halves away from zero).
class DXInvoice : public DXBaseObject, private RecordListListener<DXInvoiceLineItem> {
public:
    explicit DXInvoice(std::string_view uuid, Date now = Date{});

    static const std::vector<std::string>& allowedInvoiceStatuses();

    // Stored fields; the observed ones report to the invoice registry.
    const std::optional<std::string>& invoiceNumber() const { return invoiceNumber_; }
    void setInvoiceNumber(std::optional<std::string> v) { setObserved(invoiceNumber_, std::move(v), "invoiceNumber"); }
    const std::string& status() const { return *status_; }
    void setStatus(std::string v) {
        setObserved(status_, SparseText(std::optional<std::string>(std::move(v))), "status");
    }
    std::optional<Date> sentDate() const { return sentDate_.get(); }
    void setSentDate(std::optional<Date> v) { setObserved(sentDate_, v, "sentDate"); }
    std::optional<Date> dueDate() const { return dueDate_.get(); }
    void setDueDate(std::optional<Date> v) { setObserved(dueDate_, v, "dueDate"); }
    bool dueOnReceipt() const { return dueOnReceipt_; }
    void setDueOnReceipt(bool v) { setObserved(dueOnReceipt_, v, "dueOnReceipt"); }
    const std::optional<std::string>& invoiceOfClientUUID() const { return invoiceOfClientUUID_.get(); }
    void setInvoiceOfClientUUID(std::optional<std::string> v) { invoiceOfClientUUID_ = std::move(v); }
    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> v) { setObserved(message_, std::move(v), "message"); }
    const std::optional<std::string>& tax1Label() const { return tax1Label_.get(); }
    void setTax1Label(std::optional<std::string> v) { setObserved(tax1Label_, std::move(v), "tax1Label"); }
    const std::optional<std::string>& tax2Label() const { return tax2Label_.get(); }
    void setTax2Label(std::optional<std::string> v) { setObserved(tax2Label_, std::move(v), "tax2Label"); }
    Decimal tax1Rate() const { return tax1Rate_; }
    void setTax1Rate(Decimal v) { setObserved(tax1Rate_, v, "tax1Rate"); }
    Decimal tax2Rate() const { return tax2Rate_; }
    void setTax2Rate(Decimal v) { setObserved(tax2Rate_, v, "tax2Rate"); }
    bool tax2Cumulative() const { return tax2Cumulative_; }
    void setTax2Cumulative(bool v) { setObserved(tax2Cumulative_, v, "tax2Cumulative"); }
    const std::optional<std::string>& currentTemplate() const { return currentTemplate_.get(); }
    void setCurrentTemplate(std::optional<std::string> v) {
        setObserved(currentTemplate_, std::move(v), "currentTemplate");
    }

    // The cached rendering: the PDF's bytes, and whether it no longer matches.
    const std::optional<Bytes>& pdfRepresentation() const { return pdfRepresentation_; }
    void setPdfRepresentation(std::optional<Bytes> v) { pdfRepresentation_ = std::move(v); }
    bool pdfRepresentationIsOld() const { return pdfRepresentationIsOld_; }
    // A different value marks the invoice changed; the same value changes nothing.
    void setPdfRepresentationIsOld(bool v);
    std::string pathToPDFCache() const;

    // Relations and texts.
    std::shared_ptr<DXCompany> client() const;
    std::shared_ptr<DXCompany> business() const;
    std::optional<std::string> invoiceOfClientName() const;
    std::optional<std::string> invoiceOfBusinessName() const;
    bool isDeleted() const override;
    std::string messageAsHTML() const;
    // The digits of the number read as one integer (A-12/3 is 123; none is 0).
    // Digits beyond the 64-bit range give the largest value.
    int64_t invoiceNumberAsNumber() const;
    bool dueOnReceiptBoolValue() const { return dueOnReceipt_; }
    std::optional<std::string> dueDateDescription() const;

    // Status questions.
    bool isEstimate() const { return *status_ == invoicetext::estimate; }
    bool canBePublished() const { return *status_ == invoicetext::open || *status_ == invoicetext::estimate; }
    bool isPublished() const { return *status_ == invoicetext::published || *status_ == invoicetext::paid; }
    bool canAddPayment() const { return *status_ == invoicetext::published; }
    bool isPaid() const;
    bool isOverdue() const;
    // An Open invoice keeps its status; any other becomes Paid or Published.
    void updateStatus();

    // The rows. lineItems are those without their own deletion mark, in list
    // order, so the figures of an invoice stay what they were when the invoice
    // itself (or its client) is deleted. List changes are undoable through the
    // context, and the rows reach the save while the invoice is in its
    // controller's list (which attaches this list to the rows' tracker).
    const std::vector<std::shared_ptr<DXInvoiceLineItem>>& lineItemArray() const { return lineItems_.records(); }
    size_t countOfLineItemArray() const { return lineItems_.size(); }
    RecordList<DXInvoiceLineItem>& lineItemList() { return lineItems_; }
    // A new invoice's terms from its client's defaults: due on receipt, both taxes
    // and the theme.
    void takeDefaultsFromClient(const DXCompany& client);

    std::vector<std::shared_ptr<DXInvoiceLineItem>> lineItems() const;
    // By date performed, then description; rows without a date come last.
    std::vector<std::shared_ptr<DXInvoiceLineItem>> lineItemsOrderedByDateAndDescription() const;
    void insertObjectInLineItemArrayAtIndex(std::shared_ptr<DXInvoiceLineItem> row, size_t index);
    void removeObjectFromLineItemArrayAtIndex(size_t index);
    void addLineItem(std::shared_ptr<DXInvoiceLineItem> row);
    void setLineItemArray(std::vector<std::shared_ptr<DXInvoiceLineItem>> rows);

    // Figures.
    struct Totals {
        Decimal subtotal, taxable1, tax1, taxable2, tax2, total;
    };
    Totals totals() const { return totalsWithDraft(nullptr, nullptr); }
    // The figures as they would be with `row` read from `draft` instead (a value
    // being typed and not yet committed); no row is touched.
    Totals totalsWithDraft(const DXInvoiceLineItem* row, const DXInvoiceLineItem* draft) const;
    Decimal subtotalCost() const;
    // Why a row's cost or a figure (subtotal, a taxable amount, a tax, the total)
    // cannot be figured exactly, naming it; none when every figure can. With a
    // draft as for totalsWithDraft. A value that makes one is refused where it is
    // typed: the figures are never silently rounded, never NaN.
    std::optional<std::string> figuresRangeProblem(const DXInvoiceLineItem* row = nullptr,
                                                   const DXInvoiceLineItem* draft = nullptr) const;
    bool usingTaxForSlot(int slot) const;
    bool usingTax1() const { return usingTaxForSlot(1); }
    bool usingTax2() const { return usingTaxForSlot(2); }
    Decimal taxableForSlot(int slot) const;
    Decimal taxable1() const { return taxableForSlot(1); }
    Decimal taxable2() const { return taxableForSlot(2); }
    Decimal taxCostForSlot(int slot) const;
    Decimal tax1Cost() const { return taxCostForSlot(1); }
    Decimal tax2Cost() const { return taxCostForSlot(2); }
    Decimal totalCost() const;
    Decimal totalPaid() const;
    Decimal depositPaid() const;
    Decimal totalDue() const { return totalCost() - totalPaid(); }
    Decimal totalTimeAsHours() const;
    std::optional<Date> firstPayment() const;
    std::vector<std::shared_ptr<DXTransaction>> transactions() const;
    bool allLineItemsAreTaxableForTaxesWeAreUsing() const;
    std::string taxLabelWithRateForNumber(int slot) const;
    std::string taxLabel1WithRate() const { return taxLabelWithRateForNumber(1); }
    std::string taxLabel2WithRate() const { return taxLabelWithRateForNumber(2); }

    // What templates ask about the table's columns.
    bool shouldShowDateColumn() const;
    bool shouldShowQuantityAndCountColumns() const;
    bool shouldShowHourAndRateColumns() const;
    bool containsExpenses() const;

    // Display texts; each builds a fresh formatter.
    std::string sentDateUsingFormatter() const;
    std::string dueDateUsingFormatter() const;
    std::string firstPaymentDateUsingFormatter() const;
    std::string subtotalCostUsingFormatter() const;
    std::string taxable1UsingFormatter() const;
    std::string taxable2UsingFormatter() const;
    std::string tax1CostUsingFormatter() const;
    std::string tax2CostUsingFormatter() const;
    std::string totalCostUsingFormatter() const;
    std::string totalPaidUsingFormatter() const;
    std::string depositPaidUsingFormatter() const;
    std::string totalPaidWithoutDepositUsingFormatter() const;
    std::string totalDueUsingFormatter() const;
    std::string totalTimeAsHoursUsingFormatter() const;

    // A new invoice with the same content and copies of the live rows; the copy
    // is not in the store and its PDF is to be made.
    std::shared_ptr<DXInvoice> duplicate(Date now) const;

    void setContext(const RecordContext* context);
    const RecordContext* context() const { return context_; }

    // Electronic-invoice fields, kept in the side table and saved with the row.
    const SideFields& sideFields() const { return sideFields_; }
    std::optional<std::string> sideField(std::string_view key) const { return sideFields_.get(key); }
    void setSideField(std::string_view key, std::optional<std::string> value) {
        setObservedSideField(*this, sideFields_, key, std::move(value));
    }
    // A loaded row: no owner is told, the record stays clean.
    void loadSideField(std::string_view key, std::string value) { sideFields_.set(key, std::move(value)); }

    const PropertyTable& propertyTable() const override;
    const char* className() const override { return "DXInvoice"; }
    static const RecordMapping<DXInvoice>& mapping();
    static std::string newTableSQLiteCommand();
    static std::vector<std::shared_ptr<DXInvoice>> loadFromDB(DXDatabase& db, Date now, const RecordContext* context);

private:
    void announce(std::string_view key) const;
    // The invoice follows its own rows: each joins its context, and the total
    // changes with every insert and remove, undo and redo included.
    void recordsInserted(size_t position, size_t count) override;
    void recordsRemoved(size_t position, size_t count) override;
    void listReplaced() override;
    const std::optional<std::string>& taxLabel(int slot) const;
    static SparseText defaultTemplateText();

    std::optional<std::string> invoiceNumber_ = std::string(invoicetext::defaultInvoiceNumber);
    // One of a few texts, shared; never none.
    SparseText status_ = SparseText::loaded(invoicetext::open);
    OptionalDate sentDate_;
    OptionalDate dueDate_;
    // The flags side by side: apart, each took a word of padding.
    bool dueOnReceipt_ = true;
    bool tax2Cumulative_ = false;
    bool pdfRepresentationIsOld_ = true;
    SparseText invoiceOfClientUUID_;
    std::optional<Bytes> pdfRepresentation_;
    std::optional<std::string> message_;
    SparseText tax1Label_;
    SparseText tax2Label_;
    CompactDecimal tax1Rate_;
    CompactDecimal tax2Rate_;
    SparseText currentTemplate_ = defaultTemplateText();
    RecordList<DXInvoiceLineItem> lineItems_;
    const RecordContext* context_ = nullptr;
    SideFields sideFields_;
};

}  // namespace vantalo
