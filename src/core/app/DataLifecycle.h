#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/Date.h"
#include "formats/Value.h"
#include "store/Backups.h"
#include "store/DXDatabase.h"

namespace vantalo {

class AlertSuppressions;
class CompanyController;
class ExpenseViewController;
class FileLock;
class InvoiceViewController;
class RemovedRecords;
class ReportViewController;
class SaveJournal;
class SaveableRecords;
class ToDoViewController;
class TransactionViewController;
class UndoManager;
struct AppServices;
struct RecordContext;

// How a launch ended.
struct LaunchResult {
    enum class Status {
        Ready,          // loaded; the application runs
        Refused,        // another program holds the data folder
        Failed,         // the store could not be opened, created or read
        QuitRequested,  // the user chose to quit (an upgrade question, a beta store)
    };
    LaunchResult() = default;
    LaunchResult(Status s, std::string m) : status(s), message(std::move(m)) {}

    Status status = Status::Ready;
    std::string message;  // for Refused and Failed: the reason, to show or print
    // Failed because the store cannot be read: nothing was written, and the newest
    // backup passing a full check, if any, is what a restore would bring back.
    bool storeDamaged = false;
    std::optional<std::string> newestGoodBackup;
    bool ok() const { return status == Status::Ready; }
};

// When the lifecycle backs the store up.
enum class BackupPolicy {
    AtLaunch,                 // every launch that writes, before loading
    // The application: not in the launch at all; once the window shows, a worker
    // runs launchBackupJob() when the newest backup is a day old and the store
    // was written since.
    AfterLaunchInBackground,
    BeforeFirstWriteWhenDue,  // the command-line tool: before its first write, when the newest backup is old enough
};

// The application's launch backup, handed to a worker thread: it touches only
// files (the store through its own SQLite connection, read only, and the backup
// folder), so the application goes on meanwhile; its log lines are kept for the
// main thread.
struct LaunchBackupJob {
    std::string storePath;
    std::string backupFolder;
    Date now;
    RetentionRule rule;
    LaunchBackup run(const std::atomic<bool>& cancel, std::vector<std::string>& logLines) const;
};

enum class LaunchMode {
    Normal,    // backup, writer lock, save after loading
    ReadOnly,  // the store as last saved: no backup, no lock, never saves
};

// The life of the data set: the launch (folders, writer lock, backup, open,
// migrate, load), the save and autosave, and the quit.
class DataLifecycle {
public:
    // The pieces of the application the lifecycle loads into, saves and restores.
    struct Parts {
        AppServices& services;
        UndoManager& undoManager;
        bool& finishedLoading;  // the application's flag, set once loaded
        RecordContext& context;
        RemovedRecords& removedRecords;
        AlertSuppressions& alerts;
        CompanyController& companies;
        InvoiceViewController& invoices;
        TransactionViewController& transactions;
        ExpenseViewController& expenses;
        ToDoViewController& toDos;
        ReportViewController& reports;
        std::string& selectedMainView;
    };
    explicit DataLifecycle(Parts parts);
    ~DataLifecycle();
    DataLifecycle(const DataLifecycle&) = delete;
    DataLifecycle& operator=(const DataLifecycle&) = delete;

    static ValueDictionary defaultSettings();

    // The launch sequence: defaults, folders, (lock, backup), open, load, save,
    // clear undo, finished flag, restore selections, address-book refresh.
    LaunchResult launch(LaunchMode mode = LaunchMode::Normal);
    BackupPolicy backupPolicy = BackupPolicy::AtLaunch;
    LaunchResult loadDataFromLocalStore();
    // The launch backup due after a launch under AfterLaunchInBackground; none when
    // it is not (backups turned off, a reading launch, a fresh backup, an unchanged
    // store).
    std::optional<LaunchBackupJob> launchBackupJob() const;
    void setupUIFromDefaultValues();
    bool applicationIsFinishedLoadingFromSave() const { return parts_.finishedLoading; }
    bool isReadOnly() const { return mode_ == LaunchMode::ReadOnly; }

    // Why the backup this run's save made before its first write is not usable
    // (the command-line tool tells the user; the data is saved all the same);
    // none when it was made or not due.
    std::optional<std::string> backupProblem;
    // The copy made before a save's first write failed its check: that save wrote
    // nothing, since the store itself is likely damaged.
    bool backupFailedItsCheck = false;
    // The next save empties every record table first, inside its own transaction and
    // after a backup of the store as it was: the data set in memory then replaces the
    // store's whole (the generator). A failed save keeps the request for the next one.
    bool emptyRecordTablesAtNextSave = false;
    // Why the last save failed, as the alert listed it.
    std::vector<DatabaseError> lastSaveErrors;
    // Record kinds kept in tables of their own beside the nine (payment reminders,
    // recurring schedules): loaded after the record kinds (a store without such a
    // table reads as before), and emptied when the whole data set is replaced.
    std::function<void(DXDatabase& db, Date now)> loadSideRecords;
    std::function<void(DXDatabase& db)> clearSideRecords;
    // Every list the save writes, in the order the store receives them.
    std::vector<SaveableRecords*> savedLists;
    bool save() { return saveDataToLocalStore(); }
    bool autosaveTimerFire() { return save(); }
    bool saveDataToLocalStore();
    // The quit request; false keeps the application running.
    bool applicationShouldTerminate();
    // Asked at quit: whether a to-do timer runs, and stopping them all.
    std::function<bool()> anyTimerIsRunning;
    std::function<void()> stopAllTimers;
    // Run once the records are loaded, for the templates' word pairs and reports.
    std::function<void()> reloadTemplates;

    static std::string informativeTextForDBErrorAlertFromArray(const std::vector<DatabaseError>& errors);
    void displayAlertWithDatabaseErrors(const std::vector<DatabaseError>& errors);
    std::string storePath() const;

    // Lets other programs write to the store (done at destruction too; a process
    // that leaves its records to the system at exit lets go of it first).
    void releaseWriterLock();

private:
    bool acquireWriterLock(std::string& message);
    // Files and folders that killed runs left (a restore's copy, half-written files,
    // print folders, a bundle being installed): those of processes that are gone.
    void removeLeftoversOfKilledRuns();
    // Loads every kind in order; a kind whose rows cannot be read leaves loadError_
    // set, which stops the launch whichever path loaded.
    void loadRecordKinds(DXDatabase& db);
    void installSideFields(DXDatabase& db);
    // What stops a launch whose store cannot be read: the message naming the file
    // and the newest good backup.
    LaunchResult damagedStore(const std::string& detail);
    // The first failed read of a load, as the launch's failure.
    std::optional<LaunchResult> readFailure(DXDatabase& db);
    // The backup a save makes before its first write (when due, or `always`), on the
    // save's own connection. False when the store must not be written: the copy
    // failed its check.
    bool backUpBeforeFirstWrite(DXDatabase& db, bool always);
    // Gives rows stored without a uuid one of their own, so that later saves find
    // them (a writing launch only; before loading).
    bool assignMissingUuids(DXDatabase& db);

    Parts parts_;
    LaunchMode mode_ = LaunchMode::Normal;
    std::optional<std::string> loadError_;
    std::unique_ptr<FileLock> writerLock_;
    bool backupConsidered_ = false;  // the command-line tool's one backup decision per run
};

}  // namespace vantalo
