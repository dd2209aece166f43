#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/DXCompany.h"
#include "model/RecordContext.h"
#include "store/ChangeTracker.h"
#include "store/RecordList.h"
#include "controllers/SettingKeys.h"

namespace vantalo {

class AlertSuppressions;
class Clock;
class DXWordPair;
class ExpenseViewController;
class InvoiceViewController;
class Logger;
class Settings;
class UndoManager;
class UserInterface;

namespace companytext {
inline constexpr const char* insertCompany = "Insert Company";
inline constexpr const char* deleteCompany = "Delete Company";
inline constexpr const char* newBusinessName = "New Business";
inline constexpr const char* newClientName = "New Client";
inline constexpr const char* cancel = "Cancel";
inline constexpr const char* ok = "OK";
inline constexpr const char* deleteButton = "Delete";
inline constexpr const char* cannotDeleteBusiness = "Can not delete business.";
inline constexpr const char* cannotDeleteBusinessInformative =
    "There must be at least one business. Please add a new business first before deleting this one.";
inline constexpr const char* deleteBusinessQuestion = "Delete Business %@?";
inline constexpr const char* deleteBusinessInformative = "Are you sure you want to delete the business %@?";
inline constexpr const char* deleteClientQuestion = "Delete Client %@?";
inline constexpr const char* deleteClientInformative = "Are you sure you want to delete the client %@?";
inline constexpr const char* cardMissing = "Client Address Book card is missing.";
inline constexpr const char* cardMissingInformative =
    "The Address Book card for client '%@' can not be found. This client will no longer try to update its "
    "contact info from the address book.";
inline constexpr const char* noBusinessForWordPair = "Can not make new word pair when no business is selected";
inline constexpr const char* noActiveBusinessForClient = "Can not make a new client when there is no active business";
inline constexpr const char* unableToEndEditing = "Unable to end editing";
inline constexpr const char* editMenuItem = "Edit\u2026";
inline constexpr const char* activeClients = "Active Clients";
inline constexpr const char* inactiveClients = "Inactive Clients";
}  // namespace companytext

// What the company controller works through.
struct CompanyServices {
    UndoManager& undoManager;
    const bool& finishedLoading;  // the application's flag
    const RecordContext& context;  // handed to every company; its address book is the desktop's
    UserInterface& ui;
    Logger& logger;
    const Clock& clock;
    Settings& settings;
    AlertSuppressions& alerts;
    InvoiceViewController& invoices;
    ExpenseViewController& expenses;
};

// Owns the company list (businesses and clients, deleted ones too) with the word
// pairs of every business, the active business, the client list and selection,
// the business editor's state and the commands on businesses, clients and word pairs.
class CompanyController : public CompanyLookup {
public:
    explicit CompanyController(CompanyServices services);
    ~CompanyController() override;
    CompanyController(const CompanyController&) = delete;
    CompanyController& operator=(const CompanyController&) = delete;

    // The company list.
    RecordList<DXCompany>& companyList() { return companies_; }
    const std::vector<std::shared_ptr<DXCompany>>& companies() const { return companies_.records(); }
    void setCompanies(std::vector<std::shared_ptr<DXCompany>> companies);
    void insertObjectInCompaniesAtIndex(std::shared_ptr<DXCompany> company, size_t index) {
        companies_.insert(std::move(company), index);
    }
    void removeObjectFromCompaniesAtIndex(size_t index) { companies_.remove(index); }
    std::shared_ptr<DXCompany> companyWithUUID(std::string_view uuid) const override;
    std::vector<std::shared_ptr<DXCompany>> clientsOfBusinessWithUUID(std::string_view uuid) const override;
    std::vector<std::shared_ptr<DXCompany>> businesses() const;
    // The tracker every word pair reports to; their lists belong to the businesses.
    SharedChangeTracker<DXWordPair>& wordPairTracker() { return wordPairTracker_; }
    // Gives each loaded word pair to its business; a pair whose business is gone is dropped.
    void installLoadedWordPairs(std::vector<std::shared_ptr<DXWordPair>> pairs);

    // The active business.
    std::shared_ptr<DXCompany> activeBusiness() const { return activeBusiness_; }
    void setActiveBusiness(std::shared_ptr<DXCompany> business);
    struct MenuItem {
        std::shared_ptr<DXCompany> business;  // none for "Edit…"
        std::string title;
        int tag = 0;
    };
    // The non-deleted businesses by name, then "Edit…".
    std::vector<MenuItem> activeBusinessMenu() const;
    // Chooses a menu item by position; the last one opens the business editor.
    void changeActiveBusiness(size_t menuIndex);
    // The launch's choice: the stored active business and client when they still
    // exist, else the last business. Writes no setting.
    void restoreSelections(std::string_view activeBusinessUUID, std::string_view clientUUID);

    // The client list of the active business: "Active Clients", "Inactive Clients".
    struct ClientList {
        std::vector<std::shared_ptr<DXCompany>> active, inactive;
    };
    ClientList clientList() const;

    // Selections a screen holds; the shell sets them.
    std::vector<std::shared_ptr<DXCompany>> selectedClients;
    std::shared_ptr<DXCompany> selectedClient() const {
        return selectedClients.empty() ? nullptr : selectedClients.front();
    }
    std::vector<std::shared_ptr<DXCompany>> businessEditorSelection;
    // The business editor lists every business that is not deleted, by name.
    std::vector<std::shared_ptr<DXCompany>> businessEditorList() const;
    std::vector<std::shared_ptr<DXWordPair>> selectedWordPairs;
    bool businessEditorIsOpen = false;

    // Commands on businesses and clients.
    // A new store's business: the address book's own card when there is one.
    std::shared_ptr<DXCompany> createFirstBusiness();
    std::shared_ptr<DXCompany> createNewBusiness();
    std::shared_ptr<DXCompany> createNewClient();
    // Copies the chosen default fields of the business to each of its clients.
    void updateExistingClients(const DXCompany& business, const std::set<std::string>& fields);
    static const std::vector<std::string>& updatableClientFields();
    void toggleActiveStatusForSelectedClient();
    void markCompanyAsDeleted(const std::shared_ptr<DXCompany>& company);
    void markCompanyAsNotDeleted(const std::shared_ptr<DXCompany>& company);
    void deletedCurrentlySelectedBusiness();
    void deletedCurrentlySelectedClientsInSourceList();
    void updateAllCompanyAddressBookInfo();
    // Fills a new business: scheme, expense categories, mileage cost.
    void prepareNewBusiness(DXCompany& company);
    // Run after a new business for the templates' word pairs and reports.
    std::function<void()> reloadTemplates;

    // The renumbering sheet's command for the business selected in the business
    // editor; no starting value means 1001. False when refused or declined.
    bool regenerateInvoiceNumbers(std::optional<int64_t> startingValue);

    // Word pairs of the business selected in the business editor.
    std::shared_ptr<DXWordPair> createNewWordPair();
    void deletedCurrentlySelectedWordPairs();

    // Ends the text editing in progress; on failure logs, beeps and says false.
    bool endEditing();
    // Tells listeners (the shell) what to redraw: "businessMenu", "clientList", ...
    std::function<void(std::string_view what)> onChange;

private:
    void companyDidChange(DXCompany& company, std::string_view key);
    void wordPairDidChange(DXBaseObject& record);
    void notify(std::string_view what) {
        if (onChange) onChange(what);
    }

    CompanyServices services_;
    // The word pairs of every business report to one tracker.
    SharedChangeTracker<DXWordPair> wordPairTracker_;
    RecordList<DXCompany> companies_;
    std::shared_ptr<DXCompany> activeBusiness_;
};

}  // namespace vantalo
