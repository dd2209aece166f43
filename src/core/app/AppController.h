#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/DataLifecycle.h"
#include "app/SettingKeys.h"
#include "controllers/AlertSuppression.h"
#include "controllers/CompanyController.h"
#include "controllers/ExpenseViewController.h"
#include "controllers/InvoiceViewController.h"
#include "controllers/RecurringInvoices.h"
#include "controllers/ReminderController.h"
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
class RandomSource;
class Settings;
class ReportViewController;
class ToDoViewController;

// The outside world the application controller works through.
struct AppServices {
    Settings& settings;
    UserInterface& ui;
    const Paths& paths;
    const Clock& clock;
    RandomSource& random;  // every uuid and cache-busting number
    Logger& logger;
    FileOps& files;
    AddressBook* addressBook = nullptr;  // none: no address book on this desktop
    MailHandoff* mailHandoff = nullptr;  // none: invoices cannot be mailed
    const UserLocale* locale = nullptr;  // none: the process's, read at construction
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
inline constexpr const char* cannotUpdateDatabase = migrationtext::cannotUpdate;
inline constexpr const char* noMigrationForBeta =
    "No migration was available for data generated in the previous beta version. Please trash your Application "
    "Support folder and preference files.";
inline constexpr const char* wrongSchemaVersion = "Could not determin the proper schema version.";
inline constexpr const char* alreadyRunning =
    "Vantalo is already working with the data folder %@ (in another window or in vantalo-cli). Close it there "
    "first: two programs writing one store would overwrite each other's work.";
}  // namespace apptext

// The application: owns the services' copy, the undo manager, the records' context
// and every controller, wires them together, and runs the data lifecycle.
class AppController {
public:
    using LaunchMode = vantalo::LaunchMode;

    explicit AppController(AppServices services);
    ~AppController();
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    static ValueDictionary defaultSettings() { return DataLifecycle::defaultSettings(); }

    // The data lifecycle's verbs, the application's own.
    LaunchResult launch(LaunchMode mode = LaunchMode::Normal) { return lifecycle_.launch(mode); }
    bool save() { return lifecycle_.save(); }
    bool autosaveTimerFire() { return lifecycle_.autosaveTimerFire(); }
    bool applicationShouldTerminate() { return lifecycle_.applicationShouldTerminate(); }
    bool isReadOnly() const { return lifecycle_.isReadOnly(); }
    bool applicationIsFinishedLoadingFromSave() const { return finishedLoading_; }
    std::string storePath() const { return lifecycle_.storePath(); }

    DataLifecycle& lifecycle() { return lifecycle_; }
    CompanyController& companyController() { return companyController_; }
    const CompanyController& companyController() const { return companyController_; }
    AlertSuppressions& alerts() { return alerts_; }

    // Run after a new business or an installed theme, for the templates' word pairs and reports.
    std::function<void()> reloadTemplates;
    // A file the user opened with the application: an invoice theme or report
    // template is installed (with its questions) and the lists rebuilt. True when
    // a bundle was installed.
    bool applicationOpenFile(const std::string& path);

    std::string selectedMainView;  // the main view shown

    // The owners of the other record lists.
    InvoiceViewController& invoiceController() { return invoiceController_; }
    TransactionViewController& transactionController() { return transactionController_; }
    ExpenseViewController& expenseController() { return expenseController_; }
    ToDoViewController& toDoViewController() { return *toDoViewController_; }
    ReportViewController& reportViewController() { return *reportViewController_; }
    RecurringInvoices& recurringInvoices() { return recurringInvoices_; }
    ReminderController& reminderController() { return *reminderController_; }

    UndoManager& undoManager() { return undoManager_; }
    RecordContext& recordContext() { return context_; }
    // Another address book (a folder chosen in the preferences): every holder of the
    // old one is pointed at it before the caller lets the old one go.
    void setAddressBook(AddressBook* book);
    AppServices& services() { return services_; }
    RandomSource& random() { return *context_.random; }

private:
    AppServices services_;
    UndoManager undoManager_;
    bool finishedLoading_ = false;
    RemovedRecords removedRecords_;
    RecordContext context_;
    AlertSuppressions alerts_;
    InvoiceViewController invoiceController_;
    TransactionViewController transactionController_;
    ExpenseViewController expenseController_;
    CompanyController companyController_;
    std::unique_ptr<ToDoViewController> toDoViewController_;
    std::unique_ptr<ReportViewController> reportViewController_;
    RecurringInvoices recurringInvoices_;
    std::unique_ptr<ReminderController> reminderController_;
    DataLifecycle lifecycle_;
};

}  // namespace vantalo
