#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"
#include "model/RecordContext.h"
#include "store/ChangeTracker.h"

namespace vantalo {

class Clock;
class DXCompany;
class Logger;
class UndoManager;

namespace invoicecontrollertext {
inline constexpr const char* createInvoice = "Create Invoice";
inline constexpr const char* deleteInvoice = "Delete Invoice";
}  // namespace invoicecontrollertext

// The invoice registry: owns every invoice (deleted ones too) and the line item
// blueprints, answers lookups by uuid, client and business, and runs the
// follow-ups of every change of an invoice or of one of its rows.
class InvoiceViewController : public InvoiceLookup {
public:
    struct Services {
        UndoManager& undoManager;
        const bool& finishedLoading;  // the application's flag
        const RecordContext& context;
        Logger& logger;
        const Clock& clock;
    };
    explicit InvoiceViewController(Services services);
    ~InvoiceViewController() override;
    InvoiceViewController(const InvoiceViewController&) = delete;
    InvoiceViewController& operator=(const InvoiceViewController&) = delete;

    // The list.
    const std::vector<std::shared_ptr<DXInvoice>>& invoices() const { return invoices_; }
    size_t countOfInvoices() const { return invoices_.size(); }
    void insertObjectInInvoicesAtIndex(std::shared_ptr<DXInvoice> invoice, size_t index);
    void removeObjectFromInvoicesAtIndex(size_t index);
    void addInvoice(std::shared_ptr<DXInvoice> invoice);
    // Installs the loaded list and indexes it by uuid.
    void setInvoices(std::vector<std::shared_ptr<DXInvoice>> invoices);

    // Lookups.
    std::shared_ptr<DXInvoice> invoiceWithUUID(std::string_view uuid) const override;
    // The non-deleted invoices of a client, in list order; none when the uuid
    // names no company or a business.
    std::optional<std::vector<std::shared_ptr<DXInvoice>>> invoicesOfClientWithUUID(std::string_view uuid) const;
    // The non-deleted invoices of the clients of a business; none when the uuid
    // does not name a business.
    std::optional<std::vector<std::shared_ptr<DXInvoice>>> invoicesOfBusinessWithUUID(std::string_view uuid) const;
    // Whether any row of any invoice (deleted ones included) re-bills the category.
    bool areInvoiceLineItemsUsingExpenseCategory(std::string_view categoryUUID) const;

    // The line item blueprints of every business.
    const std::vector<std::shared_ptr<DXInvoiceLineItem>>& lineItemBlueprintArray() const { return blueprints_; }
    void setLineItemBlueprintArray(std::vector<std::shared_ptr<DXInvoiceLineItem>> rows);
    void addLineItemBlueprint(std::shared_ptr<DXInvoiceLineItem> row);

    // Puts loaded rows where they belong: into their invoice's list, or, for a
    // blueprint or a row whose invoice is missing, into the blueprint list.
    void installLoadedLineItems(std::vector<std::shared_ptr<DXInvoiceLineItem>> rows);

    // What companies ask through the record context.
    void invalidateInvoiceCachesOfClient(const DXCompany& client) const;
    bool clientHasOverdueInvoice(const DXCompany& client) const;
    // Recomputes the overdue flag of every client in one pass over the invoices.
    void updateOverdueInvoicesFlags(const std::vector<std::shared_ptr<DXCompany>>& companies);

    // Renumbering a business's invoices (the business editor's sheet): counters
    // to the starting value, then every live invoice numbered oldest first.
    void regenerateInvoiceNumbers(DXCompany& business, int64_t startingValue);

    // The rows of invoices report here (RecordContext::lineItemObserver).
    RecordObserver* lineItemObserver() { return &lineItemTracker_; }
    // Records the next save must write, by kind.
    size_t invoicesNeedingSave() const { return invoiceTracker_.recordsNeedingSave(); }
    size_t lineItemsNeedingSave() const { return lineItemTracker_.recordsNeedingSave(); }
    size_t blueprintsNeedingSave() const { return blueprintTracker_.recordsNeedingSave(); }

    // Tells the shell what to redraw: "invoices", "lineItems", "lineItemOrder",
    // "preview", "taxColumns", "blueprints".
    std::function<void(std::string_view what)> onChange;

private:
    void adopt(DXInvoice& invoice);
    void invoiceDidChange(DXInvoice& invoice, std::string_view key);
    void lineItemDidChange(DXInvoiceLineItem& row, std::string_view key);
    void notify(std::string_view what) {
        if (onChange) onChange(what);
    }

    Services services_;
    ChangeTracker invoiceTracker_;
    ChangeTracker lineItemTracker_;
    ChangeTracker blueprintTracker_;
    std::vector<std::shared_ptr<DXInvoice>> invoices_;
    std::map<std::string, std::shared_ptr<DXInvoice>, std::less<>> invoiceUUIDDictionary_;
    std::vector<std::shared_ptr<DXInvoiceLineItem>> blueprints_;
    const std::set<std::string, std::less<>>* overdueClients_ = nullptr;  // during a bulk refresh
};

}  // namespace vantalo
