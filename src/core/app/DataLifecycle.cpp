/*
 * Carries the application's data store through launch, save and quit, acting on the controllers
 * and services handed to it in Parts. Launch decides the mode, makes the data folders, and in
 * normal mode takes a writer lock on the data folder and removes files left by killed runs. It
 * then backs up, opens, migrates and loads the store into the controllers, restores the UI from
 * settings, and saves once. Saving writes every list in savedLists inside one transaction, with a
 * backup hook that runs before the first write. Quitting stores UI state in the settings, asks
 * about running timers and saves. The state shared between these steps is mode_,
 * backupConsidered_, loadError_ and writerLock_.
 */
#include "app/DataLifecycle.h"

#include <filesystem>
#include <utility>

#include "app/AppController.h"
#include "app/SettingKeys.h"
#include "controllers/AlertSuppression.h"
#include "controllers/CompanyController.h"
#include "controllers/ExpenseViewController.h"
#include "controllers/InvoiceViewController.h"
#include "controllers/ReportViewController.h"
#include "controllers/ToDoViewController.h"
#include "controllers/TransactionViewController.h"
#include "formats/strings.h"
#include "model/DXExpense.h"
#include "model/DXExpenseCategory.h"
#include "model/DXReport.h"
#include "model/DXWordPair.h"
#include "platform/Clock.h"
#include "platform/FileOps.h"
#include "platform/Leftovers.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/RandomSource.h"
#include "platform/Settings.h"
#include "platform/UndoManager.h"
#include "platform/UserInterface.h"
#include "store/Backups.h"
#include "store/LocalStore.h"
#include "store/Migrations.h"
#include "store/RemovedRecords.h"
#include "store/SaveJournal.h"
#include "store/SaveableRecords.h"
#include "store/Schema.h"
#include "store/SideFields.h"
#include "store/Transaction.h"

namespace vantalo {

namespace fs = std::filesystem;

namespace {
// SQLite's code for a damaged file, for the failures this layer finds itself.
constexpr int kStoreDamagedCode = 11;
}  // namespace

DataLifecycle::DataLifecycle(Parts parts) : parts_(parts) {}

// Destroying the lifecycle lets go of the writer lock, so another program can then open the data
// folder for writing.
DataLifecycle::~DataLifecycle() { releaseWriterLock(); }

ValueDictionary DataLifecycle::defaultSettings() { return vantalo::defaultSettings(); }

std::string DataLifecycle::storePath() const { return vantalo::storePath(parts_.services.paths); }

// ---- launch -----------------------------------------------------------------

bool DataLifecycle::acquireWriterLock(std::string& message) {
    // Calling again while the lock is held succeeds without trying a second lock.
    if (writerLock_) return true;
    std::string folder = parts_.services.paths.applicationSupportFolder();
    // The lock file sits in the data folder itself, so it guards that folder against any other
    // program that locks the same file, whether the application or the command-line tool.
    LockAttempt attempt = parts_.services.files.lockExclusively(folder + "/" + kWriterLockFileName);
    if (attempt.heldElsewhere) {
        // Another holder is reported by the folder it locked, put into the alreadyRunning text.
        message = formatWithObjects(apptext::alreadyRunning, {folder});
        return false;
    }
    if (!attempt.lock) {
        // Any other failure passes the file layer's error text through unchanged.
        message = attempt.error;
        return false;
    }
    writerLock_ = std::move(attempt.lock);
    return true;
}

void DataLifecycle::releaseWriterLock() { writerLock_.reset(); }

LaunchResult DataLifecycle::launch(LaunchMode mode) {
    AppServices& services = parts_.services;
    // mode_ is kept for save and quit, and may be changed to Normal just below.
    mode_ = mode;
    parts_.context.addressBook = services.addressBook;
    services.settings.registerDefaults(defaultSettings());

    // With ec, filesystem errors here are not thrown; a failed existence check counts as a missing
    // store and so switches a read-only launch to normal.
    std::error_code ec;
    // A missing or empty store becomes a new store, which only a writer under the lock makes.
    if (mode_ == LaunchMode::ReadOnly && (!fs::exists(storePath(), ec) || fs::file_size(storePath(), ec) == 0))
        mode_ = LaunchMode::Normal;
    // create_directories leaves existing folders alone; its failures are not checked here.
    for (const std::string& folder :
         {services.paths.applicationSupportFolder(), services.paths.cachesFolder(),
          invoiceTemplatesFolder(services.paths), reportTemplatesFolder(services.paths),
          backupFolder(services.paths)})
        fs::create_directories(folder, ec);

    // Only a normal launch locks and cleans up, so a read-only launch never removes files another
    // run may be using.
    if (mode_ == LaunchMode::Normal) {
        std::string message;
        if (!acquireWriterLock(message)) return {LaunchResult::Status::Refused, message};
        // Cleanup comes after the lock is held, so no other writer of this folder can be in the
        // middle of making the files it removes.
        removeLeftoversOfKilledRuns();
    }

    // After a successful load: selections and view from the settings, template reload, address
    // book details for every company, then an empty undo stack so nothing done during launch can
    // be undone.
    LaunchResult loaded = loadDataFromLocalStore();
    if (!loaded.ok()) return loaded;
    setupUIFromDefaultValues();
    if (reloadTemplates) reloadTemplates();
    parts_.companies.updateAllCompanyAddressBookInfo();
    parts_.undoManager.removeAllActions();
    return loaded;
}

void DataLifecycle::removeLeftoversOfKilledRuns() {
    const Paths& paths = parts_.services.paths;
    // The clock's time in seconds, used to judge the age of old logos and temporary files.
    const double now = parts_.services.clock.now().secondsSince1970;
    const std::string data = paths.applicationSupportFolder();
    removeBackupLeftovers(backupFolder(paths));
    removeBackupLeftovers(data);  // a restore's copy of a whole store
    removeAtomicWriteLeftovers(data);
    removeAtomicWriteLeftovers(paths.cachesFolder());
    removeOldLogoLeftovers(data, now);
    removeInstallLeftovers(invoiceTemplatesFolder(paths));
    removeInstallLeftovers(reportTemplatesFolder(paths));
    // An empty temporary folder path skips that cleanup.
    if (const std::string temp = paths.temporaryFolder(); !temp.empty()) removeTemporaryFolderLeftovers(temp, now);
}

// Gives a background backup job only for a normal launch with the AfterLaunchInBackground policy,
// after loading has finished, when no backup was already considered, and when the launch-backup
// setting is on and the interval says one is due; otherwise nullopt.
std::optional<LaunchBackupJob> DataLifecycle::launchBackupJob() const {
    const AppServices& services = parts_.services;
    // A store this launch made holds nothing to keep yet.
    if (mode_ != LaunchMode::Normal || backupPolicy != BackupPolicy::AfterLaunchInBackground ||
        !parts_.finishedLoading || backupConsidered_ ||
        !services.settings.boolForKey(settingkey::shouldCreateBackupOfDatabaseOnLaunch))
        return std::nullopt;
    const std::string path = storePath();
    const std::string folder = backupFolder(services.paths);
    const Date now = services.clock.now();
    if (!applicationBackupIsDue(path, folder, now, kApplicationBackupIntervalSeconds)) return std::nullopt;
    // The retention rule is taken from the settings together with the store's current file size.
    return LaunchBackupJob{path, folder, now, retentionRuleFromSettings(services.settings, storeFileSize(path))};
}

namespace {
// Keeps a worker's log lines for the thread that owns the real log.
class KeptLines : public Logger {
public:
    // Holds a reference, so the vector must outlive this logger.
    explicit KeptLines(std::vector<std::string>& lines) : lines_(lines) {}
    void log(std::string_view line) override { lines_.emplace_back(line); }

private:
    std::vector<std::string>& lines_;
};
}  // namespace

// The worker's log lines land in logLines for the owning thread to pass on, and cancel is passed
// by address so the backup can check it while running.
LaunchBackup LaunchBackupJob::run(const std::atomic<bool>& cancel, std::vector<std::string>& logLines) const {
    KeptLines log(logLines);
    return createLaunchBackupOnline(storePath, backupFolder, now, rule, log, &cancel);
}

LaunchResult DataLifecycle::loadDataFromLocalStore() {
    AppServices& services = parts_.services;
    const std::string path = storePath();
    // Under the AtLaunch policy the backup is made before the store is opened, and it happens on
    // the launching thread.
    if (mode_ == LaunchMode::Normal && backupPolicy == BackupPolicy::AtLaunch &&
        services.settings.boolForKey(settingkey::shouldCreateBackupOfDatabaseOnLaunch)) {
        LaunchBackup backup = createLaunchBackup(path, backupFolder(services.paths), services.clock.now(),
                                                 retentionRuleFromSettings(services.settings, storeFileSize(path)),
                                                 services.logger);
        // The copy failed its check because the store itself is damaged: go no further.
        if (backup.storeDamage) return damagedStore(*backup.storeDamage);
    }

    // Loading must not register undo actions; every case of the switch below breaks rather than
    // returns, so registration is enabled again further down on every path.
    parts_.undoManager.disableUndoRegistration();
    const bool readOnly = mode_ == LaunchMode::ReadOnly;
    // The callback makes the first business when the store is created new.
    StoreOpenResult opened =
        openLocalStore(path, services.logger, [this] { parts_.companies.createFirstBusiness(); }, readOnly);
    // The launch check shared by the application and the tool: a file cut short
    // reads as a smaller data set without an error.
    if (opened.status == StoreOpenResult::Status::Existing)
        if (auto cut = storeFileIsCut(path)) {
            // An Existing store found cut short is turned into a damaged CouldNotOpen with the cut
            // description as its only error, so it takes the damagedStore path below.
            opened.db->close();
            opened.db.reset();
            opened.status = StoreOpenResult::Status::CouldNotOpen;
            opened.damaged = true;
            opened.errors = {{kStoreDamagedCode, *cut}};
        }
    LaunchResult result;
    switch (opened.status) {
        case StoreOpenResult::Status::CouldNotOpen:
            // A damaged result without errors gets the generic could-not-open message.
            if (opened.damaged && !opened.errors.empty())
                result = damagedStore(opened.errors.front().message);
            else
                result = {LaunchResult::Status::Failed, storetext::couldNotOpenDatabaseStore};
            break;
        case StoreOpenResult::Status::Busy:
            result = {LaunchResult::Status::Failed, formatWithObjects(storetext::storeBusy, {path})};
            break;
        case StoreOpenResult::Status::MultipleSchemaInfo:
            result = {LaunchResult::Status::Failed, storetext::moreThanOneSchemaInfo};
            break;
        case StoreOpenResult::Status::NotAStore:
            result = {LaunchResult::Status::Failed,
                      formatWithObjects(opened.holdsNoTables ? storetext::noStoreYet : storetext::notAStore, {path})};
            break;
        case StoreOpenResult::Status::CreateFailed: {
            // The fatal store error of a first launch, reported rather than aborting.
            std::string text = informativeTextForDBErrorAlertFromArray(opened.errors);
            services.logger.log("informativeText : " + text);
            parts_.companies.setCompanies({});
            parts_.companies.setActiveBusiness(nullptr);
            result = {LaunchResult::Status::Failed, text};
            break;
        }
        case StoreOpenResult::Status::CreatedNew:
            // result is left as constructed; the save further down writes the new store and its
            // first business.
            backupConsidered_ = true;  // a store made just now holds nothing to keep
            break;
        case StoreOpenResult::Status::Existing:
            // Versions by case: 1 has no migration and quits; from 2 below the current version a
            // read-only launch fails and a normal launch migrates; any other version that is not
            // current (0, or newer than current) fails as a wrong schema; the current version
            // loads.
            if (opened.version == 1) {
                services.ui.runAlert(
                    {apptext::cannotUpdateDatabase, apptext::noMigrationForBeta, {apptext::quitVantalo}});
                result = {LaunchResult::Status::QuitRequested, apptext::cannotUpdateDatabase};
            } else if (opened.version >= 2 && opened.version < schema::currentVersion && readOnly) {
                // Upgrading writes: a reading command leaves that to a writer.
                result = {LaunchResult::Status::Failed,
                          formatWithObjects(storetext::needsUpgradeToRead, {path, std::to_string(opened.version)})};
            } else if (opened.version >= 2 && opened.version < schema::currentVersion) {
                // A copy made now or already present under that name both count as a backup, so an
                // existing one does not stop the migration.
                auto backup = [&services, &path](const std::string& name) {
                    StoreCopy copy = copyStoreAsBackup(path, backupFolder(services.paths), name, services.logger);
                    return copy.outcome == StoreCopy::Outcome::Made || copy.outcome == StoreCopy::Outcome::Exists;
                };
                auto migrated = migrateStore(*opened.db, opened.version, services.ui, services.logger,
                                             services.clock.now(), backup);
                // After an upgrade the same preparation as a current store runs, then the failure
                // mark is cleared so that only reads made while loading count in readFailure.
                if (migrated.status == MigrationResult::Status::Upgraded) {
                    ensureUuidIndexes(*opened.db);
                    if (!assignMissingUuids(*opened.db)) {
                        result = {LaunchResult::Status::Failed, apptext::couldNotSaveToDatabase};
                        break;
                    }
                    sidetable::ensureTable(*opened.db);
                    opened.db->clearFirstFailure();
                    loadRecordKinds(*opened.db);
                    if (auto failed = readFailure(*opened.db)) result = *failed;
                } else if (migrated.status == MigrationResult::Status::Failed) {
                    // Its alert has told why; the application quits after it.
                    result = {LaunchResult::Status::QuitRequested, migrationtext::cannotUpdate};
                } else {
                    // Any outcome other than Upgraded or Failed also quits, asking for the
                    // upgrade.
                    result = {LaunchResult::Status::QuitRequested, migrationtext::needToUpgrade};
                }
            } else if (opened.version != schema::currentVersion) {
                result = {LaunchResult::Status::Failed, apptext::wrongSchemaVersion};
            } else {
                // A read-only launch skips these writes; a current store is read as it stands.
                if (!readOnly) {
                    ensureUuidIndexes(*opened.db);
                    sidetable::ensureTable(*opened.db);
                    if (!assignMissingUuids(*opened.db)) {
                        result = {LaunchResult::Status::Failed, apptext::couldNotSaveToDatabase};
                        break;
                    }
                }
                // Any read that fails while loading (a damaged page, an I/O error)
                // stops the launch: a partial data set must never be shown or saved.
                opened.db->clearFirstFailure();
                loadRecordKinds(*opened.db);
                if (auto failed = readFailure(*opened.db)) result = *failed;
            }
            break;
    }
    // The connection is closed on every path that opened it; the loaded records stay in the
    // controllers.
    if (opened.db) opened.db->close();
    parts_.undoManager.enableUndoRegistration();
    // loadRecordKinds reports a loader's own error through loadError_, which turns an otherwise
    // successful result into a failed launch.
    if (result.ok() && loadError_) {
        services.logger.log(*loadError_);
        result = {LaunchResult::Status::Failed, *loadError_};
    }
    if (!result.ok()) return result;

    // Writes the first business of a new store and whatever loading marked changed.
    if (mode_ == LaunchMode::Normal && !saveDataToLocalStore())
        return {LaunchResult::Status::Failed, apptext::couldNotSaveToDatabase};
    parts_.undoManager.removeAllActions();
    // Set only after a complete load and, in normal mode, a successful save; launchBackupJob
    // requires it.
    parts_.finishedLoading = true;
    return result;
}

// The one place that knows the order record kinds load in: categories before
// expenses and line items (they look their category up), companies before word
// pairs, invoices before line items. Kinds join here as they are built.
void DataLifecycle::loadRecordKinds(DXDatabase& db) {
    // One time and one context are shared by every loader, so all records of a launch load against
    // the same moment.
    const Date now = parts_.services.clock.now();
    const RecordContext* context = &parts_.context;
    // Cleared so an error from an earlier load does not fail this one.
    loadError_.reset();
    // Loading reads each page once, in order: a small page cache does as well as
    // the default 2 MB, which would otherwise add to the launch's memory peak.
    // The connection is closed after loading.
    db.executeUpdate("PRAGMA cache_size = -256");
    parts_.expenses.setExpenseCategoryArray(DXExpenseCategory::loadFromDB(db, now, context));
    auto expenses = DXExpense::loadFromDB(db, now, context);
    // Only expenses and line items report their own errors; on one, the kinds after it are not
    // loaded and the caller fails the launch.
    if (expenses.error) {
        loadError_ = expenses.error;
        return;
    }
    parts_.expenses.setExpenseArray(std::move(expenses.records));
    parts_.companies.setCompanies(DXCompany::loadCompaniesFromDB(db, now, context));
    parts_.toDos.setToDos(DXToDoItem::loadToDosFromDB(db, now, context));
    parts_.invoices.setInvoices(DXInvoice::loadFromDB(db, now, context));
    auto lineItems = DXInvoiceLineItem::loadFromDB(db, now, context);
    if (lineItems.error) {
        loadError_ = lineItems.error;
        return;
    }
    parts_.invoices.installLoadedLineItems(std::move(lineItems.records));
    parts_.transactions.setTransactionArray(DXTransaction::loadFromDB(db, now, context));
    parts_.reports.setReportArray(DXReport::loadFromDB(db, now, context));
    // Word pairs are read with an empty argument in that position and the context's random source.
    parts_.companies.installLoadedWordPairs(DXWordPair::mapping().loadFromDB(db, now, {}, context->random));
    installSideFields(db);
    // AppController sets this hook to load reminders and recurring invoices.
    if (loadSideRecords) loadSideRecords(db, now);
    // Clients show their overdue invoices from the start.
    parts_.invoices.updateOverdueInvoicesFlags(parts_.companies.companies());
}

// The side table's rows go to the companies, invoices and line items they belong
// to, as loaded values (the records stay clean). Most stores have none.
void DataLifecycle::installSideFields(DXDatabase& db) {
    // Rows are keyed by record uuid; each matched row is moved into its record and erased, so a
    // uuid feeds only the first record found with it, and rows matching no record are left unused.
    auto rows = sidetable::loadAll(db);
    if (rows.empty()) return;
    auto take = [&rows](auto& record) {
        auto it = rows.find(std::string(record.uuid().view()));
        if (it == rows.end()) return;
        for (auto& [name, value] : it->second) record.loadSideField(name, std::move(value));
        rows.erase(it);
    };
    // Visited in this order: companies, then each invoice followed by its own line items, then the
    // line item blueprints.
    for (const auto& company : parts_.companies.companies()) take(*company);
    for (const auto& invoice : parts_.invoices.invoices()) {
        take(*invoice);
        for (const auto& row : invoice->lineItemArray()) take(*row);
    }
    for (const auto& row : parts_.invoices.lineItemBlueprintArray()) take(*row);
}

// Must run after loading, since the selections are looked up among the loaded companies and
// expense categories.
void DataLifecycle::setupUIFromDefaultValues() {
    Settings& settings = parts_.services.settings;
    parts_.companies.restoreSelections(settings.stringForKey(settingkey::activeBusinessUUID),
                                       settings.stringForKey(settingkey::lastSelectedClient));
    std::string category = settings.stringForKey(settingkey::lastSelectedExpenseCategory);
    parts_.expenses.selectExpenseCategoryWithUUID(category);
    std::string view = settings.stringForKey(settingkey::lastSelectedMainToolbarItemIdentifier);
    // An empty stored view falls back to "To Dos".
    parts_.selectedMainView = view.empty() ? "To Dos" : view;
    parts_.alerts.restore(settings.valueForKey(settingkey::dictionaryOfAlertsToSuppress));
    parts_.toDos.restoreScopesFromSettings();
    // The to-do list follows the company selection just restored, so this comes after
    // restoreSelections.
    parts_.toDos.setSelectedClient(parts_.companies.selectedClient());
}

// The result carries storeDamaged and the newest good backup found, alongside the logged message.
LaunchResult DataLifecycle::damagedStore(const std::string& detail) {
    DamagedStore damaged = describeDamagedStore(storePath(), backupFolder(parts_.services.paths), detail);
    parts_.services.logger.log(damaged.message);
    LaunchResult result{LaunchResult::Status::Failed, damaged.message};
    result.storeDamaged = true;
    result.newestGoodBackup = damaged.newestGoodBackup;
    return result;
}

// Only the first failure recorded on the connection is classified: none means success, damage goes
// to damagedStore, busy names the store, and anything else reports the store as unreadable with
// the failure's message.
std::optional<LaunchResult> DataLifecycle::readFailure(DXDatabase& db) {
    const int code = db.firstFailureCode();
    switch (classifyReadFailure(code)) {
        case ReadFailure::None: return std::nullopt;
        case ReadFailure::Damage: return damagedStore(db.firstFailureMessage());
        case ReadFailure::Busy:
            return LaunchResult{LaunchResult::Status::Failed, formatWithObjects(storetext::storeBusy, {storePath()})};
        case ReadFailure::Other: break;
    }
    return LaunchResult{LaunchResult::Status::Failed,
                        formatWithObjects(storetext::storeUnreadable, {storePath(), db.firstFailureMessage()})};
}

// Works in one transaction: the backup hook may refuse first, then every row without a uuid gets
// one from the services' random source.
bool DataLifecycle::assignMissingUuids(DXDatabase& db) {
    // A read first: a store without such rows (all of them, nearly always) is not written.
    if (countRowsWithoutUuid(db) == 0) return true;
    RandomSource* random = &parts_.services.random;
    Transaction transaction(db);
    // The backup is not forced here, so it runs only when the tool policy makes it due.
    if (!transaction.began() || !backUpBeforeFirstWrite(db, false)) return false;
    assignUuidsToRowsWithout(db, [random] { return newUUID(*random); });
    if (transaction.commit()) return true;
    // A failed commit keeps its errors in lastSaveErrors and shows them in an alert.
    lastSaveErrors = transaction.errors();
    displayAlertWithDatabaseErrors(transaction.errors());
    return false;
}

// With always false, a copy is made only under the BeforeFirstWriteWhenDue policy, once per run,
// with the launch-backup setting on and the tool interval due; for example the AtLaunch policy
// returns true at once with no copy. With always true all of these are bypassed. It returns false
// only when the copy failed its check.
bool DataLifecycle::backUpBeforeFirstWrite(DXDatabase& db, bool always) {
    AppServices& services = parts_.services;
    Settings& settings = services.settings;
    const bool toolBackup = backupPolicy == BackupPolicy::BeforeFirstWriteWhenDue && !backupConsidered_ &&
                            settings.boolForKey(settingkey::shouldCreateBackupOfDatabaseOnLaunch);
    if (!always && !toolBackup) return true;
    // Marked before the due check, so a backup not yet due is not looked at again in this run.
    backupConsidered_ = true;
    const Date now = services.clock.now();
    const std::string folder = backupFolder(services.paths);
    if (!always && !launchBackupIsDue(folder, now, toolBackupIntervalFromSettings(settings))) return true;
    LaunchBackup made = createBackupInsideSave(db, folder, now,
                                               retentionRuleFromSettings(settings, storeFileSize(storePath())),
                                               services.logger);
    // Any problem is kept for the save's error text, even when the call still succeeds.
    backupProblem = made.problem;
    if (!made.copyFailedCheck) return true;
    backupFailedItsCheck = true;
    return false;
}

// ---- save and quit ----------------------------------------------------------

bool DataLifecycle::saveDataToLocalStore() {
    // A read-only launch never writes, and the caller sees the save as not done.
    if (mode_ == LaunchMode::ReadOnly) return false;
    AppServices& services = parts_.services;
    DXDatabase db(storePath(), services.logger);
    if (!db.open()) {
        services.ui.runAlert({apptext::couldNotSaveToDatabase, storetext::couldNotOpenDatabaseStore,
                              {apptext::ok}, false, Alert::Style::Critical});
        return false;
    }
    // The same few statements run for every record: keep them prepared.
    db.setShouldCacheStatements(true);
    const Date now = services.clock.now();
    SaveJournal journal;
    // The flag is read once, so the hook and the steps below agree on whether this save replaces
    // the store.
    const bool replacing = emptyRecordTablesAtNextSave;
    // Only a save that writes backs up, from inside its transaction before the first
    // write: a refused command or one that changes nothing never makes a copy. A save
    // that replaces the whole store always does.
    journal.beforeFirstWrite = [this, &db, replacing] {
        // A failed check is added to the transaction's errors with kStoreDamagedCode and the kept
        // backup problem text, an empty string when there is none.
        if (!backUpBeforeFirstWrite(db, replacing))
            db.addTransactionError(
                {kStoreDamagedCode, formatWithObjects(backuptext::copyFailedCheck, {backupProblem.value_or(std::string())})});
    };
    Transaction transaction(db);
    if (!transaction.began()) {
        lastSaveErrors = transaction.errors();
        displayAlertWithDatabaseErrors(transaction.errors());
        return false;
    }
    if (replacing) {
        // The old rows go in the same transaction that writes the new set: a crash or
        // a full disk leaves the store as it was, never empty.
        std::exchange(journal.beforeFirstWrite, nullptr)();
        for (const TableSpec* table : schema::recordTables())
            db.executeUpdate("delete from " + std::string(table->name));
        sidetable::clear(db);
        if (clearSideRecords) clearSideRecords(db);
    }
    // Each list knows the records needing a save, so the save never visits the others.
    for (SaveableRecords* list : savedLists) list->saveChanges(db, now, journal);
    // Records whose creation was undone after a save wrote them: written deleted
    // (unless every row went just now).
    if (!replacing) parts_.removedRecords.save(db, now, journal);

    // After a failed commit, lastSaveErrors keeps the errors and emptyRecordTablesAtNextSave stays
    // set, so a replacing save is attempted whole again next time.
    if (!transaction.commit()) {
        journal.revert();
        lastSaveErrors = transaction.errors();
        displayAlertWithDatabaseErrors(transaction.errors());
        return false;
    }
    // Removed records are forgotten only once a replacing save has committed.
    if (replacing) parts_.removedRecords.clear();
    emptyRecordTablesAtNextSave = false;
    lastSaveErrors.clear();
    return true;
}

// Each error becomes "code: message" on its own line after the introduction; errors {1,"a"} and
// {2,"b"} give the introduction, then "1: a", a newline and "2: b". An empty list gives the
// introduction alone.
std::string DataLifecycle::informativeTextForDBErrorAlertFromArray(const std::vector<DatabaseError>& errors) {
    std::string text = apptext::dbErrorIntroduction;
    bool first = true;
    for (const auto& e : errors) {
        if (!first) text += "\n";
        first = false;
        text += std::to_string(e.code) + ": " + e.message;
    }
    return text;
}

// The alert offers OK and Report as Bug; which button was chosen is not used here.
void DataLifecycle::displayAlertWithDatabaseErrors(const std::vector<DatabaseError>& errors) {
    parts_.services.ui.runAlert({apptext::couldNotSaveToDatabase, informativeTextForDBErrorAlertFromArray(errors),
                                 {apptext::ok, apptext::reportAsBug}, false, Alert::Style::Critical});
}

// The settings are written before the timer question, so a quit the user cancels has still stored
// them.
bool DataLifecycle::applicationShouldTerminate() {
    AppServices& services = parts_.services;
    Settings& settings = services.settings;
    auto client = parts_.companies.selectedClient();
    // No selection is stored as an empty string.
    settings.setValueForKey(settingkey::lastSelectedClient, Value(client ? client->uuid() : std::string()));
    auto category = parts_.expenses.selectedExpenseCategory();
    settings.setValueForKey(settingkey::lastSelectedExpenseCategory,
                            Value(category ? category->uuid() : std::string()));
    settings.setValueForKey(settingkey::lastSelectedMainToolbarItemIdentifier, Value(parts_.selectedMainView));
    settings.setValueForKey(settingkey::dictionaryOfAlertsToSuppress, parts_.alerts.settingValue());
    parts_.toDos.storeViewState();
    settings.synchronize();

    if (anyTimerIsRunning && anyTimerIsRunning()) {
        AlertResponse answer = services.ui.runAlert(
            {apptext::activeTimerQuestion, apptext::activeTimerInformative, {apptext::quitVantalo, apptext::cancel}});
        // Button 0 is Quit; any other answer cancels without stopping timers or saving.
        if (answer.buttonIndex != 0) return false;
        if (stopAllTimers) stopAllTimers();
    }
    // A read-only run quits without writing; otherwise the quit goes ahead only if the save
    // succeeds.
    if (mode_ == LaunchMode::ReadOnly) return true;
    return saveDataToLocalStore();
}

}  // namespace vantalo
