#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantalo {

class AddressBook;
class Clock;
class DXCompany;
class Logger;
class RecordObserver;
class UndoManager;

// How a company is found by uuid; answered by the application controller.
class CompanyLookup {
public:
    virtual ~CompanyLookup() = default;
    virtual std::shared_ptr<DXCompany> companyWithUUID(std::string_view uuid) const = 0;
    // Every non-deleted client of the business, in list order; empty for an unknown uuid.
    virtual std::vector<std::shared_ptr<DXCompany>> clientsOfBusinessWithUUID(std::string_view uuid) const = 0;
};

// What records are given when created or loaded, instead of pointers to one
// another or globals: the lookups of their owners and the services their own
// operations need. Owners fill in what exists; records cope with what is missing.
struct RecordContext {
    UndoManager* undoManager = nullptr;
    const bool* finishedLoading = nullptr;  // the application's flag
    const Clock* clock = nullptr;
    Logger* logger = nullptr;
    const CompanyLookup* companies = nullptr;
    RecordObserver* wordPairObserver = nullptr;  // a business observes its word pairs
    const AddressBook* addressBook = nullptr;    // none: no address book on this desktop
    std::string applicationSupportFolder;        // where logo cache files are written

    // Filled once invoices exist: a client's invoices get their rendered form
    // marked stale; a client asks whether any of its invoices is overdue.
    std::function<void(const DXCompany& client)> invalidateInvoiceCachesOfClient;
    std::function<bool(const DXCompany& client)> clientHasOverdueInvoice;
};

}  // namespace vantalo
