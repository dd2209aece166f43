/*
 * Builds the application object: it keeps its own copy of the services, fills in a locale when
 * none is given, and constructs every controller with references to the shared undo manager,
 * loading flag, record context and alert suppressions. The constructor body then points the record
 * context at these members and connects the controllers to one another through std::function hooks
 * that capture this. Those hooks are what lets one controller ask another for the selected client,
 * active business or running timers. They also set the order in which DataLifecycle loads side
 * records and saves lists. The destructor frees the heap-held controllers in a fixed order, and
 * opening a template bundle reloads the templates.
 */
#include "app/AppController.h"

#include "controllers/ReportViewController.h"
#include "controllers/ToDoViewController.h"
#include "model/DXExpense.h"
#include "model/DXWordPair.h"
#include "platform/Clock.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/RandomSource.h"
#include "templates/TemplateBundleInstaller.h"

namespace vantalo {

namespace {

// Without a locale of its own, an application formats in the user's as this
// launch finds it in the environment, not as an earlier launch in the process did.
AppServices withUserLocale(AppServices services) {
    // Only a null locale is replaced; a caller's locale is kept as given.
    if (!services.locale) services.locale = &UserLocale::readProcessEnvironment();
    return services;
}
}  // namespace

// Members are built in the header's declaration order, not this list's order, so
// invoiceController_ and reportViewController_ receive references to transactionController_ and
// recurringInvoices_ before those exist; their constructors may keep such references but not use
// them.
AppController::AppController(AppServices services)
    : services_(withUserLocale(services)),
      alerts_(services_.ui),
      invoiceController_({undoManager_, finishedLoading_, context_, services_.logger, services_.clock, services_.ui,
                          alerts_, services_.settings, services_.paths, transactionController_,
                          services_.mailHandoff}),
      transactionController_(
          {undoManager_, finishedLoading_, context_, services_.ui, services_.logger, services_.clock, alerts_}),
      expenseController_({undoManager_, finishedLoading_, context_, services_.ui, services_.logger, services_.clock,
                          alerts_},
                         invoiceController_),
      companyController_({undoManager_, finishedLoading_, context_, services_.ui, services_.logger, services_.clock,
                          services_.settings, alerts_, invoiceController_, expenseController_}),
      toDoViewController_(std::make_unique<ToDoViewController>(ToDoServices{
          undoManager_, finishedLoading_, services_.clock, services_.settings, services_.ui, services_.logger,
          &context_, [this](const Alert& alert, std::string_view name) { return alerts_.confirm(alert, name); },
          &invoiceController_})),
      reportViewController_(std::make_unique<ReportViewController>(ReportViewController::Services{
          {undoManager_, finishedLoading_, context_, services_.ui, services_.logger, services_.clock, alerts_},
          services_.paths,
          services_.settings,
          {invoiceController_, transactionController_, expenseController_, *toDoViewController_,
           &recurringInvoices_}})),
      recurringInvoices_({undoManager_, finishedLoading_, context_, services_.ui, services_.logger, services_.clock,
                          alerts_},
                         invoiceController_),
      lifecycle_({services_, undoManager_, finishedLoading_, context_, removedRecords_, alerts_, companyController_,
                  invoiceController_, transactionController_, expenseController_, *toDoViewController_,
                  *reportViewController_, selectedMainView}) {
    // These pointers target members of this object and its services_ copy, which is one reason
    // copying is deleted: context_ is valid only while this AppController lives at this address.
    context_.undoManager = &undoManager_;
    context_.finishedLoading = &finishedLoading_;
    context_.clock = &services_.clock;
    context_.locale = services_.locale;
    context_.logger = &services_.logger;
    context_.fileOps = &services_.files;
    context_.random = &services_.random;
    context_.companies = &companyController_;
    context_.addressBook = services_.addressBook;
    context_.removedRecords = &removedRecords_;
    // The folder paths are read once here and stored as strings.
    context_.applicationSupportFolder = services_.paths.applicationSupportFolder();
    context_.cachesFolder = services_.paths.cachesFolder();
    context_.invoices = &invoiceController_;
    context_.transactions = &transactionController_;
    // These capture this and reach invoiceController_ only when called.
    context_.invalidateInvoiceCachesOfClient = [this](const DXCompany& client) {
        invoiceController_.invalidateInvoiceCachesOfClient(client);
    };
    context_.clientHasOverdueInvoice = [this](const DXCompany& client) {
        return invoiceController_.clientHasOverdueInvoice(client);
    };
    context_.expenseCategories = &expenseController_;
    // Unlike the controllers in the initializer list, it is made after context_ has been filled in
    // above.
    reminderController_ = std::make_unique<ReminderController>(ReminderController::Services{
        {undoManager_, finishedLoading_, context_, services_.ui, services_.logger, services_.clock, alerts_},
        invoiceController_,
        transactionController_,
        services_.settings,
        services_.paths,
        services_.mailHandoff});
    // reminderController_ is dereferenced when the data set is asked for; it is set just above and
    // stays set until the destructor resets it.
    reportViewController_->dataSets().overdueByAge = [this](const DXCompany& business, Date day) {
        return reminderController_->overdueByAge(business, day);
    };
    reportViewController_->dataSets().now = [this] { return services_.clock.now(); };
    lifecycle_.loadSideRecords = [this](DXDatabase& db, Date now) {
        reminderController_->loadFromDB(db, now);
        recurringInvoices_.loadFromDB(db, now);
    };
    lifecycle_.clearSideRecords = [](DXDatabase& db) {
        ReminderController::clearStoredReminders(db);
        recurringtable::clear(db);
    };

    // Rather than holding a selection of their own, these controllers ask companyController_ each
    // time, so every controller sees the same selected client and active business.
    transactionController_.selectedClient = [this] { return companyController_.selectedClient(); };
    invoiceController_.selectedClient = [this] { return companyController_.selectedClient(); };
    // selectedMainView is the same string DataLifecycle fills at launch (default "To Dos") and
    // stores in the settings on quit.
    invoiceController_.invoiceViewIsShown = [this] { return selectedMainView == invoicecontrollertext::invoiceView; };
    invoiceController_.activeBusiness = [this] { return companyController_.activeBusiness(); };
    invoiceController_.allBusinesses = [this] { return companyController_.businesses(); };
    expenseController_.activeBusiness = [this] { return companyController_.activeBusiness(); };
    reportViewController_->activeBusiness = [this] { return companyController_.activeBusiness(); };
    reportViewController_->allBusinesses = [this] { return companyController_.businesses(); };
    // After a new business, the themes' word pairs (and whatever else templates bring).
    reloadTemplates = [this] {
        invoiceController_.loadInvoiceTemplates();
        reportViewController_->loadReportTemplates();
    };
    companyController_.reloadTemplates = [this] {
        if (reloadTemplates) reloadTemplates();
    };
    lifecycle_.reloadTemplates = [this] {
        if (reloadTemplates) reloadTemplates();
    };
    // Publishing books a re-billed expense for each row with an expense category.
    invoiceController_.bookExpenseForLineItem = [this](const DXInvoiceLineItem& row, const std::string& businessUUID,
                                                       Date sentDate) {
        // The expense is dated by the invoice's sent date and filed under the given business.
        expenseController_.createExpenseForInvoiceLineItem(row, businessUUID, sentDate);
    };
    // The error text from the file operation is dropped; the caller only learns whether the move
    // succeeded.
    reportViewController_->moveToTrash = [this](const std::string& path) {
        std::string error;
        return services_.files.moveToTrash(path, error);
    };
    // DataLifecycle uses these two when asked to quit: the question is asked only if a timer runs,
    // and timers are stopped only after the user chooses to quit.
    lifecycle_.anyTimerIsRunning = [this] { return toDoViewController_->anyTimerIsRunning(); };
    lifecycle_.stopAllTimers = [this] { toDoViewController_->stopAllActiveTimers(); };
    // Deleting an invoice releases the to-dos billed on it.
    invoiceController_.unmarkToDosAsNotBeingInvoicedForInvoiceUUID = [this](const std::string& uuid) {
        toDoViewController_->unmarkToDosAsNotBeingInvoicedForInvoiceUUID(uuid);
    };

    // The order the save writes in.
    lifecycle_.savedLists = {&companyController_.companyList(),
                             &companyController_.wordPairTracker(),
                             &toDoViewController_->toDoList(),
                             &invoiceController_.invoiceList(),
                             &invoiceController_.lineItemTracker(),
                             &transactionController_.transactionList(),
                             reminderController_.get(),
                             &expenseController_.expenseCategoryList(),
                             &expenseController_.expenseList(),
                             &reportViewController_->reportList(),
                             &invoiceController_.lineItemBlueprintList(),
                             // After the invoices: a schedule's progress goes in the save of its copies.
                             &recurringInvoices_.saveable()};
}

// The three heap controllers go first, newest first, before any member is destroyed, so each is
// freed while recurringInvoices_, lifecycle_ and the other controllers it was given references to
// still exist; default order would destroy recurringInvoices_ before reportViewController_.
AppController::~AppController() {
    reminderController_.reset();
    reportViewController_.reset();
    toDoViewController_.reset();
}

// A fresh installer per call, whose trash callback also drops the error text; Kind::None means
// nothing was installed, so the template lists are left as they are and false is returned.
bool AppController::applicationOpenFile(const std::string& path) {
    TemplateBundleInstaller installer{services_.paths, services_.ui, services_.logger, [this](const std::string& p) {
                                          std::string error;
                                          return services_.files.moveToTrash(p, error);
                                      }};
    if (installer.openFile(path) == TemplateBundleInstaller::Kind::None) return false;
    if (reloadTemplates) reloadTemplates();
    return true;
}

// Both holders change together: services_ is what the lifecycle hands to the context at launch,
// and context_ is what records use meanwhile.
void AppController::setAddressBook(AddressBook* book) {
    services_.addressBook = book;
    context_.addressBook = book;
}

}  // namespace vantalo
