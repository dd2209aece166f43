#include "store/LocalStore.h"

#include <sqlite3.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "platform/Logger.h"
#include "platform/Paths.h"
#include "store/Schema.h"
#include "store/SqlResultSet.h"
#include "store/Transaction.h"

namespace vantalo {

namespace fs = std::filesystem;

std::string storePath(const Paths& paths) { return paths.applicationSupportFolder() + "/" + kStoreFileName; }
std::string backupFolder(const Paths& paths) { return paths.applicationSupportFolder() + "/Backup"; }
std::string invoiceTemplatesFolder(const Paths& paths) { return paths.applicationSupportFolder() + "/InvoiceTemplates"; }
std::string reportTemplatesFolder(const Paths& paths) { return paths.applicationSupportFolder() + "/ReportTemplates"; }

void createRemainingCurrentSchema(DXDatabase& db) {
    for (const TableSpec* table : schema::recordTables()) {
        if (table == &schema::companies) continue;
        db.executeUpdate(table->createStatement());
    }
    db.executeUpdate("update schema_info set version = ?", {Value(schema::currentVersion)});
}

void ensureUuidIndexes(DXDatabase& db) {
    for (const TableSpec* table : schema::recordTables()) db.executeUpdate(table->uuidIndexStatement());
}

StoreOpenResult openLocalStore(const std::string& storePath, Logger& logger,
                               const std::function<void()>& createFirstBusiness) {
    StoreOpenResult result;
    auto db = std::make_unique<DXDatabase>(storePath, logger);
    if (!db->open()) {
        result.status = StoreOpenResult::Status::CouldNotOpen;
        return result;
    }

    int count = -1;
    auto rs = db->executeQuery("select count(*) as count from sqlite_master where name='schema_info'");
    if (!rs) {
        // Not a store SQLite can read (a damaged or foreign file): refuse, touch nothing.
        int code = db->lastErrorCode();
        result.status = (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED
                            ? StoreOpenResult::Status::Busy
                            : StoreOpenResult::Status::CouldNotOpen;
        result.errors = {{code, db->lastErrorMessage()}};
        db->close();
        return result;
    }
    while (rs->next()) count = rs->intForColumn("count");

    if (count == 0) {
        Transaction transaction(*db);
        if (!transaction.began()) {
            result.errors = transaction.errors();
            result.status = StoreOpenResult::Status::CreateFailed;
            return result;
        }
        db->executeUpdate(schema::schemaInfoCreateStatement);
        db->executeUpdate("insert into schema_info (version) values (?)", {Value(0)});
        db->executeUpdate(schema::companies.createStatement());
        if (createFirstBusiness) createFirstBusiness();
        createRemainingCurrentSchema(*db);
        ensureUuidIndexes(*db);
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
        result.version = db->intForQuery("select version from schema_info");
        result.db = std::move(db);
        return result;
    }
    result.status = StoreOpenResult::Status::MultipleSchemaInfo;
    db->close();
    return result;
}

std::string generatedBackupName(Date now) {
    std::time_t t = static_cast<std::time_t>(now.secondsSince1970);
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%m-%d-%Y %H-%M-%S %z", &local);
    return std::string("Vantalo_") + buffer + ".sqlite";
}

bool createBackupOfLocalStoreWithName(const std::string& storePath, const std::string& backupFolder,
                                      const std::string& name, Logger& logger) {
    std::error_code ec;
    fs::create_directories(backupFolder, ec);
    if (!fs::exists(storePath, ec)) return false;
    fs::path target = fs::path(backupFolder) / name;
    if (fs::exists(target, ec)) return false;

    // Read-write, so SQLite rolls back a hot journal left by a crash before copying.
    // Copy into a private temporary file, then link it into place: link() never
    // replaces an existing file, so a backup is never overwritten.
    std::string temp = (fs::path(backupFolder) / (".backup-" + std::to_string(getpid()) + ".tmp")).string();
    fs::remove(temp, ec);

    sqlite3* source = nullptr;
    sqlite3* destination = nullptr;
    bool ok = false;
    if (sqlite3_open_v2(storePath.c_str(), &source, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_open_v2(temp.c_str(), &destination, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
            SQLITE_OK) {
        sqlite3_busy_timeout(source, kStoreBusyWaitMilliseconds);
        if (sqlite3_backup* backup = sqlite3_backup_init(destination, "main", source, "main")) {
            int rc = sqlite3_backup_step(backup, -1);
            sqlite3_backup_finish(backup);
            ok = rc == SQLITE_DONE;
        }
        if (!ok) logger.log(std::string("Backup of the store failed: ") + sqlite3_errmsg(destination));
    } else {
        logger.log("Backup of the store failed: could not open " + storePath);
    }
    sqlite3_close(source);
    sqlite3_close(destination);
    if (ok) ok = ::link(temp.c_str(), target.c_str()) == 0;
    fs::remove(temp, ec);
    return ok;
}

}  // namespace vantalo
