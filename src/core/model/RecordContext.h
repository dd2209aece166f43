#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/Date.h"
#include "formats/Decimal.h"
#include "formats/FormatterLocale.h"

namespace vantalo {

class AddressBook;
class Clock;
class DXBaseObject;
class DXCompany;
class DXExpenseCategory;
class DXInvoice;
class DXTransaction;
class FileOps;
class RandomSource;
class Logger;
class RemovedRecords;
class UndoManager;

// How a company is found by uuid; answered by the application controller.
class CompanyLookup {
public:
    virtual ~CompanyLookup() = default;
    virtual std::shared_ptr<DXCompany> companyWithUUID(std::string_view uuid) const = 0;
    // Every non-deleted client of the business, in list order; empty for an unknown uuid.
    virtual std::vector<std::shared_ptr<DXCompany>> clientsOfBusinessWithUUID(std::string_view uuid) const = 0;
};

// How an invoice is found by uuid; answered by the invoice registry.
class InvoiceLookup {
public:
    virtual ~InvoiceLookup() = default;
    virtual std::shared_ptr<DXInvoice> invoiceWithUUID(std::string_view uuid) const = 0;
    // The same answer, looking first at the few invoices from position `hint` of
    // the list on (and leaving `hint` at the one found): a pass over records stored
    // in their invoices' order then walks the list, in memory the load laid out in
    // that order, instead of missing the cache at a random slot of the uuid table.
    virtual std::shared_ptr<DXInvoice> invoiceWithUUIDNear(std::string_view uuid, size_t& hint) const {
        (void)hint;
        return invoiceWithUUID(uuid);
    }
    // A count that grows whenever an invoice joins or leaves those found, where
    // the lookup keeps one: while it stands, an invoice found earlier is still
    // there (and alive), so a record may keep it rather than ask again for every
    // row of a report. None: keep nothing.
    virtual std::optional<uint64_t> invoiceMembershipChanges() const { return std::nullopt; }
};

// How expense categories are found; answered by the expense registry.
class ExpenseCategoryLookup {
public:
    virtual ~ExpenseCategoryLookup() = default;
    // Deleted categories too: a record keeps its category while that is deleted.
    virtual std::shared_ptr<DXExpenseCategory> expenseCategoryWithUUID(std::string_view uuid) const = 0;
    // The business's categories that are not deleted, by name; none when the uuid
    // names no company or a client.
    virtual std::optional<std::vector<std::shared_ptr<DXExpenseCategory>>> expenseCategoriesOfBusinessWithUUID(
        std::string_view uuid) const = 0;
};

// What invoices and companies ask of the transaction registry. Every answer
// counts only transactions that are not deleted.
class TransactionLookup {
public:
    virtual ~TransactionLookup() = default;
    // None for a business.
    virtual std::optional<Decimal> balanceOfClient(const DXCompany& company) const = 0;
    virtual std::vector<std::shared_ptr<DXTransaction>> paymentsAgainstInvoiceWithUUID(std::string_view uuid) const = 0;
    virtual std::optional<Date> firstPaymentAgainstInvoiceWithUUID(std::string_view uuid) const = 0;
    virtual Decimal depositAgainstInvoiceWithUUID(std::string_view uuid) const = 0;
    virtual Decimal totalPaidAgainstInvoiceWithUUID(std::string_view uuid) const = 0;
    // None when no company has the uuid or it names a client.
    virtual std::optional<std::vector<std::shared_ptr<DXTransaction>>> transactionsOfBusinessWithUUID(
        std::string_view uuid) const = 0;
};

// What records are given when created or loaded, instead of pointers to one
// another or globals: the lookups of their owners and the services their own
// operations need. Owners fill in what exists; records cope with what is missing.
struct RecordContext {
    UndoManager* undoManager = nullptr;
    const bool* finishedLoading = nullptr;  // the application's flag
    const Clock* clock = nullptr;
    const UserLocale* locale = nullptr;          // none: the process's, read once
    Logger* logger = nullptr;
    FileOps* fileOps = nullptr;                  // none: no logo cache, no files handed out
    RandomSource* random = nullptr;              // none: cache-busting numbers are 0, no new records
    const CompanyLookup* companies = nullptr;
    const InvoiceLookup* invoices = nullptr;
    const TransactionLookup* transactions = nullptr;
    const AddressBook* addressBook = nullptr;    // none: no address book on this desktop
    RemovedRecords* removedRecords = nullptr;    // lists report records taken out and put back
    const ExpenseCategoryLookup* expenseCategories = nullptr;
    std::string applicationSupportFolder;        // where logo cache files are written
    std::string cachesFolder;                    // where invoice PDFs are cached

    // Filled once invoices exist: a client's invoices get their rendered form
    // marked stale; a client asks whether any of its invoices is overdue.
    std::function<void(const DXCompany& client)> invalidateInvoiceCachesOfClient;
    std::function<bool(const DXCompany& client)> clientHasOverdueInvoice;
    // A derived value of a record changed (an invoice's totalCost, a client's
    // clientBalance): what a screen listens to in order to redraw.
    std::function<void(const DXBaseObject& record, std::string_view key)> didChangeValueForKey;

    const UserLocale& userLocale() const { return locale ? *locale : UserLocale::process(); }
    // A new record's uuid. Every identity comes from the one random source, so a
    // test that gives a fixed sequence gets the same uuids on every run.
    std::string newUUID() const;
};

// The locale a record formats with: its context's, else the process's.
inline const UserLocale& userLocaleOf(const RecordContext* context) {
    return context ? context->userLocale() : UserLocale::process();
}

// A new record's uuid from `context`, which must be there (a record that copies
// itself draws the copy's identity from its own context).
std::string newUUIDOf(const RecordContext* context);

}  // namespace vantalo
