#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "controllers/AlertSuppression.h"
#include "controllers/ExpenseViewController.h"
#include "controllers/InvoiceViewController.h"
#include "controllers/TransactionViewController.h"
#include "model/DXCompany.h"
#include "model/RecordContext.h"
#include "platform/UndoManager.h"
#include "platform/UserInterface.h"
#include "store/ChangeTracker.h"
#include "store/DXDatabase.h"
#include "store/Migrations.h"
#include "store/RecordList.h"
#include "store/RemovedRecords.h"

namespace vantalo {

class AddressBook;
class Clock;
class DXWordPair;
class FileOps;
class FileLock;
class Logger;
class MailHandoff;
class Paths;
class Settings;
class ReportViewController;
class ToDoViewController;

// The outside world the application controller works through.
struct AppServices {
    Settings& settings;
    UserInterface& ui;
    const Paths& paths;
    const Clock& clock;
    Logger& logger;
    FileOps& files;
    AddressBook* addressBook = nullptr;  // none: no address book on this desktop
    MailHandoff* mailHandoff = nullptr;  // none: invoices cannot be mailed
};

namespace apptext {
inline constexpr const char* couldNotSaveToDatabase = "Could not save to database.";
inline constexpr const char* dbErrorIntroduction =
    "We encountered an error while saving to the database. Error codes and messages:\n\n";
inline constexpr const char* reportAsBug = "Report as Bug";
inline constexpr const char* activeTimerQuestion = "There is an active timer running. Quit Anyway?";
inline constexpr const char* activeTimerInformative = "Quitting will stop the timer and save the current total.";
inline constexpr const char* quitVantalo = migrationtext::quitVantalo;
inline constexpr const char* cancel = "Cancel";
inline constexpr const char* ok = "OK";
inline constexpr const char* deleteButton = "Delete";
inline constexpr const char* turnOnAllAlertsQuestion = "Turn On All Alerts?";
inline constexpr const char* turnOnAllAlertsInformative =
    "Many of the delete and workflow alerts in Vantalo offer the ability to disable the alert in the future. This "
    "utility will reset those alerts to show once again.";
inline constexpr const char* turnOnAllAlerts = "Turn On All Alerts";
inline constexpr const char* alertsReset = "Alerts Reset!";
inline constexpr const char* alertsResetInformative = "All alerts will now show up again.";
inline constexpr const char* cannotUpdateDatabase = migrationtext::cannotUpdate;
inline constexpr const char* noMigrationForBeta =
    "No migration was available for data generated in the previous beta version. Please trash your Application "
    "Support folder and preference files.";
inline constexpr const char* wrongSchemaVersion = "Could not determin the proper schema version.";
inline constexpr const char* unableToEndEditing = "Unable to end editing";
inline constexpr const char* insertCompany = "Insert Company";
inline constexpr const char* deleteCompany = "Delete Company";
inline constexpr const char* newBusinessName = "New Business";
inline constexpr const char* newClientName = "New Client";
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
inline constexpr const char* editMenuItem = "Edit\u2026";
inline constexpr const char* activeClients = "Active Clients";
inline constexpr const char* inactiveClients = "Inactive Clients";
inline constexpr const char* alreadyRunning =
    "Vantalo is already working with the data folder %@ (in another window or in vantalo-cli). Close it there "
    "first: two programs writing one store would overwrite each other's work.";
}  // namespace apptext

// Setting keys.
namespace settingkey {
inline constexpr const char* showLineItemNotes = invoicesettingkey::showLineItemNotes;
inline constexpr const char* makeNewInvoicesBeEstimates = invoicesettingkey::makeNewInvoicesBeEstimates;
inline constexpr const char* activeBusinessUUID = "DXActiveBusinessUUID";
inline constexpr const char* lastSelectedClient = "DXLastSelectedClient";
inline constexpr const char* lastSelectedExpenseCategory = "DXLastSelectedExpenseCategory";
inline constexpr const char* lastSelectedMainToolbarItemIdentifier = "DXLastSelectedMainToolbarItemIdentifier";
inline constexpr const char* hasSeenIntroductionWindow = "DXHasSeenIntroductionWindow";
inline constexpr const char* showWelcomeWindow = "DXShowWelcomeWindow";
inline constexpr const char* shouldCreateBackupOfDatabaseOnLaunch = "DXShouldCreateBackupOfDatabaseOnLaunch";
inline constexpr const char* dictionaryOfAlertsToSuppress = "DXDictionaryOfAlertsToSuppress";
inline constexpr const char* printerTopMargin = "DXPrinterTopMargin";
inline constexpr const char* printerBottomMargin = "DXPrinterBottomMargin";
inline constexpr const char* printerLeftMargin = "DXPrinterLeftMargin";
inline constexpr const char* printerRightMargin = "DXPrinterRightMargin";
inline constexpr const char* includeDebugMenu = "DXIncludeDebugMenu";
}  // namespace settingkey

namespace alertkey {
inline constexpr const char* deleteWarningForBusinesses = "DXDeleteWarningForBusinesses";
inline constexpr const char* deleteWarningForClients = "DXDeleteWarningForClients";
}  // namespace alertkey

// How a launch ended.
struct LaunchResult {
    enum class Status {
        Ready,          // loaded; the application runs
        Refused,        // another program holds the data folder
        Failed,         // the store could not be opened, created or read
        QuitRequested,  // the user chose to quit (an upgrade question, a beta store)
    };
    Status status = Status::Ready;
    std::string message;  // for Refused and Failed: the reason, to show or print
    bool ok() const { return status == Status::Ready; }
};

// Owns the life of the data set: launch, load, change tracking, undo, autosave,
// quit; the company list and the commands on businesses, clients and word pairs.
class AppController : public CompanyLookup, public AlertSuppression {
public:
    enum class LaunchMode {
        Normal,    // backup, writer lock, save after loading
        ReadOnly,  // the store as last saved: no backup, no lock, never saves
    };

    explicit AppController(AppServices services);
    ~AppController() override;
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    static ValueDictionary defaultSettings();

    // The launch sequence: defaults, folders, (lock, backup), open, load, save,
    // clear undo, finished flag, restore selections, address-book refresh.
    LaunchResult launch(LaunchMode mode = LaunchMode::Normal);
    LaunchResult loadDataFromLocalStore();
    void setupUIFromDefaultValues();
    bool applicationIsFinishedLoadingFromSave() const { return finishedLoading_; }
    bool isReadOnly() const { return mode_ == LaunchMode::ReadOnly; }

    bool save();
    bool autosaveTimerFire() { return save(); }
    bool saveDataToLocalStore();
    // The quit request; false keeps the application running.
    bool applicationShouldTerminate();
    // Asked at quit: whether a to-do timer runs, and stopping them all.
    std::function<bool()> anyTimerIsRunning;
    std::function<void()> stopAllTimers;

    static std::string informativeTextForDBErrorAlertFromArray(const std::vector<DatabaseError>& errors);
    void displayAlertWithDatabaseErrors(const std::vector<DatabaseError>& errors);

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
    // The business editor lists every business that is not deleted.
    std::vector<std::shared_ptr<DXCompany>> businessEditorList() const;
    std::vector<std::shared_ptr<DXWordPair>> selectedWordPairs;
    bool businessEditorIsOpen = false;
    std::string selectedMainView;  // the main view shown

    // Commands on businesses and clients.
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
    // Run by prepareNewBusiness for the categories a new business starts with.
    std::function<void(DXCompany& business, const std::vector<std::string>& names)> createExpenseCategoriesForBusiness;
    // Run after a new business for the templates' word pairs and reports.
    std::function<void()> reloadTemplates;
    // A file the user opened with the application: an invoice theme or report
    // template is installed (with its questions) and the lists rebuilt. True when
    // a bundle was installed.
    bool applicationOpenFile(const std::string& path);

    // The renumbering sheet's command for the business selected in the business
    // editor; no starting value means 1001.
    void regenerateInvoiceNumbers(std::optional<int64_t> startingValue);

    // Word pairs of the business selected in the business editor.
    std::shared_ptr<DXWordPair> createNewWordPair();
    void deletedCurrentlySelectedWordPairs();

    // Alert suppression.
    void setAlertSuppressionStateOfAlert(bool suppressed, std::string_view alertName) override;
    bool alertSuppressionStateOfAlert(std::string_view alertName) const override;
    void resetAlertSuppressions();
    // The preference command with its question and confirmation.
    void turnOnAllAlerts();
    // Asks a suppressible question; true when confirmed (or suppressed).
    bool confirm(const Alert& alert, std::string_view alertName, int confirmButton = 0);

    // The owners of the other record lists.
    InvoiceViewController& invoiceController() { return invoiceController_; }
    TransactionViewController& transactionController() { return transactionController_; }
    ExpenseViewController& expenseController() { return expenseController_; }

    UndoManager& undoManager() { return undoManager_; }
    RecordContext& recordContext() { return context_; }
    ToDoViewController& toDoViewController() { return *toDoViewController_; }
    ReportViewController& reportViewController() { return *reportViewController_; }
    AppServices& services() { return services_; }
    std::string storePath() const;
    // Ends the text editing in progress; on failure logs, beeps and says false.
    bool endEditing();
    // Tells listeners (the shell) what to redraw: "businessMenu", "clientList", ...
    std::function<void(std::string_view what)> onChange;

private:
    bool acquireWriterLock(std::string& message);
    void releaseWriterLock();
    LaunchResult openAndLoad(DXDatabase*& connection);
    // Loads every kind in order; a kind whose rows cannot be read leaves loadError_
    // set, which stops the launch whichever path loaded.
    void loadRecordKinds(DXDatabase& db);
    void companyDidChange(DXBaseObject& record, std::string_view key, const Value& oldValue);
    void wordPairDidChange(DXBaseObject& record, std::string_view key, const Value& oldValue);
    void notify(std::string_view what) {
        if (onChange) onChange(what);
    }
    std::shared_ptr<DXCompany> createFirstBusiness();

    AppServices services_;
    LaunchMode mode_ = LaunchMode::Normal;
    UndoManager undoManager_;
    bool finishedLoading_ = false;
    RemovedRecords removedRecords_;
    RecordContext context_;
    // The word pairs of every business report to one tracker; their lists belong to the businesses.
    ChangeTracker wordPairTracker_;
    RecordList<DXCompany> companies_;
    std::shared_ptr<DXCompany> activeBusiness_;
    AlertSuppressionStates alertSuppressionStates_;
    InvoiceViewController invoiceController_;
    TransactionViewController transactionController_;
    ExpenseViewController expenseController_;
    std::optional<std::string> loadError_;
    std::unique_ptr<FileLock> writerLock_;
    std::unique_ptr<ToDoViewController> toDoViewController_;
    std::unique_ptr<ReportViewController> reportViewController_;
};

}  // namespace vantalo
