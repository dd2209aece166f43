#include "app/AppController.h"

#include "templates/TemplateBundleInstaller.h"

#include <algorithm>
#include <filesystem>

#include "controllers/ReportViewController.h"
#include "controllers/ToDoViewController.h"
#include "formats/NameOrder.h"
#include "formats/strings.h"
#include "model/DXExpense.h"
#include "model/DXExpenseCategory.h"
#include "model/DXReport.h"
#include "model/DXWordPair.h"
#include "numbering/InvoiceNumbering.h"
#include "numbering/SchemeTokens.h"
#include "platform/AddressBook.h"
#include "platform/Clock.h"
#include "platform/FileOps.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/UserInterface.h"
#include "store/LocalStore.h"
#include "store/Migrations.h"
#include "store/RemovedRecords.h"
#include "store/SaveJournal.h"
#include "store/Transaction.h"
#include "store/Schema.h"

namespace vantalo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLockFileName = "Vantalo.lock";

void sortByName(std::vector<std::shared_ptr<DXCompany>>& list) {
    NameOrder order;
    std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
        return order.less(a->sourceListDescription(), b->sourceListDescription());
    });
}

}  // namespace

AppController::AppController(AppServices services)
    : services_(services),
      wordPairTracker_(undoManager_, finishedLoading_),
      companies_(undoManager_, finishedLoading_, context_.removedRecords, DXCompany::mapping(),
                 {.insertAction = apptext::insertCompany,
                  .removeAction = apptext::deleteCompany,
                  .adopt =
                      [this](DXCompany& c) {
                          c.setContext(&context_);
                          for (auto& p : c.wordPairArray()) p->setObserver(&wordPairTracker_);
                      },
                  // Its word pairs leave the save with it; re-inserting brings them back.
                  .release =
                      [](DXCompany& c) {
                          for (auto& p : c.wordPairArray()) p->setObserver(nullptr);
                      },
                  .didInsert =
                      [this](const std::shared_ptr<DXCompany>& company) {
                          if (company->isBusiness()) {
                              notify("businessMenu");
                          } else {
                              company->updateOverdueInvoicesFlag();
                              selectedClients = {company};
                              notify("clientList");
                          }
                      },
                  .didRemove =
                      [this](const std::shared_ptr<DXCompany>& company) {
                          if (company->isBusiness()) {
                              notify("businessMenu");
                          } else {
                              std::erase(selectedClients, company);
                              notify("clientList");
                          }
                      },
                  .didChange = [this](DXCompany& r, std::string_view key,
                                      const Value& old) { companyDidChange(r, key, old); }}),
      invoiceController_({undoManager_, finishedLoading_, context_, services_.logger, services_.clock, services_.ui,
                          *this, services_.settings, services_.paths, transactionController_,
                          services_.mailHandoff}),
      transactionController_(
          {undoManager_, finishedLoading_, context_, services_.ui, services_.logger, services_.clock, *this}),
      expenseController_({undoManager_, finishedLoading_, context_, services_.ui, services_.logger, services_.clock,
                          *this},
                         invoiceController_) {
    context_.undoManager = &undoManager_;
    context_.finishedLoading = &finishedLoading_;
    context_.clock = &services_.clock;
    context_.logger = &services_.logger;
    context_.fileOps = &services_.files;
    context_.companies = this;
    context_.wordPairObserver = &wordPairTracker_;
    context_.addressBook = services_.addressBook;
    context_.removedRecords = &removedRecords_;
    context_.applicationSupportFolder = services_.paths.applicationSupportFolder();
    context_.cachesFolder = services_.paths.cachesFolder();
    context_.invoices = &invoiceController_;
    context_.transactions = &transactionController_;
    context_.lineItemObserver = invoiceController_.lineItemObserver();
    context_.invalidateInvoiceCachesOfClient = [this](const DXCompany& client) {
        invoiceController_.invalidateInvoiceCachesOfClient(client);
    };
    context_.clientHasOverdueInvoice = [this](const DXCompany& client) {
        return invoiceController_.clientHasOverdueInvoice(client);
    };
    transactionController_.selectedClient = [this] { return selectedClient(); };
    invoiceController_.selectedClient = [this] { return selectedClient(); };
    invoiceController_.invoiceViewIsShown = [this] { return selectedMainView == invoicecontrollertext::invoiceView; };
    invoiceController_.activeBusiness = [this] { return activeBusiness_; };
    invoiceController_.allBusinesses = [this] { return businesses(); };
    // After a new business, the themes' word pairs (and whatever else templates bring).
    reloadTemplates = [this] {
        invoiceController_.loadInvoiceTemplates();
        if (reportViewController_) reportViewController_->loadReportTemplates();
    };
    context_.expenseCategories = &expenseController_;
    expenseController_.activeBusiness = [this] { return activeBusiness_; };
    createExpenseCategoriesForBusiness = [this](DXCompany& business, const std::vector<std::string>& names) {
        expenseController_.createExpenseCategoriesForBusiness(business, names);
    };
    // Publishing books a re-billed expense for each row with an expense category.
    invoiceController_.bookExpenseForLineItem = [this](const DXInvoiceLineItem& row, const std::string& businessUUID,
                                                       Date sentDate) {
        expenseController_.createExpenseForInvoiceLineItem(row, businessUUID, sentDate);
    };
    wordPairTracker_.setFollowUp(
        [this](DXBaseObject& r, std::string_view key, const Value& old) { wordPairDidChange(r, key, old); });
    toDoViewController_ = std::make_unique<ToDoViewController>(ToDoServices{
        undoManager_, finishedLoading_, services_.clock, services_.settings, services_.ui, services_.logger, &context_,
        [this](const Alert& alert, std::string_view name) { return confirm(alert, name); }, &invoiceController_});
    reportViewController_ = std::make_unique<ReportViewController>(ReportViewController::Services{
        {undoManager_, finishedLoading_, context_, services_.ui, services_.logger, services_.clock, *this},
        services_.paths,
        services_.settings,
        {invoiceController_, transactionController_, expenseController_, *toDoViewController_}});
    reportViewController_->activeBusiness = [this] { return activeBusiness_; };
    reportViewController_->allBusinesses = [this] { return businesses(); };
    reportViewController_->moveToTrash = [this](const std::string& path) {
        std::string error;
        return services_.files.moveToTrash(path, error);
    };
    anyTimerIsRunning = [this] { return toDoViewController_->anyTimerIsRunning(); };
    stopAllTimers = [this] { toDoViewController_->stopAllActiveTimers(); };
    // Deleting an invoice releases the to-dos billed on it.
    invoiceController_.unmarkToDosAsNotBeingInvoicedForInvoiceUUID = [this](const std::string& uuid) {
        toDoViewController_->unmarkToDosAsNotBeingInvoicedForInvoiceUUID(uuid);
    };
}

AppController::~AppController() {
    reportViewController_.reset();
    toDoViewController_.reset();
    for (auto& c : companies_) {
        c->setContext(nullptr);
        for (auto& p : c->wordPairArray()) {
            p->setObserver(nullptr);
            p->setContext(nullptr);
        }
    }
    releaseWriterLock();
}

ValueDictionary AppController::defaultSettings() {
    using namespace settingkey;
    return ValueDictionary{
        {showLineItemNotes, Value(false)},
        {makeNewInvoicesBeEstimates, Value(false)},
        {activeBusinessUUID, Value("")},
        {lastSelectedClient, Value("")},
        {lastSelectedExpenseCategory, Value("")},
        {lastSelectedMainToolbarItemIdentifier, Value("")},
        {hasSeenIntroductionWindow, Value(false)},
        {showWelcomeWindow, Value(true)},
        {shouldCreateBackupOfDatabaseOnLaunch, Value(true)},
        {dictionaryOfAlertsToSuppress, Value(ValueDictionary{})},
        {printerTopMargin, Value(27.0)},
        {printerBottomMargin, Value(27.0)},
        {printerLeftMargin, Value(54.0)},
        {printerRightMargin, Value(54.0)},
        {includeDebugMenu, Value(false)},
    };
}

std::string AppController::storePath() const { return vantalo::storePath(services_.paths); }

// ---- launch -----------------------------------------------------------------

bool AppController::acquireWriterLock(std::string& message) {
    if (writerLock_) return true;
    std::string folder = services_.paths.applicationSupportFolder();
    LockAttempt attempt = services_.files.lockExclusively(folder + "/" + kLockFileName);
    if (attempt.heldElsewhere) {
        message = formatWithObjects(apptext::alreadyRunning, {folder});
        return false;
    }
    if (!attempt.lock) {
        message = attempt.error;
        return false;
    }
    writerLock_ = std::move(attempt.lock);
    return true;
}

void AppController::releaseWriterLock() { writerLock_.reset(); }

LaunchResult AppController::launch(LaunchMode mode) {
    mode_ = mode;
    context_.addressBook = services_.addressBook;
    services_.settings.registerDefaults(defaultSettings());

    std::error_code ec;
    // A missing or empty store becomes a new store, which only a writer under the lock makes.
    if (mode_ == LaunchMode::ReadOnly && (!fs::exists(storePath(), ec) || fs::file_size(storePath(), ec) == 0))
        mode_ = LaunchMode::Normal;
    for (const std::string& folder :
         {services_.paths.applicationSupportFolder(), services_.paths.cachesFolder(),
          invoiceTemplatesFolder(services_.paths), reportTemplatesFolder(services_.paths),
          backupFolder(services_.paths)})
        fs::create_directories(folder, ec);

    if (mode_ == LaunchMode::Normal) {
        std::string message;
        if (!acquireWriterLock(message)) return {LaunchResult::Status::Refused, message};
    }

    LaunchResult loaded = loadDataFromLocalStore();
    if (!loaded.ok()) return loaded;
    setupUIFromDefaultValues();
    if (reloadTemplates) reloadTemplates();
    updateAllCompanyAddressBookInfo();
    undoManager_.removeAllActions();
    return loaded;
}

std::shared_ptr<DXCompany> AppController::createFirstBusiness() {
    auto business = std::make_shared<DXCompany>(std::nullopt, services_.clock.now());
    business->setContext(&context_);
    business->setIsBusiness(true);
    if (services_.addressBook)
        if (auto me = services_.addressBook->meCard()) {
            business->setAddressBookID(me->uniqueId);
            business->setShouldSyncWithAddressBook(true);
            business->copyContactInfoFromCard(*me);
        }
    prepareNewBusiness(*business);
    insertObjectInCompaniesAtIndex(business, companies_.size());
    setActiveBusiness(business);
    return business;
}

LaunchResult AppController::loadDataFromLocalStore() {
    const std::string path = storePath();
    if (mode_ == LaunchMode::Normal && services_.settings.boolForKey(settingkey::shouldCreateBackupOfDatabaseOnLaunch))
        createBackupOfLocalStoreWithName(path, backupFolder(services_.paths),
                                         generatedBackupName(services_.clock.now()), services_.logger);

    undoManager_.disableUndoRegistration();
    StoreOpenResult opened = openLocalStore(path, services_.logger, [this] { createFirstBusiness(); });
    LaunchResult result;
    switch (opened.status) {
        case StoreOpenResult::Status::CouldNotOpen:
            result = {LaunchResult::Status::Failed, storetext::couldNotOpenDatabaseStore};
            break;
        case StoreOpenResult::Status::Busy:
            result = {LaunchResult::Status::Failed, formatWithObjects(storetext::storeBusy, {path})};
            break;
        case StoreOpenResult::Status::MultipleSchemaInfo:
            result = {LaunchResult::Status::Failed, storetext::moreThanOneSchemaInfo};
            break;
        case StoreOpenResult::Status::CreateFailed: {
            // The fatal store error of a first launch, reported rather than aborting.
            std::string text = informativeTextForDBErrorAlertFromArray(opened.errors);
            services_.logger.log("informativeText : " + text);
            setCompanies({});
            activeBusiness_.reset();
            result = {LaunchResult::Status::Failed, text};
            break;
        }
        case StoreOpenResult::Status::CreatedNew: break;
        case StoreOpenResult::Status::Existing:
            if (opened.version == 1) {
                services_.ui.runAlert(
                    {apptext::cannotUpdateDatabase, apptext::noMigrationForBeta, {apptext::quitVantalo}});
                result = {LaunchResult::Status::QuitRequested, apptext::cannotUpdateDatabase};
            } else if (opened.version >= 2 && opened.version < schema::currentVersion) {
                auto backup = [this, &path](const std::string& name) {
                    createBackupOfLocalStoreWithName(path, backupFolder(services_.paths), name, services_.logger);
                };
                auto migrated = migrateStore(*opened.db, opened.version, services_.ui, services_.logger,
                                             services_.clock.now(), backup);
                if (migrated.status == MigrationResult::Status::Upgraded) {
                    ensureUuidIndexes(*opened.db);
                    loadRecordKinds(*opened.db);
                } else {
                    result = {LaunchResult::Status::QuitRequested, migrationtext::needToUpgrade};
                }
            } else if (opened.version != schema::currentVersion) {
                result = {LaunchResult::Status::Failed, apptext::wrongSchemaVersion};
            } else {
                ensureUuidIndexes(*opened.db);
                loadRecordKinds(*opened.db);
            }
            break;
    }
    if (opened.db) opened.db->close();
    undoManager_.enableUndoRegistration();
    if (result.ok() && loadError_) {
        services_.logger.log(*loadError_);
        result = {LaunchResult::Status::Failed, *loadError_};
    }
    if (!result.ok()) return result;

    // Writes the first business of a new store and whatever loading marked changed.
    if (mode_ == LaunchMode::Normal && !saveDataToLocalStore())
        return {LaunchResult::Status::Failed, apptext::couldNotSaveToDatabase};
    undoManager_.removeAllActions();
    finishedLoading_ = true;
    return result;
}

// The one place that knows the order record kinds load in: categories before
// expenses and line items (they look their category up), companies before word
// pairs, invoices before line items. Kinds join here as they are built.
void AppController::loadRecordKinds(DXDatabase& db) {
    const Date now = services_.clock.now();
    loadError_.reset();
    expenseController_.setExpenseCategoryArray(DXExpenseCategory::loadFromDB(db, now, &context_));
    auto expenses = DXExpense::loadFromDB(db, now, &context_);
    if (expenses.error) {
        loadError_ = expenses.error;
        return;
    }
    expenseController_.setExpenseArray(std::move(expenses.records));
    setCompanies(DXCompany::loadCompaniesFromDB(db, now, &context_));
    toDoViewController_->setToDos(DXToDoItem::loadToDosFromDB(db, now, &context_));
    invoiceController_.setInvoices(DXInvoice::loadFromDB(db, now, &context_));
    auto lineItems = DXInvoiceLineItem::loadFromDB(db, now, &context_);
    if (lineItems.error) {
        loadError_ = lineItems.error;
        return;
    }
    invoiceController_.installLoadedLineItems(std::move(lineItems.records));
    transactionController_.setTransactionArray(DXTransaction::loadFromDB(db, now, &context_));
    reportViewController_->setReportArray(DXReport::loadFromDB(db, now, &context_));
    std::map<DXCompany*, std::vector<std::shared_ptr<DXWordPair>>> pairsByBusiness;
    for (auto& pair : DXWordPair::mapping().loadFromDB(db, now)) {
        auto business = pair->wordPairOfBusinessUUID() ? companyWithUUID(*pair->wordPairOfBusinessUUID()) : nullptr;
        if (!business) continue;  // its business is gone: the pair is dropped
        pairsByBusiness[business.get()].push_back(std::move(pair));
    }
    for (auto& [business, pairs] : pairsByBusiness) {
        auto all = business->wordPairArray();
        all.insert(all.end(), pairs.begin(), pairs.end());
        business->setWordPairArray(std::move(all));
    }
    // Clients show their overdue invoices from the start.
    invoiceController_.updateOverdueInvoicesFlags(companies_.records());
}

void AppController::setupUIFromDefaultValues() {
    Settings& settings = services_.settings;
    // The setting is per user, the store per data folder: a business of another
    // folder's store counts as none stored. Restoring writes no setting.
    std::string active = settings.stringForKey(settingkey::activeBusinessUUID);
    auto stored = active.empty() ? nullptr : companyWithUUID(active);
    if (!stored || !stored->isBusiness()) {
        auto all = businesses();
        stored = all.empty() ? nullptr : all.back();
    }
    bool finished = finishedLoading_;
    finishedLoading_ = false;
    setActiveBusiness(stored);
    finishedLoading_ = finished;
    std::string client = settings.stringForKey(settingkey::lastSelectedClient);
    selectedClients.clear();
    if (!client.empty())
        if (auto c = companyWithUUID(client)) selectedClients.push_back(c);
    std::string category = settings.stringForKey(settingkey::lastSelectedExpenseCategory);
    expenseController_.selectExpenseCategoryWithUUID(category);
    std::string view = settings.stringForKey(settingkey::lastSelectedMainToolbarItemIdentifier);
    selectedMainView = view.empty() ? "To Dos" : view;
    Value alerts = settings.valueForKey(settingkey::dictionaryOfAlertsToSuppress);
    alertSuppressionStates_.restore(alerts);
    toDoViewController_->restoreScopesFromSettings();
    toDoViewController_->setSelectedClient(selectedClient());
}

// ---- save and quit ----------------------------------------------------------

bool AppController::save() { return saveDataToLocalStore(); }

bool AppController::saveDataToLocalStore() {
    if (mode_ == LaunchMode::ReadOnly) return false;
    DXDatabase db(storePath(), services_.logger);
    if (!db.open()) {
        services_.ui.runAlert({apptext::couldNotSaveToDatabase, storetext::couldNotOpenDatabaseStore,
                               {apptext::ok}, false, Alert::Style::Critical});
        return false;
    }
    // The same few statements run for every record: keep them prepared.
    db.setShouldCacheStatements(true);
    const Date now = services_.clock.now();
    SaveJournal journal;
    Transaction transaction(db);
    if (!transaction.began()) {
        displayAlertWithDatabaseErrors(transaction.errors());
        return false;
    }
    // Each list knows the records needing a save, so the save never visits the others.
    companies_.saveChanges(db, now, journal);
    wordPairTracker_.saveChanges(DXWordPair::mapping(), db, now, journal);
    toDoViewController_->toDoList().saveChanges(db, now, journal);
    invoiceController_.saveChanges(db, now, journal);
    transactionController_.transactionList().saveChanges(db, now, journal);
    expenseController_.expenseCategoryList().saveChanges(db, now, journal);
    expenseController_.expenseList().saveChanges(db, now, journal);
    reportViewController_->reportList().saveChanges(db, now, journal);
    invoiceController_.lineItemBlueprintList().saveChanges(db, now, journal);
    // Records whose creation was undone after a save wrote them: written deleted.
    removedRecords_.save(db, now, journal);

    if (!transaction.commit()) {
        journal.revert();
        displayAlertWithDatabaseErrors(transaction.errors());
        return false;
    }
    return true;
}

std::string AppController::informativeTextForDBErrorAlertFromArray(const std::vector<DatabaseError>& errors) {
    std::string text = apptext::dbErrorIntroduction;
    bool first = true;
    for (const auto& e : errors) {
        if (!first) text += "\n";
        first = false;
        text += std::to_string(e.code) + ": " + e.message;
    }
    return text;
}

void AppController::displayAlertWithDatabaseErrors(const std::vector<DatabaseError>& errors) {
    services_.ui.runAlert({apptext::couldNotSaveToDatabase, informativeTextForDBErrorAlertFromArray(errors),
                           {apptext::ok, apptext::reportAsBug}, false, Alert::Style::Critical});
}

bool AppController::applicationShouldTerminate() {
    Settings& settings = services_.settings;
    auto client = selectedClient();
    settings.setValueForKey(settingkey::lastSelectedClient, Value(client ? client->uuid() : std::string()));
    auto category = expenseController_.selectedExpenseCategory();
    settings.setValueForKey(settingkey::lastSelectedExpenseCategory,
                            Value(category ? category->uuid() : std::string()));
    settings.setValueForKey(settingkey::lastSelectedMainToolbarItemIdentifier, Value(selectedMainView));
    settings.setValueForKey(settingkey::dictionaryOfAlertsToSuppress, alertSuppressionStates_.settingValue());
    toDoViewController_->storeViewState();
    settings.synchronize();

    if (anyTimerIsRunning && anyTimerIsRunning()) {
        AlertResponse answer = services_.ui.runAlert(
            {apptext::activeTimerQuestion, apptext::activeTimerInformative, {apptext::quitVantalo, apptext::cancel}});
        if (answer.buttonIndex != 0) return false;
        if (stopAllTimers) stopAllTimers();
    }
    if (mode_ == LaunchMode::ReadOnly) return true;
    return saveDataToLocalStore();
}

// ---- the company list -------------------------------------------------------

void AppController::setCompanies(std::vector<std::shared_ptr<DXCompany>> companies) {
    companies_.replace(std::move(companies));
    selectedClients.clear();
    notify("clientList");
    notify("businessMenu");
}

std::shared_ptr<DXCompany> AppController::companyWithUUID(std::string_view uuid) const {
    return companies_.recordWithUUID(uuid);
}

std::vector<std::shared_ptr<DXCompany>> AppController::clientsOfBusinessWithUUID(std::string_view uuid) const {
    auto business = companyWithUUID(uuid);
    if (!business || !business->isBusiness()) return {};
    std::vector<std::shared_ptr<DXCompany>> clients;
    for (const auto& c : companies_)
        if (!c->isDeleted() && c->clientOfBusinessUUID() == uuid) clients.push_back(c);
    return clients;
}

std::vector<std::shared_ptr<DXCompany>> AppController::businesses() const {
    std::vector<std::shared_ptr<DXCompany>> list;
    for (const auto& c : companies_)
        if (c->isBusiness()) list.push_back(c);
    return list;
}

std::vector<std::shared_ptr<DXCompany>> AppController::businessEditorList() const {
    std::vector<std::shared_ptr<DXCompany>> list;
    for (const auto& c : companies_)
        if (c->isBusiness() && !c->deletedOn()) list.push_back(c);
    return list;
}

// ---- active business and lists ----------------------------------------------

void AppController::setActiveBusiness(std::shared_ptr<DXCompany> business) {
    if (business == activeBusiness_) return;
    activeBusiness_ = std::move(business);
    if (finishedLoading_ && activeBusiness_)
        services_.settings.setValueForKey(settingkey::activeBusinessUUID, Value(activeBusiness_->uuid()));
    selectedClients.clear();
    expenseController_.clearSelections();
    notify("activeBusiness");
}

std::vector<AppController::MenuItem> AppController::activeBusinessMenu() const {
    auto list = businessEditorList();
    sortByName(list);
    std::vector<MenuItem> items;
    int tag = 0;
    for (auto& b : list) items.push_back({b, b->sourceListDescription().value_or(""), tag++});
    items.push_back({nullptr, apptext::editMenuItem, tag});
    return items;
}

bool AppController::endEditing() {
    if (services_.ui.endEditing()) return true;
    services_.logger.log(apptext::unableToEndEditing);
    services_.ui.beep();
    return false;
}

void AppController::changeActiveBusiness(size_t menuIndex) {
    if (!endEditing()) return;
    auto items = activeBusinessMenu();
    if (menuIndex >= items.size()) return;
    if (menuIndex + 1 == items.size()) {
        // "Edit…" opens the business editor on the active business.
        businessEditorIsOpen = true;
        if (businessEditorSelection.empty() && activeBusiness_) businessEditorSelection = {activeBusiness_};
        notify("businessEditor");
        return;
    }
    setActiveBusiness(items[menuIndex].business);
}

AppController::ClientList AppController::clientList() const {
    ClientList list;
    if (!activeBusiness_) return list;
    for (const auto& c : companies_) {
        if (c->isBusiness() || c->clientOfBusinessUUID() != activeBusiness_->uuid() || c->deletedOn()) continue;
        (c->isActiveClient() ? list.active : list.inactive).push_back(c);
    }
    sortByName(list.active);
    sortByName(list.inactive);
    return list;
}

// ---- commands ---------------------------------------------------------------

void AppController::prepareNewBusiness(DXCompany& company) {
    if (company.isBusiness()) {
        company.setInvoiceNumberSchemeMutableArray({*schemeToken(tokentype::businessNumber, 0)});
        if (createExpenseCategoriesForBusiness)
            createExpenseCategoriesForBusiness(company, {"Travel", "Office Supplies", "Marketing", "Publications"});
    }
    company.setDefaultMileageCost(*Decimal::parse("0.55"));
}

bool AppController::applicationOpenFile(const std::string& path) {
    TemplateBundleInstaller installer{services_.paths, services_.ui, services_.logger, [this](const std::string& p) {
                                          std::string error;
                                          return services_.files.moveToTrash(p, error);
                                      }};
    if (installer.openFile(path) == TemplateBundleInstaller::Kind::None) return false;
    if (reloadTemplates) reloadTemplates();
    return true;
}

std::shared_ptr<DXCompany> AppController::createNewBusiness() {
    auto business = std::make_shared<DXCompany>(std::nullopt, services_.clock.now());
    business->setContext(&context_);
    business->setIsBusiness(true);
    business->setCompanyName(std::string(apptext::newBusinessName));
    prepareNewBusiness(*business);
    insertObjectInCompaniesAtIndex(business, companies_.size());
    if (reloadTemplates) reloadTemplates();
    businessEditorSelection = {business};
    notify("businessEditor");
    return business;
}

std::shared_ptr<DXCompany> AppController::createNewClient() {
    if (!activeBusiness_) {
        services_.logger.log("Can not make a new client when there is no active business");
        services_.ui.beep();
        return nullptr;
    }
    const DXCompany& b = *activeBusiness_;
    auto client = std::make_shared<DXCompany>(std::nullopt, services_.clock.now());
    client->setContext(&context_);
    client->setClientOfBusinessUUID(b.uuid());
    client->setCompanyName(std::string(apptext::newClientName));
    client->setDefaultHourlyRate(b.defaultHourlyRate());
    client->setDefaultMileageCost(b.defaultMileageCost());
    client->setDefaultDueDateIncrement(b.defaultDueDateIncrement());
    client->setDefaultDueOnReceipt(b.defaultDueOnReceipt());
    client->setDefaultTax1Label(b.defaultTax1Label());
    client->setDefaultTax2Label(b.defaultTax2Label());
    client->setDefaultTax1Rate(b.defaultTax1Rate());
    client->setDefaultTax2Rate(b.defaultTax2Rate());
    client->setDefaultTax2Cumulative(b.defaultTax2Cumulative());
    client->setDefaultTemplate(b.defaultTemplate());
    client->setDefaultInvoiceFooter(b.defaultInvoiceFooter());
    insertObjectInCompaniesAtIndex(client, companies_.size());
    return client;
}

const std::vector<std::string>& AppController::updatableClientFields() {
    static const std::vector<std::string> fields = {
        "defaultHourlyRate", "defaultMileageCost", "defaultDueDateIncrement", "defaultDueOnReceipt",
        "defaultTax1Label",  "defaultTax1Rate",    "defaultTax2Label",        "defaultTax2Rate",
        "defaultTax2Cumulative", "defaultTemplate", "defaultInvoiceFooter"};
    return fields;
}

void AppController::updateExistingClients(const DXCompany& business, const std::set<std::string>& fields) {
    for (auto& client : clientsOfBusinessWithUUID(business.uuid()))
        for (const auto& field : updatableClientFields())
            if (fields.count(field)) client->setValueForKey(field, business.valueForKey(field));
}

void AppController::toggleActiveStatusForSelectedClient() {
    auto client = selectedClient();
    if (!client) return;
    client->setIsActiveClient(!client->isActiveClient());
}

void AppController::markCompanyAsDeleted(const std::shared_ptr<DXCompany>& company) {
    company->setDeletedOn(services_.clock.now());
    undoManager_.registerUndo([this, company] { markCompanyAsNotDeleted(company); });
    if (company->isBusiness()) {
        notify("businessMenu");
    } else {
        std::erase(selectedClients, company);
        notify("clientList");
    }
}

void AppController::markCompanyAsNotDeleted(const std::shared_ptr<DXCompany>& company) {
    company->setDeletedOn(std::nullopt);
    undoManager_.registerUndo([this, company] { markCompanyAsDeleted(company); });
    notify(company->isBusiness() ? "businessMenu" : "clientList");
}

void AppController::deletedCurrentlySelectedBusiness() {
    auto list = businessEditorList();
    if (list.size() <= 1) {
        services_.ui.runAlert({apptext::cannotDeleteBusiness, apptext::cannotDeleteBusinessInformative, {apptext::ok}});
        return;
    }
    if (businessEditorSelection.empty()) return;
    auto business = businessEditorSelection.back();
    std::string name = business->displayName().value_or("");
    Alert question{formatWithObjects(apptext::deleteBusinessQuestion, {name}),
                   formatWithObjects(apptext::deleteBusinessInformative, {name}),
                   {apptext::deleteButton, apptext::cancel},
                   true};
    if (!confirm(question, alertkey::deleteWarningForBusinesses)) return;

    std::shared_ptr<DXCompany> selectAfter;
    if (list.size() > businessEditorSelection.size()) {
        auto first = std::find(list.begin(), list.end(), businessEditorSelection.front());
        size_t position = first == list.end() ? 0 : size_t(first - list.begin());
        selectAfter = position == 0 ? list[1] : list[position - 1];
    }
    if (business == activeBusiness_) {
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (*it != business) {
                setActiveBusiness(*it);
                break;
            }
    }
    markCompanyAsDeleted(business);
    businessEditorSelection.clear();
    if (selectAfter) businessEditorSelection.push_back(selectAfter);
}

void AppController::deletedCurrentlySelectedClientsInSourceList() {
    std::vector<std::shared_ptr<DXCompany>> taken;
    for (const auto& client : selectedClients) {
        std::string name = client->displayName().value_or("");
        Alert question{formatWithObjects(apptext::deleteClientQuestion, {name}),
                       formatWithObjects(apptext::deleteClientInformative, {name}),
                       {apptext::deleteButton, apptext::cancel},
                       true};
        if (confirm(question, alertkey::deleteWarningForClients)) taken.push_back(client);
    }
    for (const auto& client : taken) markCompanyAsDeleted(client);
}

void AppController::updateAllCompanyAddressBookInfo() {
    // Without an address book on this desktop, companies keep their stored contact data.
    if (!services_.addressBook) return;
    for (const auto& company : std::vector(companies_.records())) {
        if (!company->shouldSyncWithAddressBook()) continue;
        auto card = company->addressBookID() ? services_.addressBook->cardWithUniqueId(*company->addressBookID())
                                             : std::nullopt;
        if (!card) {
            company->setShouldSyncWithAddressBook(false);
            company->setAddressBookID(std::string());
            std::string name = company->sourceListDescription().value_or("");
            services_.ui.runAlert({apptext::cardMissing, formatWithObjects(apptext::cardMissingInformative, {name}),
                                   {apptext::ok}});
            continue;
        }
        company->copyContactInfoFromCard(*card);
    }
}

void AppController::regenerateInvoiceNumbers(std::optional<int64_t> startingValue) {
    if (!endEditing() || businessEditorSelection.empty()) return;
    invoiceController_.regenerateInvoiceNumbers(*businessEditorSelection.back(),
                                                startingValue.value_or(numberingtext::defaultStartingValue));
}

// ---- word pairs -------------------------------------------------------------

std::shared_ptr<DXWordPair> AppController::createNewWordPair() {
    if (businessEditorSelection.empty()) {
        services_.logger.log(apptext::noBusinessForWordPair);
        services_.ui.beep();
        return nullptr;
    }
    if (!endEditing()) return nullptr;
    auto business = businessEditorSelection.back();
    auto pair = std::make_shared<DXWordPair>(std::nullopt, services_.clock.now());
    pair->setWordPairOfBusinessUUID(business->uuid());
    business->insertObjectInWordPairArrayAtIndex(pair, business->wordPairArray().size());
    selectedWordPairs = {pair};
    notify("wordPairs");
    return pair;
}

void AppController::deletedCurrentlySelectedWordPairs() {
    for (const auto& pair : selectedWordPairs) pair->setDeletedOn(services_.clock.now());
    selectedWordPairs.clear();
    if (!businessEditorSelection.empty()) {
        const auto& pairs = businessEditorSelection.back()->wordPairArray();
        for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
            if (!(*it)->deletedOn()) {
                selectedWordPairs = {*it};
                break;
            }
    }
    notify("wordPairs");
}

// ---- change follow-ups ------------------------------------------------------

void AppController::companyDidChange(DXBaseObject& record, std::string_view key, const Value&) {
    auto& company = static_cast<DXCompany&>(record);
    if (key == "firstName" || key == "lastName" || key == "companyName" || key == "isCompany" || key == "deletedOn")
        notify(company.isBusiness() ? "businessMenu" : "clientList");
    if (key == "isActiveClient") notify("clientList");
    if (finishedLoading_) {
        if (company.isBusiness())
            company.invalidateInvoiceCachesForAllClients();
        else
            company.invalidateInvoiceCaches();
    }
}

void AppController::wordPairDidChange(DXBaseObject& record, std::string_view, const Value&) {
    if (!finishedLoading_) return;
    auto& pair = static_cast<DXWordPair&>(record);
    if (!pair.wordPairOfBusinessUUID()) return;
    if (auto business = companyWithUUID(*pair.wordPairOfBusinessUUID())) business->invalidateInvoiceCachesForAllClients();
}

// ---- alerts -----------------------------------------------------------------

void AppController::setAlertSuppressionStateOfAlert(bool suppressed, std::string_view alertName) {
    alertSuppressionStates_.setAlertSuppressionStateOfAlert(suppressed, alertName);
}

bool AppController::alertSuppressionStateOfAlert(std::string_view alertName) const {
    return alertSuppressionStates_.alertSuppressionStateOfAlert(alertName);
}

void AppController::resetAlertSuppressions() { alertSuppressionStates_.reset(); }

void AppController::turnOnAllAlerts() {
    AlertResponse answer = services_.ui.runAlert(
        {apptext::turnOnAllAlertsQuestion, apptext::turnOnAllAlertsInformative, {apptext::turnOnAllAlerts, apptext::cancel}});
    if (answer.buttonIndex != 0) return;
    resetAlertSuppressions();
    services_.ui.runAlert({apptext::alertsReset, apptext::alertsResetInformative, {apptext::ok}});
}

bool AppController::confirm(const Alert& alert, std::string_view alertName, int confirmButton) {
    return confirmSuppressible(services_.ui, *this, alert, alertName, confirmButton);
}

}  // namespace vantalo
