/*
 * Locates the store and its side folders, opens or creates the SQLite store, and names and makes
 * backups. openLocalStore decides by how many schema_info tables the file holds: with none, an
 * empty file gets the whole schema in one transaction; with one, the version is read; with more,
 * the file is refused. Creation goes in a fixed order: schema_info with version 0, companies, the
 * createFirstBusiness callback, the remaining tables with the current version, UUID indexes and
 * the side table. A connection reaches the caller only as CreatedNew or Existing; every other
 * outcome closes it or drops it.
 */
#include "store/LocalStore.h"

#include <sqlite3.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "platform/Logger.h"
#include "platform/Paths.h"
#include "store/Backups.h"
#include "store/Schema.h"
#include "store/SideFields.h"
#include "store/SqlResultSet.h"
#include "store/Transaction.h"

namespace vantalo {

namespace fs = std::filesystem;

std::string storePath(const Paths& paths) { return paths.applicationSupportFolder() + "/" + kStoreFileName; }
std::string backupFolder(const Paths& paths) { return paths.applicationSupportFolder() + "/Backup"; }
std::string invoiceTemplatesFolder(const Paths& paths) { return paths.applicationSupportFolder() + "/InvoiceTemplates"; }
std::string reportTemplatesFolder(const Paths& paths) { return paths.applicationSupportFolder() + "/ReportTemplates"; }

// Companies is skipped because the create path builds it before createFirstBusiness runs. The
// version update changes the existing schema_info row, so that row must already be there.
void createRemainingCurrentSchema(DXDatabase& db) {
    for (const TableSpec* table : schema::recordTables()) {
        if (table == &schema::companies) continue;
        db.executeUpdate(table->createStatement());
    }
    db.executeUpdate("update schema_info set version = ?", {Value(schema::currentVersion)});
}

// Runs each record table's UUID index statement, one per table.
void ensureUuidIndexes(DXDatabase& db) {
    for (const TableSpec* table : schema::recordTables()) db.executeUpdate(table->uuidIndexStatement());
}

// Sums, over all record tables, the rows whose uuid is still null; zero means every row has one.
int64_t countRowsWithoutUuid(DXDatabase& db) {
    int64_t count = 0;
    for (const TableSpec* table : schema::recordTables())
        count += db.longForQuery("select count(*) from " + std::string(table->name) + " where uuid is null");
    return count;
}

// Rowids are collected before any update, so the result set is not read while its rows change.
// newUUID is called once per row, giving each row its own value.
void assignUuidsToRowsWithout(DXDatabase& db, const std::function<std::string()>& newUUID) {
    for (const TableSpec* table : schema::recordTables()) {
        std::vector<int64_t> rows;
        if (auto rs = db.executeQuery("select rowid from " + std::string(table->name) + " where uuid is null"))
            while (rs->next()) rows.push_back(rs->longLongIntForColumnIndex(0));
        for (int64_t row : rows)
            db.executeUpdate("update " + std::string(table->name) + " set uuid = ? where rowid = ?",
                             {Value(newUUID()), Value(row)});
    }
}

StoreOpenResult openLocalStore(const std::string& storePath, Logger& logger,
                               const std::function<void()>& createFirstBusiness, bool readOnly) {
    StoreOpenResult result;
    auto db = std::make_unique<DXDatabase>(storePath, logger);
    if (!db->open()) {
        result.status = StoreOpenResult::Status::CouldNotOpen;
        return result;
    }
    // The connection stays read-write so that SQLite can still roll back a crashed
    // writer's journal before reading; every change of the store itself is refused.
    if (readOnly) db->executeUpdate("PRAGMA query_only = 1");

    // count stays -1 if the query yields no row, and that case falls through to
    // MultipleSchemaInfo.
    int count = -1;
    auto rs = db->executeQuery("select count(*) as count from sqlite_master where name='schema_info'");
    // The read failure is mapped to Busy, to CouldNotOpen marked damaged, or to plain
    // CouldNotOpen, and SQLite's code and message go into errors.
    if (!rs) {
        // Not a store SQLite can read (a damaged or foreign file): refuse, touch nothing.
        int code = db->lastErrorCode();
        switch (classifyReadFailure(code)) {
            case ReadFailure::Busy: result.status = StoreOpenResult::Status::Busy; break;
            case ReadFailure::Damage:
                result.status = StoreOpenResult::Status::CouldNotOpen;
                result.damaged = true;
                break;
            default: result.status = StoreOpenResult::Status::CouldNotOpen; break;
        }
        result.errors = {{code, db->lastErrorMessage()}};
        db->close();
        return result;
    }
    while (rs->next()) count = rs->intForColumn("count");
    rs.reset();

    // Another program's SQLite file: never give it our tables.
    const bool holdsTables = count == 0 && db->intForQuery("select count(*) from sqlite_master") > 0;
    if (count == 0 && (readOnly || holdsTables)) {
        result.status = StoreOpenResult::Status::NotAStore;
        result.holdsNoTables = !holdsTables;
        db->close();
        return result;
    }
    if (count == 0) {
        Transaction transaction(*db);
        // On a failed begin or commit the function returns CreateFailed with the transaction's
        // errors and does not hand out the connection.
        if (!transaction.began()) {
            result.errors = transaction.errors();
            result.status = StoreOpenResult::Status::CreateFailed;
            return result;
        }
        db->executeUpdate(schema::schemaInfoCreateStatement);
        db->executeUpdate("insert into schema_info (version) values (?)", {Value(0)});
        db->executeUpdate(schema::companies.createStatement());
        // The callback runs once companies exists but before the other tables are created.
        if (createFirstBusiness) createFirstBusiness();
        createRemainingCurrentSchema(*db);
        ensureUuidIndexes(*db);
        sidetable::ensureTable(*db);
        if (!transaction.commit()) {
            result.errors = transaction.errors();
            result.status = StoreOpenResult::Status::CreateFailed;
            return result;
        }
        result.status = StoreOpenResult::Status::CreatedNew;
        result.version = schema::currentVersion;
        result.db = std::move(db);
        return result;
    }
    if (count == 1) {
        result.status = StoreOpenResult::Status::Existing;
        // Clearing the first recorded failure before the version read lets a damage error from
        // that read alone turn the open into CouldNotOpen.
        db->clearFirstFailure();
        result.version = db->intForQuery("select version from schema_info");
        if (int code = db->firstFailureCode(); classifyReadFailure(code) == ReadFailure::Damage) {
            result.status = StoreOpenResult::Status::CouldNotOpen;
            result.damaged = true;
            result.errors = {{code, db->firstFailureMessage()}};
            db->close();
            return result;
        }
        result.db = std::move(db);
        return result;
    }
    result.status = StoreOpenResult::Status::MultipleSchemaInfo;
    db->close();
    return result;
}

// The name is month-day-year hour-minute-second and the UTC offset in local time, joined by
// hyphens rather than colons, between "Vantalo_" and ".sqlite".
std::string generatedBackupName(Date now) {
    std::time_t t = static_cast<std::time_t>(now.secondsSince1970);
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%m-%d-%Y %H-%M-%S %z", &local);
    return std::string("Vantalo_") + buffer + ".sqlite";
}

// True only when the copy reports Made; any other outcome, including a skipped copy, gives false.
bool createBackupOfLocalStoreWithName(const std::string& storePath, const std::string& backupFolder,
                                      const std::string& name, Logger& logger) {
    return copyStoreAsBackup(storePath, backupFolder, name, logger).outcome == StoreCopy::Outcome::Made;
}

}  // namespace vantalo
