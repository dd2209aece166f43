#include "store/LocalStore.h"

#include <fcntl.h>

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>

#include "platform/Logger.h"
#include "platform/Paths.h"
#include "store/Backups.h"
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

bool copyFileDurably(const std::string& from, const std::string& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    while (true) {
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0) break;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
            ok = false;
            break;
        }
        // A file system without in-kernel copies: plain reads and writes.
        char buffer[1 << 16];
        while (ok) {
            ssize_t r = ::read(in, buffer, sizeof buffer);
            if (r == 0) break;
            if (r < 0) {
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            for (ssize_t done = 0; done < r;) {
                ssize_t w = ::write(out, buffer + done, size_t(r - done));
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) {
                    ok = false;
                    break;
                }
                done += w;
            }
        }
        break;
    }
    if (ok && ::fsync(out) != 0) ok = false;
    if (::close(out) != 0) ok = false;
    ::close(in);
    return ok;
}

void syncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool createBackupOfLocalStoreWithName(const std::string& storePath, const std::string& backupFolder,
                                      const std::string& name, Logger& logger) {
    std::error_code ec;
    fs::create_directories(backupFolder, ec);
    if (!fs::exists(storePath, ec)) return false;
    fs::path target = fs::path(backupFolder) / name;
    if (fs::exists(target, ec)) return false;

    // The store is opened read-write so SQLite rolls back a hot journal left by a
    // crash, and a read transaction (a shared lock) keeps every writer out while
    // the file's bytes are copied: the copy is the store as last committed, at the
    // cost of a plain copy. It goes into a private temporary file, is checked, and
    // is then linked into place: link() never replaces an existing file.
    std::string temp = (fs::path(backupFolder) / (".backup-" + std::to_string(getpid()) + ".tmp")).string();
    fs::remove(temp, ec);
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(storePath.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> source(raw, &sqlite3_close_v2);
    bool ok = false;
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(source.get(), kStoreBusyWaitMilliseconds);
        rc = sqlite3_exec(source.get(), "begin; select count(*) from sqlite_master;", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) ok = copyFileDurably(storePath, temp);
        sqlite3_exec(source.get(), "rollback;", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) logger.log(std::string("Backup of the store failed: ") + sqlite3_errmsg(source.get()));
    } else {
        logger.log("Backup of the store failed: could not open " + storePath);
    }
    source.reset();
    if (ok) {
        // A copy that does not pass the check does not count as a backup.
        std::string check = checkStoreFile(temp, true);
        if (check != "ok") {
            logger.log("Backup of the store failed its check: " + check);
            ok = false;
        }
    }
    if (ok) ok = ::link(temp.c_str(), target.c_str()) == 0;
    fs::remove(temp, ec);
    if (ok) syncFolder(backupFolder);
    return ok;
}

}  // namespace vantalo
