#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/Date.h"

namespace vantalo {

class Logger;
class Settings;

namespace backuptext {
inline constexpr const char* damagedStore =
    "The store %@ is damaged and cannot be read (%@). Nothing was changed and nothing was written.";
inline constexpr const char* newestGoodBackup =
    "The newest backup that passes a full check is \"%@\" in %@. To go back to it, run: vantalo-cli backup restore "
    "\"%@\" (the damaged store is kept beside it under a new name).";
inline constexpr const char* noGoodBackup = "No backup in %@ passes a full check.";
}  // namespace backuptext

// Setting keys of the backup rules, with their defaults.
namespace backupkey {
inline constexpr const char* launchBackupsToKeep = "DXLaunchBackupsToKeep";        // 10
inline constexpr const char* dailyBackupsToKeep = "DXDailyBackupsToKeep";          // 30 (days)
inline constexpr const char* toolBackupInterval = "DXToolBackupIntervalSeconds";  // 3600
}  // namespace backupkey

// One file in the backup folder.
struct BackupFile {
    std::string name;
    Date date;              // the time in its name (launch backups), else its modification time
    uintmax_t size = 0;
    bool isLaunchBackup = false;  // "Vantalo_" + time stamp: the only kind removed automatically
};

// The backups in `folder` (files ending in ".sqlite"), newest first.
std::vector<BackupFile> listBackups(const std::string& folder);

// SQLite's check of a store file: "ok", or the first problem it reports. `quick`
// runs quick_check (pages and structure), else integrity_check (also indexes).
// The file is opened read-only and never changed.
std::string checkStoreFile(const std::string& path, bool quick);

// The newest backup that passes integrity_check, if any.
std::optional<std::string> newestGoodBackup(const std::string& folder);

// What stays: the newest `keepLast` launch backups, and the newest launch backup of
// each of the last `keepDays` days (local calendar days, today included). Other files
// (migration backups, anything a user put there) are never removed.
struct RetentionRule {
    int keepLast = 10;
    int keepDays = 30;
};
std::vector<std::string> backupsToRemove(const std::vector<BackupFile>& backups, const RetentionRule& rule, Date now);
// The rule as the user's settings give it (defaults: 10 and 30).
RetentionRule retentionRuleFromSettings(const Settings& settings);
void applyRetention(const std::string& folder, const RetentionRule& rule, Date now, Logger& logger);

// Removes temporary backup files (".backup-PID.tmp") whose process is gone.
void removeBackupLeftovers(const std::string& folder);

// The time of the newest launch backup, if any.
std::optional<Date> newestLaunchBackupDate(const std::string& folder);

// Puts the backup `name` in place of the store. The current store (damaged or not)
// is kept beside it as "Vantalo_BeforeRestore_<time>.sqlite", never deleted; the
// backup must pass integrity_check. The caller holds the writer lock.
struct RestoreResult {
    bool ok = false;
    std::string message;  // what happened, or why nothing did
};
RestoreResult restoreBackup(const std::string& storePath, const std::string& backupFolder, const std::string& name,
                            Date now);

// Whether an SQLite result code means the file cannot be read as a store (damage,
// not a database, an I/O error), as opposed to a busy lock or a missing table.
bool isDamageCode(int code);

}  // namespace vantalo
