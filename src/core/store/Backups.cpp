#include "store/Backups.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "formats/strings.h"
#include "platform/Logger.h"
#include "platform/Settings.h"
#include "store/DXDatabase.h"
#include "store/LocalStore.h"
#include "store/SqlDatabase.h"
#include "store/SqlResultSet.h"

namespace vantalo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLaunchPrefix = "Vantalo_";
constexpr std::string_view kSuffix = ".sqlite";

// "Vantalo_12-13-2026 03-04-05 +0100.sqlite" -> its time; nullopt for other names.
std::optional<Date> launchBackupTime(const std::string& name) {
    if (name.rfind(kLaunchPrefix, 0) != 0 || name.size() < kLaunchPrefix.size() + kSuffix.size() ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return std::nullopt;
    std::string stamp = name.substr(kLaunchPrefix.size(), name.size() - kLaunchPrefix.size() - kSuffix.size());
    std::tm t{};
    char sign = 0;
    int zone = 0, consumed = 0;
    if (std::sscanf(stamp.c_str(), "%2d-%2d-%4d %2d-%2d-%2d %c%4d%n", &t.tm_mon, &t.tm_mday, &t.tm_year, &t.tm_hour,
                    &t.tm_min, &t.tm_sec, &sign, &zone, &consumed) != 8 ||
        size_t(consumed) != stamp.size() || (sign != '+' && sign != '-'))
        return std::nullopt;
    t.tm_mon -= 1;
    t.tm_year -= 1900;
    std::time_t utc = timegm(&t);
    int offset = (zone / 100) * 3600 + (zone % 100) * 60;
    return Date{double(utc - (sign == '+' ? offset : -offset))};
}

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, CloseDatabase>;

bool processIsGone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

// The local calendar day of an instant, counted in days (consecutive across years).
long localDay(Date date) {
    std::time_t t = static_cast<std::time_t>(date.secondsSince1970);
    std::tm local{};
    localtime_r(&t, &local);
    std::tm midnight{};
    midnight.tm_year = local.tm_year;
    midnight.tm_mon = local.tm_mon;
    midnight.tm_mday = local.tm_mday;
    return long(timegm(&midnight) / 86400);
}

bool hasSuffix(const std::string& name, std::string_view suffix) {
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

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
        // A file system without in-kernel copies: plain reads and writes, on from
        // where the kernel's copy stopped.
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

ReadFailure classifyReadFailure(int sqliteCode) {
    switch (sqliteCode & 0xff) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE: return ReadFailure::None;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return ReadFailure::Busy;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_IOERR:
        case SQLITE_FORMAT:
        case SQLITE_EMPTY:
        case SQLITE_RANGE: return ReadFailure::Damage;
        default: return ReadFailure::Other;
    }
}

namespace {

// Copies the store file's bytes into a new file through the connection's own file
// handle. Opening and closing another descriptor of the store would drop every
// POSIX lock this process holds on it, the connection's included.
bool copyThroughConnection(sqlite3* source, const std::string& temp, std::string& detail) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(source, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods) {
        detail = "the store's file is not open";
        return false;
    }
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK) {
        detail = "the store's size cannot be read";
        return false;
    }
    int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        detail = std::strerror(errno);
        return false;
    }
    constexpr sqlite3_int64 kChunk = 1 << 20;
    std::vector<char> buffer(static_cast<size_t>(kChunk));
    bool ok = true;
    for (sqlite3_int64 offset = 0; ok && offset < size; offset += kChunk) {
        const int n = int(std::min(kChunk, size - offset));
        if (file->pMethods->xRead(file, buffer.data(), n, offset) != SQLITE_OK) {
            detail = "the store could not be read";
            ok = false;
            break;
        }
        for (int done = 0; ok && done < n;) {
            ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                detail = std::strerror(errno);
                ok = false;
            } else {
                done += int(w);
            }
        }
    }
    if (ok && ::fsync(out) != 0) {
        detail = std::strerror(errno);
        ok = false;
    }
    if (::close(out) != 0) ok = false;
    return ok;
}

// Copies the store as its connection `source` sees it into `temp`. The caller
// holds a lock on the store that keeps writers out (a read transaction, or the
// save's exclusive transaction before its first write), so in a rollback-journal
// store the file's bytes are the store as committed and a plain copy is enough.
// A write-ahead log holds committed pages outside the file: SQLite copies those.
bool copyLockedStore(sqlite3* source, const std::string& temp, std::string& detail) {
    std::string mode;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(source, "pragma journal_mode", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        if (const unsigned char* text = sqlite3_column_text(statement, 0)) mode = reinterpret_cast<const char*>(text);
    sqlite3_finalize(statement);
    if (mode != "wal") return copyThroughConnection(source, temp, detail);
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(temp.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Connection destination(raw);
    bool ok = false;
    if (rc == SQLITE_OK) {
        if (sqlite3_backup* backup = sqlite3_backup_init(destination.get(), "main", source, "main")) {
            ok = sqlite3_backup_step(backup, -1) == SQLITE_DONE;
            sqlite3_backup_finish(backup);
        }
        if (!ok) detail = sqlite3_errmsg(destination.get());
        // The copy is a store of its own: no log beside it.
        if (ok) ok = sqlite3_exec(destination.get(), "pragma journal_mode=delete", nullptr, nullptr, nullptr) == SQLITE_OK;
    } else {
        detail = sqlite3_errstr(rc);
    }
    destination.reset();
    if (ok) {
        int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
        ok = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
    }
    return ok;
}

}  // namespace

bool copyOpenStore(sqlite3* connection, const std::string& target, std::string& detail) {
    return copyLockedStore(connection, target, detail);
}

namespace {

std::string temporaryBackupPath(const std::string& backupFolder) {
    return (fs::path(backupFolder) / (".backup-" + std::to_string(getpid()) + ".tmp")).string();
}

// The online backup's own temporary file: it runs beside the saves of the same
// process, whose backups use the name above.
std::string temporaryOnlineBackupPath(const std::string& backupFolder) {
    return (fs::path(backupFolder) / (".backup-" + std::to_string(getpid()) + ".online.tmp")).string();
}

// Checks the copy in `temp` and links it into place as `target`; the temporary
// file is gone afterwards either way.
StoreCopy placeCheckedCopy(const std::string& temp, const fs::path& target, const std::string& backupFolder,
                           Logger& logger) {
    StoreCopy result;
    std::error_code ec;
    // A copy that does not pass the check does not count as a backup.
    std::string check = checkStoreFile(temp, true);
    if (check != "ok") {
        fs::remove(temp, ec);
        result.outcome = StoreCopy::Outcome::StoreUnreadable;
        result.detail = check;
        logger.log("Backup of the store failed its check: " + check);
        return result;
    }
    // link() never replaces an existing file, and a reader never sees half a backup.
    bool linked = ::link(temp.c_str(), target.c_str()) == 0;
    if (!linked) result.detail = std::strerror(errno);
    fs::remove(temp, ec);
    if (!linked) {
        result.outcome = fs::exists(target, ec) ? StoreCopy::Outcome::Exists : StoreCopy::Outcome::Failed;
        return result;
    }
    syncFolder(backupFolder);
    result.outcome = StoreCopy::Outcome::Made;
    return result;
}

// The checks every backup starts with: a store to copy, a free name, a clean temporary file.
std::optional<StoreCopy> cannotBackUp(const std::string& storePath, const std::string& backupFolder,
                                      const fs::path& target, const std::string& temp) {
    std::error_code ec;
    fs::create_directories(backupFolder, ec);
    if (!fs::exists(storePath, ec) || fs::file_size(storePath, ec) == 0) {
        StoreCopy none;
        none.outcome = StoreCopy::Outcome::NoStore;
        return none;
    }
    if (fs::exists(target, ec)) {
        StoreCopy exists;
        exists.outcome = StoreCopy::Outcome::Exists;
        return exists;
    }
    fs::remove(temp, ec);
    return std::nullopt;
}

}  // namespace

StoreCopy copyStoreAsBackup(const std::string& storePath, const std::string& backupFolder, const std::string& name,
                            Logger& logger) {
    const fs::path target = fs::path(backupFolder) / name;
    const std::string temp = temporaryBackupPath(backupFolder);
    if (auto refusal = cannotBackUp(storePath, backupFolder, target, temp)) return *refusal;
    StoreCopy result;
    sqlite3* raw = nullptr;
    // Read-write, so SQLite rolls back a hot journal before anything is read.
    int rc = sqlite3_open_v2(storePath.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Connection source(raw);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(source.get(), kStoreBusyWaitMilliseconds);
        if (sqlite3_exec(source.get(), "begin; select count(*) from sqlite_master;", nullptr, nullptr, nullptr) !=
            SQLITE_OK)
            rc = sqlite3_extended_errcode(source.get());
    }
    if (rc != SQLITE_OK) {
        result.sqliteCode = rc;
        result.detail = source ? sqlite3_errmsg(source.get()) : sqlite3_errstr(rc);
        result.outcome = classifyReadFailure(rc) == ReadFailure::Damage ? StoreCopy::Outcome::StoreUnreadable
                                                                        : StoreCopy::Outcome::Failed;
        logger.log("Backup of the store failed: " + result.detail);
        return result;
    }
    bool copied = copyLockedStore(source.get(), temp, result.detail);
    sqlite3_exec(source.get(), "rollback;", nullptr, nullptr, nullptr);
    source.reset();
    if (!copied) {
        std::error_code ec;
        fs::remove(temp, ec);
        result.outcome = StoreCopy::Outcome::Failed;
        logger.log("Backup of the store failed: " + result.detail);
        return result;
    }
    return placeCheckedCopy(temp, target, backupFolder, logger);
}

LaunchBackup createBackupInsideSave(SqlDatabase& db, const std::string& backupFolder, Date now,
                                    const RetentionRule& rule, Logger& logger) {
    LaunchBackup result;
    const std::string storePath = db.databasePath();
    const fs::path target = fs::path(backupFolder) / generatedBackupName(now);
    removeBackupLeftovers(backupFolder);
    const std::string temp = temporaryBackupPath(backupFolder);
    if (auto refused = cannotBackUp(storePath, backupFolder, target, temp)) {
        if (refused->outcome == StoreCopy::Outcome::Failed) result.problem = "could not be written: " + refused->detail;
        return result;
    }
    if (!db.sqliteHandle()) return result;
    std::string detail;
    if (!copyLockedStore(db.sqliteHandle(), temp, detail)) {
        std::error_code ec;
        fs::remove(temp, ec);
        logger.log("Backup of the store failed: " + detail);
        result.problem = "could not be written: " + detail;
        return result;
    }
    StoreCopy placed = placeCheckedCopy(temp, target, backupFolder, logger);
    result.made = placed.outcome == StoreCopy::Outcome::Made;
    if (placed.outcome == StoreCopy::Outcome::StoreUnreadable) {
        result.problem = "failed its check: " + placed.detail;
        result.copyFailedCheck = true;
    }
    else if (placed.outcome == StoreCopy::Outcome::Failed)
        result.problem = "could not be written: " + placed.detail;
    if (result.made) applyRetention(backupFolder, rule, now, logger);
    return result;
}

std::vector<BackupFile> listBackups(const std::string& folder) {
    std::vector<BackupFile> list;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto& entry = *it;
        std::string name = entry.path().filename().string();
        std::error_code fileError;
        if (name.empty() || name[0] == '.' || !hasSuffix(name, kSuffix) || !entry.is_regular_file(fileError))
            continue;
        BackupFile file;
        file.name = name;
        file.size = entry.file_size(fileError);
        if (auto stamp = launchBackupTime(name)) {
            file.date = *stamp;
            file.isLaunchBackup = true;
        } else {
            auto written = entry.last_write_time(fileError);
            auto system = std::chrono::file_clock::to_sys(written);
            file.date = Date{std::chrono::duration<double>(system.time_since_epoch()).count()};
        }
        list.push_back(std::move(file));
    }
    std::sort(list.begin(), list.end(), [](const BackupFile& a, const BackupFile& b) {
        if (a.date.secondsSince1970 != b.date.secondsSince1970) return a.date.secondsSince1970 > b.date.secondsSince1970;
        return a.name > b.name;
    });
    return list;
}

std::string checkStoreFile(const std::string& path, bool quick) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    Connection db(raw);
    if (rc != SQLITE_OK) return sqlite3_errstr(rc);
    sqlite3_busy_timeout(db.get(), kStoreBusyWaitMilliseconds);
    sqlite3_stmt* statement = nullptr;
    rc = sqlite3_prepare_v2(db.get(), quick ? "pragma quick_check(1)" : "pragma integrity_check(1)", -1, &statement,
                            nullptr);
    if (rc != SQLITE_OK) return validUTF8(sqlite3_errmsg(db.get()));
    std::string answer;
    rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        answer = text ? validUTF8(reinterpret_cast<const char*>(text)) : std::string();
    } else {
        answer = validUTF8(sqlite3_errmsg(db.get()));
    }
    sqlite3_finalize(statement);
    if (answer == "ok") {
        // A store of this application has its version table; any other SQLite file is not one.
        sqlite3_stmt* probe = nullptr;
        if (sqlite3_prepare_v2(db.get(), "select version from schema_info", -1, &probe, nullptr) != SQLITE_OK)
            answer = "not a Vantalo store";
        sqlite3_finalize(probe);
    }
    return answer;
}

std::optional<std::string> storeFileIsCut(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    unsigned char header[100];
    ssize_t n = ::pread(fd, header, sizeof header, 0);
    struct stat st {};
    const bool sized = ::fstat(fd, &st) == 0;
    ::close(fd);
    // A write-ahead log holds pages the file itself does not have yet.
    std::error_code ec;
    if (fs::exists(path + "-wal", ec) && fs::file_size(path + "-wal", ec) > 0) return std::nullopt;
    if (n != ssize_t(sizeof header) || !sized || std::memcmp(header, "SQLite format 3", 16) != 0) return std::nullopt;
    auto be32 = [&](int at) {
        return uint32_t(header[at]) << 24 | uint32_t(header[at + 1]) << 16 | uint32_t(header[at + 2]) << 8 |
               uint32_t(header[at + 3]);
    };
    uint32_t pageSize = uint32_t(header[16]) << 8 | header[17];
    if (pageSize == 1) pageSize = 65536;
    const uint32_t pages = be32(28);
    // The size in the header counts only when the same write stamped both counters.
    if (pageSize < 512 || pages == 0 || be32(24) != be32(92)) return std::nullopt;
    const uint64_t expected = uint64_t(pages) * pageSize;
    if (uint64_t(st.st_size) >= expected) return std::nullopt;
    return "the file is cut short: it holds " + std::to_string(st.st_size) + " of the " + std::to_string(expected) +
           " bytes its header counts";
}

std::optional<std::string> newestGoodBackup(const std::string& folder) {
    for (const auto& backup : listBackups(folder))
        if (checkStoreFile((fs::path(folder) / backup.name).string(), false) == "ok") return backup.name;
    return std::nullopt;
}

std::vector<std::string> backupsToRemove(const std::vector<BackupFile>& backups, const RetentionRule& rule, Date now) {
    std::vector<const BackupFile*> launch;
    for (const auto& b : backups)
        if (b.isLaunchBackup) launch.push_back(&b);
    std::stable_sort(launch.begin(), launch.end(), [](const BackupFile* a, const BackupFile* b) {
        return a->date.secondsSince1970 > b->date.secondsSince1970;
    });
    const long today = localDay(now);
    std::map<long, const BackupFile*> newestOfDay;
    std::vector<std::string> removed;
    for (size_t i = 0; i < launch.size(); ++i) {
        const BackupFile* b = launch[i];
        const long day = localDay(b->date);
        const bool recent = i < size_t(std::max(rule.keepLast, 1));
        const bool daily = day > today - rule.keepDays && day <= today && !newestOfDay.count(day);
        if (daily) newestOfDay[day] = b;
        if (!recent && !daily) removed.push_back(b->name);
    }
    if (rule.maxTotalBytes == 0) return removed;
    // Within the size bound: the oldest of those kept go first, the newest never.
    uintmax_t total = 0;
    std::vector<const BackupFile*> kept;
    for (const BackupFile* b : launch)
        if (std::find(removed.begin(), removed.end(), b->name) == removed.end()) {
            kept.push_back(b);
            total += b->size;
        }
    while (kept.size() > 1 && total > rule.maxTotalBytes) {
        total -= kept.back()->size;
        removed.push_back(kept.back()->name);
        kept.pop_back();
    }
    return removed;
}

uintmax_t storeFileSize(const std::string& storePath) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(storePath, ec);
    return ec ? 0 : size;
}

RetentionRule retentionRuleFromSettings(const Settings& settings, uintmax_t storeBytes) {
    RetentionRule rule;
    const int64_t stores = settings.valueForKey(backupkey::backupsSizeLimitInStores)
                               .toInteger()
                               .value_or(kDefaultBackupsSizeLimitInStores);
    // 0 (or less) lifts the bound; a bound below two stores would keep one backup alone.
    if (stores > 0 && storeBytes > 0) rule.maxTotalBytes = uintmax_t(std::max<int64_t>(stores, 2)) * storeBytes;
    if (auto n = settings.valueForKey(backupkey::launchBackupsToKeep).toInteger())
        rule.keepLast = int(std::clamp<int64_t>(*n, 1, 100000));
    if (auto n = settings.valueForKey(backupkey::dailyBackupsToKeep).toInteger())
        rule.keepDays = int(std::clamp<int64_t>(*n, 0, 100000));
    return rule;
}

double toolBackupIntervalFromSettings(const Settings& settings) {
    auto n = settings.valueForKey(backupkey::toolBackupInterval).toInteger();
    return double(std::max<int64_t>(n.value_or(kDefaultToolBackupIntervalSeconds), 0));
}

void applyRetention(const std::string& folder, const RetentionRule& rule, Date now, Logger& logger) {
    for (const auto& name : backupsToRemove(listBackups(folder), rule, now)) {
        std::error_code ec;
        if (!fs::remove(fs::path(folder) / name, ec) && ec) logger.log("Could not remove the old backup " + name);
    }
}

void removeBackupLeftovers(const std::string& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        for (const char* pattern : {".backup-%ld.tmp%n", ".backup-%ld.online.tmp%n", ".restore-%ld.tmp%n"}) {
            long pid = 0;
            int consumed = 0;
            if (std::sscanf(name.c_str(), pattern, &pid, &consumed) == 1 && size_t(consumed) == name.size() &&
                processIsGone(pid_t(pid))) {
                std::error_code removeError;
                fs::remove(it->path(), removeError);
            }
        }
    }
}

std::optional<Date> newestLaunchBackupDate(const std::string& folder) {
    for (const auto& b : listBackups(folder))
        if (b.isLaunchBackup) return b.date;
    return std::nullopt;
}

LaunchBackup createLaunchBackup(const std::string& storePath, const std::string& backupFolder, Date now,
                                const RetentionRule& rule, Logger& logger) {
    removeBackupLeftovers(backupFolder);
    removeBackupLeftovers(fs::path(storePath).parent_path().string());
    LaunchBackup result;
    StoreCopy copy = copyStoreAsBackup(storePath, backupFolder, generatedBackupName(now), logger);
    if (copy.outcome == StoreCopy::Outcome::Made) {
        result.made = true;
        // Old backups go only once a new one is in place.
        applyRetention(backupFolder, rule, now, logger);
    } else if (copy.outcome == StoreCopy::Outcome::StoreUnreadable) {
        // The copy holds the store's bytes: when the store fails the same check,
        // the damage is the store's own.
        std::string check = copy.sqliteCode ? copy.detail : checkStoreFile(storePath, true);
        if (check != "ok") result.storeDamage = check;
    }
    return result;
}

bool launchBackupIsDue(const std::string& backupFolder, Date now, double maxAgeSeconds) {
    auto newest = newestLaunchBackupDate(backupFolder);
    if (!newest) return true;
    double age = now.secondsSince1970 - newest->secondsSince1970;
    return age < 0 || age >= maxAgeSeconds;
}

bool applicationBackupIsDue(const std::string& storePath, const std::string& backupFolder, Date now,
                            double maxAgeSeconds) {
    auto newest = newestLaunchBackupDate(backupFolder);
    if (!newest) return true;
    const double age = now.secondsSince1970 - newest->secondsSince1970;
    if (age >= 0 && age < maxAgeSeconds) return false;
    if (age < 0) return true;  // a clock set back must not stop backups
    std::error_code ec;
    const auto written = fs::last_write_time(storePath, ec);
    if (ec) return true;
    const double writtenAt =
        std::chrono::duration<double>(std::chrono::file_clock::to_sys(written).time_since_epoch()).count();
    // Backup names keep whole seconds: a write within the second it was taken counts as after it.
    return writtenAt >= newest->secondsSince1970;
}

namespace {

// Copies the store into `temp` with SQLite's online backup, `kPagesPerStep` pages
// at a time; each step holds a read lock only while it copies.
bool copyStoreOnline(const std::string& storePath, const std::string& temp, const std::atomic<bool>* cancel,
                     StoreCopy& result) {
    constexpr int kPagesPerStep = 2048;
    sqlite3* raw = nullptr;
    // Read-write, so SQLite rolls back a hot journal before anything is read.
    int rc = sqlite3_open_v2(storePath.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Connection source(raw);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(source.get(), kStoreBusyWaitMilliseconds);
        rc = sqlite3_exec(source.get(), "select count(*) from sqlite_master;", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) rc = sqlite3_extended_errcode(source.get());
    }
    if (rc != SQLITE_OK) {
        result.sqliteCode = rc;
        result.detail = source ? sqlite3_errmsg(source.get()) : sqlite3_errstr(rc);
        result.outcome = classifyReadFailure(rc) == ReadFailure::Damage ? StoreCopy::Outcome::StoreUnreadable
                                                                        : StoreCopy::Outcome::Failed;
        return false;
    }
    raw = nullptr;
    rc = sqlite3_open_v2(temp.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Connection destination(raw);
    if (rc != SQLITE_OK) {
        result.detail = sqlite3_errstr(rc);
        return false;
    }
    // A half-made copy is thrown away, never mended: no journal; synced once at the end.
    sqlite3_exec(destination.get(), "pragma journal_mode=off; pragma synchronous=off;", nullptr, nullptr, nullptr);
    sqlite3_backup* backup = sqlite3_backup_init(destination.get(), "main", source.get(), "main");
    if (!backup) {
        result.detail = sqlite3_errmsg(destination.get());
        return false;
    }
    // A save between two steps starts the copy over; after a few such restarts the
    // rest goes in one step, keeping the saves out for that while.
    int steps = 0, busy = 0, stepLimit = 0;
    bool cancelled = false;
    while (true) {
        if (cancel && cancel->load()) {
            cancelled = true;
            break;
        }
        const bool whole = stepLimit > 0 && steps > stepLimit;
        rc = sqlite3_backup_step(backup, whole ? -1 : kPagesPerStep);
        ++steps;
        if (stepLimit == 0) stepLimit = 4 * (sqlite3_backup_pagecount(backup) / kPagesPerStep + 1) + 8;
        if (rc == SQLITE_DONE) break;
        if (rc == SQLITE_OK) continue;
        // A writer holding the store (another program's long transaction): waited
        // for, up to a minute.
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++busy < 1200) {
            sqlite3_sleep(50);
            continue;
        }
        break;
    }
    sqlite3_backup_finish(backup);
    if (cancelled) {
        result.detail = "cancelled";
        return false;
    }
    if (rc != SQLITE_DONE) {
        result.sqliteCode = rc;
        result.detail = sqlite3_errstr(rc);
        if (classifyReadFailure(rc) == ReadFailure::Damage) result.outcome = StoreCopy::Outcome::StoreUnreadable;
        return false;
    }
    // The copy is a store of its own: no log beside it.
    if (sqlite3_exec(destination.get(), "pragma journal_mode=delete", nullptr, nullptr, nullptr) != SQLITE_OK) {
        result.detail = sqlite3_errmsg(destination.get());
        return false;
    }
    destination.reset();
    int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!synced) result.detail = std::strerror(errno);
    return synced;
}

}  // namespace

LaunchBackup createLaunchBackupOnline(const std::string& storePath, const std::string& backupFolder, Date now,
                                      const RetentionRule& rule, Logger& logger, const std::atomic<bool>* cancel) {
    removeBackupLeftovers(backupFolder);
    LaunchBackup result;
    const fs::path target = fs::path(backupFolder) / generatedBackupName(now);
    const std::string temp = temporaryOnlineBackupPath(backupFolder);
    if (cannotBackUp(storePath, backupFolder, target, temp)) return result;
    StoreCopy copy;
    copy.outcome = StoreCopy::Outcome::Failed;
    if (copyStoreOnline(storePath, temp, cancel, copy)) {
        copy = placeCheckedCopy(temp, target, backupFolder, logger);
    } else {
        std::error_code ec;
        fs::remove(temp, ec);
        if (copy.detail != "cancelled") logger.log("Backup of the store failed: " + copy.detail);
    }
    if (copy.outcome == StoreCopy::Outcome::Made) {
        result.made = true;
        applyRetention(backupFolder, rule, now, logger);
    } else if (copy.outcome == StoreCopy::Outcome::StoreUnreadable) {
        result.copyFailedCheck = !copy.sqliteCode;
        std::string check = copy.sqliteCode ? copy.detail : checkStoreFile(storePath, true);
        if (check != "ok") result.storeDamage = check;
        result.problem = "failed its check: " + copy.detail;
    } else if (copy.detail != "cancelled" && !copy.detail.empty()) {
        result.problem = "could not be written: " + copy.detail;
    }
    return result;
}

LaunchBackup createLaunchBackupIfOlderThan(const std::string& storePath, const std::string& backupFolder, Date now,
                                           double maxAgeSeconds, const RetentionRule& rule, Logger& logger) {
    if (!launchBackupIsDue(backupFolder, now, maxAgeSeconds)) return {};
    return createLaunchBackup(storePath, backupFolder, now, rule, logger);
}

DamagedStore describeDamagedStore(const std::string& storePath, const std::string& backupFolder,
                                  const std::string& detail) {
    DamagedStore damaged;
    damaged.newestGoodBackup = newestGoodBackup(backupFolder);
    damaged.message = formatWithObjects(backuptext::damagedStore, {storePath, detail}) + " " +
                      (damaged.newestGoodBackup
                           ? formatWithObjects(backuptext::newestGoodBackup, {*damaged.newestGoodBackup, backupFolder})
                           : formatWithObjects(backuptext::noGoodBackup, {backupFolder}));
    return damaged;
}

namespace {

// The files SQLite keeps beside a store while it writes.
constexpr const char* kStoreLogSuffixes[] = {"-journal", "-wal", "-shm"};

// Lets SQLite bring whatever log lies beside the store into the file (rolling back
// a crashed writer's journal, checkpointing a write-ahead log), so that the file
// alone is the store as committed. A store SQLite cannot read is left as it is.
void settleStoreLog(const std::string& storePath) {
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(storePath.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(raw);
        return;
    }
    Connection db(raw);
    sqlite3_busy_timeout(db.get(), kStoreBusyWaitMilliseconds);
    sqlite3_exec(db.get(), "select count(*) from sqlite_master; pragma wal_checkpoint(truncate);", nullptr, nullptr,
                 nullptr);
}

// Links (or, where links are refused, copies) the file `from` to the new name `to`.
bool linkOrCopy(const fs::path& from, const fs::path& to, std::string& why) {
    if (::link(from.c_str(), to.c_str()) == 0) return true;
    if (errno == EEXIST) {
        why = to.string() + " already exists";
        return false;
    }
    if (copyFileDurably(from.string(), to.string())) return true;
    why = std::strerror(errno);
    return false;
}

// The store and the log files beside it, each under the kept name too; on failure
// the names it made are taken away again (the store keeps its own).
bool keepUnderSecondName(const fs::path& store, const fs::path& kept, std::string& why) {
    if (!linkOrCopy(store, kept, why)) return false;
    std::vector<fs::path> made = {kept};
    for (const char* suffix : kStoreLogSuffixes) {
        const fs::path log = store.string() + suffix;
        std::error_code ec;
        if (std::string_view(suffix) == "-shm" || !fs::exists(log, ec)) continue;
        if (!linkOrCopy(log, kept.string() + suffix, why)) {
            for (const auto& path : made) fs::remove(path, ec);
            return false;
        }
        made.push_back(kept.string() + suffix);
    }
    syncFolder(store.parent_path().string());
    return true;
}

}  // namespace

RestoreResult restoreBackup(const std::string& storePath, const std::string& backupFolder, const std::string& name,
                            Date now) {
    RestoreResult result;
    std::error_code ec;
    fs::path source = fs::path(backupFolder) / name;
    // Only a file of the backup folder itself, never a path reaching out of it.
    if (name.empty() || name.find('/') != std::string::npos || name[0] == '.' || !fs::is_regular_file(source, ec)) {
        result.message = "there is no backup named '" + name + "' in " + backupFolder;
        return result;
    }
    std::string check = checkStoreFile(source.string(), false);
    if (check != "ok") {
        result.message = "the backup '" + name + "' does not pass a full check (" + check + "); nothing was changed";
        return result;
    }
    const fs::path store(storePath);
    const fs::path folder = store.parent_path();
    // Copied beside the store first, so the store is replaced only by a complete file.
    const fs::path incoming = folder / (".restore-" + std::to_string(getpid()) + ".tmp");
    fs::remove(incoming, ec);
    if (!copyFileDurably(source.string(), incoming.string())) {
        std::string why = std::strerror(errno);
        fs::remove(incoming, ec);
        result.message = "could not copy the backup into " + folder.string() + " (" + why + "); nothing was changed";
        return result;
    }
    if (fs::exists(store, ec)) {
        const std::string stamp = generatedBackupName(now).substr(kLaunchPrefix.size());
        const fs::path kept = folder / (backuptext::keptBeforeRestorePrefix + stamp);
        if (fs::exists(kept, ec)) {
            fs::remove(incoming, ec);
            result.message = kept.string() + " already exists; nothing was changed (try again in a second)";
            return result;
        }
        // The store's log belongs to it: written into the file where SQLite can (a
        // crashed writer's journal rolled back, a write-ahead log checkpointed).
        settleStoreLog(store.string());
        // The current store gets its second name first, by a link (or a copy): at no
        // moment is there no store, and its log files go with it, so the kept pair
        // stays whole. Only then is the log taken from beside the store, and the
        // restored copy renamed over the store in one step: a crash anywhere leaves
        // either the old store or the restored one under the store's name.
        std::string why;
        if (!keepUnderSecondName(store, kept, why)) {
            fs::remove(incoming, ec);
            result.message = "could not keep the current store as " + kept.string() + " (" + why +
                             "); nothing was changed";
            return result;
        }
        result.keptStore = kept.string();
        for (const char* suffix : kStoreLogSuffixes) {
            std::error_code logError;
            fs::remove(store.string() + suffix, logError);
        }
    }
    fs::rename(incoming, store, ec);
    if (ec) {
        // The store is still the previous one (only its log moved to the kept copy).
        result.message = "could not put the backup in place (" + ec.message() + "); the previous store is kept as " +
                         result.keptStore;
        fs::remove(incoming, ec);
        return result;
    }
    syncFolder(folder.string());
    result.ok = true;
    result.message = "Restored the backup " + name + " as " + store.string() +
                     (result.keptStore.empty() ? "" : "; the previous store is kept as " + result.keptStore);
    return result;
}

}  // namespace vantalo
