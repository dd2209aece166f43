#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/Date.h"
#include "formats/Value.h"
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
    Status status = Status::Ready;
    std::string message;  // for Refused and Failed: the reason, to show or print
    bool ok() const { return status == Status::Ready; }
};

enum class LaunchMode {
    Normal,    // backup, writer lock, save after loading
    ReadOnly,  // the store as last saved: no backup, no lock, never saves
};

// Writes the records of one list that changed since the last save.
using ListSaver = std::function<void(DXDatabase& db, Date now, SaveJournal& journal)>;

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
    LaunchResult loadDataFromLocalStore();
    void setupUIFromDefaultValues();
    bool applicationIsFinishedLoadingFromSave() const { return parts_.finishedLoading; }
    bool isReadOnly() const { return mode_ == LaunchMode::ReadOnly; }

    // Every list the save writes, in the order the store receives them.
    std::vector<ListSaver> savedLists;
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

private:
    bool acquireWriterLock(std::string& message);
    void releaseWriterLock();
    // Loads every kind in order; a kind whose rows cannot be read leaves loadError_
    // set, which stops the launch whichever path loaded.
    void loadRecordKinds(DXDatabase& db);

    Parts parts_;
    LaunchMode mode_ = LaunchMode::Normal;
    std::optional<std::string> loadError_;
    std::unique_ptr<FileLock> writerLock_;
};

}  // namespace vantalo
