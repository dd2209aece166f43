#include "store/Backups.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>

#include "formats/strings.h"
#include "platform/Logger.h"
#include "platform/Settings.h"
#include "store/LocalStore.h"
#include "store/SqlResultSet.h"

namespace vantalo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLaunchPrefix = "Vantalo_";
constexpr std::string_view kSuffix = ".sqlite";

// "Vantalo_12-13-2026 03-04-05 +0100.sqlite" -> its time; nullopt for other names.
std::optional<Date> launchBackupTime(const std::string& name) {
    if (name.rfind(kLaunchPrefix, 0) != 0 || name.size() < kSuffix.size() ||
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

bool processIsGone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

// The local calendar day of an instant, as a sortable number.
long localDay(Date date) {
    std::time_t t = static_cast<std::time_t>(date.secondsSince1970);
    std::tm local{};
    localtime_r(&t, &local);
    return long(local.tm_year) * 400 + local.tm_yday;
}

}  // namespace

bool isDamageCode(int code) {
    switch (code & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_IOERR:
        case SQLITE_FORMAT:
        case SQLITE_CANTOPEN:
        case SQLITE_EMPTY: return true;
        default: return false;
    }
}

std::vector<BackupFile> listBackups(const std::string& folder) {
    std::vector<BackupFile> list;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.' || !entry.is_regular_file(ec)) continue;
        if (name.size() < kSuffix.size() || name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
            continue;
        BackupFile file;
        file.name = name;
        file.size = entry.file_size(ec);
        if (auto stamp = launchBackupTime(name)) {
            file.date = *stamp;
            file.isLaunchBackup = true;
        } else {
            auto written = entry.last_write_time(ec);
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
    std::unique_ptr<sqlite3, CloseDatabase> db(raw);
    if (rc != SQLITE_OK) return sqlite3_errstr(rc);
    sqlite3_busy_timeout(db.get(), kStoreBusyWaitMilliseconds);
    sqlite3_stmt* statement = nullptr;
    rc = sqlite3_prepare_v2(db.get(), quick ? "pragma quick_check(1)" : "pragma integrity_check(1)", -1, &statement,
                            nullptr);
    if (rc != SQLITE_OK) return sqlite3_errmsg(db.get());
    std::string answer;
    rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        answer = text ? validUTF8(reinterpret_cast<const char*>(text)) : std::string();
    } else {
        answer = sqlite3_errmsg(db.get());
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

std::optional<std::string> newestGoodBackup(const std::string& folder) {
    for (const auto& backup : listBackups(folder))
        if (checkStoreFile((fs::path(folder) / backup.name).string(), false) == "ok") return backup.name;
    return std::nullopt;
}

std::vector<std::string> backupsToRemove(const std::vector<BackupFile>& backups, const RetentionRule& rule, Date now) {
    std::vector<const BackupFile*> launch;
    for (const auto& b : backups)
        if (b.isLaunchBackup) launch.push_back(&b);
    std::sort(launch.begin(), launch.end(), [](const BackupFile* a, const BackupFile* b) {
        return a->date.secondsSince1970 > b->date.secondsSince1970;
    });
    const long today = localDay(now);
    std::map<long, const BackupFile*> newestOfDay;
    std::vector<std::string> removed;
    for (size_t i = 0; i < launch.size(); ++i) {
        const BackupFile* b = launch[i];
        long day = localDay(b->date);
        bool recent = int(i) < std::max(rule.keepLast, 1);  // the backup just made always stays
        bool daily = day > today - rule.keepDays && day <= today && !newestOfDay.count(day);
        if (daily) newestOfDay[day] = b;
        if (!recent && !daily) removed.push_back(b->name);
    }
    return removed;
}

RetentionRule retentionRuleFromSettings(const Settings& settings) {
    RetentionRule rule;
    if (auto n = settings.valueForKey(backupkey::launchBackupsToKeep).toInteger()) rule.keepLast = int(std::clamp<int64_t>(*n, 1, 100000));
    if (auto n = settings.valueForKey(backupkey::dailyBackupsToKeep).toInteger()) rule.keepDays = int(std::clamp<int64_t>(*n, 0, 100000));
    return rule;
}

void applyRetention(const std::string& folder, const RetentionRule& rule, Date now, Logger& logger) {
    std::error_code ec;
    for (const auto& name : backupsToRemove(listBackups(folder), rule, now)) {
        if (!fs::remove(fs::path(folder) / name, ec) && ec) logger.log("Could not remove the old backup " + name);
    }
}

void removeBackupLeftovers(const std::string& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        long pid = 0;
        int consumed = 0;
        if (std::sscanf(name.c_str(), ".backup-%ld.tmp%n", &pid, &consumed) == 1 && size_t(consumed) == name.size() &&
            processIsGone(pid_t(pid)))
            fs::remove(entry.path(), ec);
    }
}

bool createLaunchBackup(const std::string& storePath, const std::string& backupFolder, Date now,
                        const RetentionRule& rule, Logger& logger) {
    removeBackupLeftovers(backupFolder);
    bool made = createBackupOfLocalStoreWithName(storePath, backupFolder, generatedBackupName(now), logger);
    // Old backups go only once a new one is in place.
    if (made) applyRetention(backupFolder, rule, now, logger);
    return made;
}

std::optional<Date> newestLaunchBackupDate(const std::string& folder) {
    for (const auto& b : listBackups(folder))
        if (b.isLaunchBackup) return b.date;
    return std::nullopt;
}

RestoreResult restoreBackup(const std::string& storePath, const std::string& backupFolder, const std::string& name,
                            Date now) {
    RestoreResult result;
    if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') {
        result.message = "no backup named '" + name + "'";
        return result;
    }
    fs::path source = fs::path(backupFolder) / name;
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) {
        result.message = "no backup named '" + name + "' in " + backupFolder;
        return result;
    }
    std::string check = checkStoreFile(source.string(), false);
    if (check != "ok") {
        result.message = "the backup '" + name + "' does not pass a full check (" + check + "); nothing was changed";
        return result;
    }
    fs::path store(storePath);
    fs::path folder = store.parent_path();
    // Copied first, beside the store, so the store is replaced only by a complete file.
    fs::path incoming = folder / (".restore-" + std::to_string(getpid()) + ".tmp");
    fs::remove(incoming, ec);
    if (!copyFileDurably(source.string(), incoming.string())) {
        fs::remove(incoming, ec);
        result.message = "could not copy the backup into " + folder.string() + "; nothing was changed";
        return result;
    }
    std::string kept;
    if (fs::exists(store, ec)) {
        std::string stamp = generatedBackupName(now).substr(kLaunchPrefix.size());
        kept = "Vantalo_BeforeRestore_" + stamp;
        fs::path keptPath = folder / kept;
        if (fs::exists(keptPath, ec)) {
            fs::remove(incoming, ec);
            result.message = keptPath.string() + " already exists; try again in a second";
            return result;
        }
        fs::rename(store, keptPath, ec);
        if (ec) {
            fs::remove(incoming, ec);
            result.message = "could not set the current store aside; nothing was changed";
            return result;
        }
        // A journal left beside the store belongs to it, not to the restored copy.
        fs::path journal = store.string() + "-journal";
        if (fs::exists(journal, ec)) fs::rename(journal, keptPath.string() + "-journal", ec);
    }
    fs::rename(incoming, store, ec);
    if (ec) {
        result.message = "could not put the backup in place: " + ec.message();
        if (!kept.empty()) result.message += "; the previous store is " + (folder / kept).string();
        return result;
    }
    syncFolder(folder.string());
    result.ok = true;
    result.message = "Restored " + name + " as " + store.string() +
                     (kept.empty() ? "" : "; the previous store is kept as " + (folder / kept).string());
    return result;
}

}  // namespace vantalo
