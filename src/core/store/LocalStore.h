#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/Date.h"
#include "store/DXDatabase.h"

namespace vantalo {

class Logger;

namespace storetext {
inline constexpr const char* couldNotOpenDatabaseStore = "Could not open database store.";
inline constexpr const char* moreThanOneSchemaInfo = "Found more than one schema_info table in the DB.";
inline constexpr const char* storeBusy =
    "Another program is using the store %@ and did not let go within a few seconds. Close it (or wait for it to "
    "finish) and try again.";
inline constexpr const char* storeUnreadable = "The store %@ could not be read (%@). Nothing was written.";
inline constexpr const char* notAStore = "%@ is an SQLite file but not a Vantalo store. Nothing was read or written.";
inline constexpr const char* noStoreYet =
    "%@ holds no Vantalo store yet; a command that changes data (or the application) makes one.";
inline constexpr const char* needsUpgradeToRead =
    "The store %@ was written by an earlier release (schema %@); a command that changes data (or the application) "
    "upgrades it first. Nothing was changed.";
}  // namespace storetext

inline constexpr const char* kStoreFileName = "Vantalo.sqlite";
// The lock file in the data folder that the one writing program holds.
inline constexpr const char* kWriterLockFileName = "Vantalo.lock";

class Paths;

// The store and the folders beside it.
std::string storePath(const Paths& paths);
std::string backupFolder(const Paths& paths);
std::string invoiceTemplatesFolder(const Paths& paths);
std::string reportTemplatesFolder(const Paths& paths);

// What opening the store found.
struct StoreOpenResult {
    enum class Status {
        CreatedNew,          // a new store at the current schema; nothing to load
        Existing,            // an existing store; `version` says which schema
        CouldNotOpen,        // "Could not open database store."
        Busy,                // another program holds a lock on the store beyond the bounded wait
        MultipleSchemaInfo,  // "Found more than one schema_info table in the DB."
        CreateFailed,        // the new store's transaction failed; `errors` says why
        NotAStore,           // an SQLite file holding other tables, or (reading only) none at all
    };
    Status status = Status::CouldNotOpen;
    int version = -1;
    // With CouldNotOpen: the file is there but cannot be read as a store (damage,
    // not a database, an I/O error); `errors` says why.
    bool damaged = false;
    bool holdsNoTables = false;  // with NotAStore: an SQLite file with nothing in it yet
    std::vector<DatabaseError> errors;
    std::unique_ptr<DXDatabase> db;  // open on success; the caller closes it
};

// Opens (or creates) the store at `storePath`. For a new store the schema is
// created in one transaction; `createFirstBusiness` runs inside it, right after
// the companies table exists, to make the first business in memory.
// `readOnly`: the connection refuses every change (a reading command), so a file
// without a store is reported, never given one.
StoreOpenResult openLocalStore(const std::string& storePath, Logger& logger,
                               const std::function<void()>& createFirstBusiness = {}, bool readOnly = false);

// Rows whose uuid is NULL, over all record tables (each is given a fresh uuid at
// load, which a later update would never find).
int64_t countRowsWithoutUuid(DXDatabase& db);
// Writes a fresh uuid into each such row, inside the caller's transaction.
void assignUuidsToRowsWithout(DXDatabase& db, const std::function<std::string()>& newUUID);

// Creates the current schema's tables after `companies` (the first business is
// made in between by the caller) and sets the version.
void createRemainingCurrentSchema(DXDatabase& db);

// Adds the uuid index of every record table (idempotent).
void ensureUuidIndexes(DXDatabase& db);

// "Vantalo_" + local time as "%m-%d-%Y %H-%M-%S %z" + ".sqlite".
std::string generatedBackupName(Date now);

// Copies the store into `backupFolder` under `name` as last committed (see
// copyStoreAsBackup). No store, no copy; an existing file of that name is left as
// it is and nothing is copied. True when a checked copy was made.
bool createBackupOfLocalStoreWithName(const std::string& storePath, const std::string& backupFolder,
                                      const std::string& name, Logger& logger);

}  // namespace vantalo
