#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/Date.h"

struct sqlite3;

namespace vantalo {

class Logger;
class Settings;
class SqlDatabase;

namespace backuptext {
inline constexpr const char* damagedStore =
    "The store %@ is damaged and cannot be read (%@). Nothing was changed and nothing was written.";
inline constexpr const char* newestGoodBackup = "The newest backup that passes a full check is \"%@\" in %@.";
inline constexpr const char* noGoodBackup = "No backup in %@ passes a full check.";
inline constexpr const char* keptBeforeRestorePrefix = "Vantalo_BeforeRestore_";
inline constexpr const char* copyFailedCheck =
    "The copy of the store made before writing %@, so the store itself may be damaged; nothing was written.";
}  // namespace backuptext

// Setting keys of the backup rules; their defaults are those of RetentionRule and
// kDefaultToolBackupIntervalSeconds.
namespace backupkey {
inline constexpr const char* launchBackupsToKeep = "DXLaunchBackupsToKeep";
inline constexpr const char* dailyBackupsToKeep = "DXDailyBackupsToKeep";
inline constexpr const char* toolBackupInterval = "DXToolBackupIntervalSeconds";
inline constexpr const char* backupsSizeLimitInStores = "DXBackupsSizeLimitInStores";
}  // namespace backupkey
inline constexpr int64_t kDefaultToolBackupIntervalSeconds = 3600;
inline constexpr int64_t kDefaultBackupsSizeLimitInStores = 5;
// The application backs up at launch when its newest launch backup is a day old
// and the store was written since.
inline constexpr double kApplicationBackupIntervalSeconds = 86400;

// Copies a file's bytes into a new file (never over an existing one) and syncs it.
bool copyFileDurably(const std::string& from, const std::string& to);
void syncFolder(const std::string& folder);

// Copies the store of an open connection into the new file `target` and syncs it.
// The caller holds a lock that keeps writers out (a read transaction, or a write
// transaction before its first write): the copy is then the store as committed.
bool copyOpenStore(sqlite3* connection, const std::string& target, std::string& detail);

// A backup copy of the store as last committed: a hot journal left by a crash is
// rolled back first, and a read transaction keeps every writer out while the
// file's bytes are copied, so the copy costs what a plain copy costs. The copy is
// checked with quick_check before it is linked into place under `name` (never over
// an existing file).
struct StoreCopy {
    enum class Outcome {
        Made,
        NoStore,        // no store file (or an empty one): nothing to copy
        Exists,         // a file of that name is already there
        Failed,         // the copy could not be made (disk, permissions); `detail`
        StoreUnreadable,  // the store could not be read, or its copy failed its check; `detail`
    };
    Outcome outcome = Outcome::Failed;
    std::string detail;
    int sqliteCode = 0;  // for StoreUnreadable when SQLite refused the store
};
StoreCopy copyStoreAsBackup(const std::string& storePath, const std::string& backupFolder, const std::string& name,
                            Logger& logger);

// One file in the backup folder.
struct BackupFile {
    std::string name;
    Date date;                    // the time in its name (launch backups), else its modification time
    uintmax_t size = 0;
    bool isLaunchBackup = false;  // "Vantalo_" + time stamp: the only kind removed automatically
};

// The backups in `folder` (files ending in ".sqlite"), newest first.
std::vector<BackupFile> listBackups(const std::string& folder);

// SQLite's check of a store file: "ok", or the first problem it reports. `quick`
// runs quick_check (pages and structure), else integrity_check (also indexes).
// The file is opened read-only and never changed.
std::string checkStoreFile(const std::string& path, bool quick);

// The check every launch makes, the application's and the tool's, before reading:
// a store file shorter than its own header says (cut off by a full disk or a bad
// copy) reads as a smaller data set without any error, so it counts as damaged.
// None when the file is whole as far as its header tells; a header that does not
// vouch for its size (an old writer) is not judged. Run once a crashed writer's
// journal has been rolled back.
std::optional<std::string> storeFileIsCut(const std::string& path);

// The newest backup that passes integrity_check, if any.
std::optional<std::string> newestGoodBackup(const std::string& folder);

// What stays: the newest `keepLast` launch backups (at least the newest one), and
// the newest launch backup of each of the last `keepDays` local calendar days,
// today included; then, while the launch backups kept hold more than
// `maxTotalBytes` (0: no bound), the oldest of them go, never the newest one.
// Other files (migration backups, a store kept before a restore, anything a user
// put there) are never removed and do not count.
struct RetentionRule {
    int keepLast = 10;
    int keepDays = 30;
    uintmax_t maxTotalBytes = 0;
};
std::vector<std::string> backupsToRemove(const std::vector<BackupFile>& backups, const RetentionRule& rule, Date now);
// The rule of the settings; the size bound is a number of stores of `storeBytes`.
RetentionRule retentionRuleFromSettings(const Settings& settings, uintmax_t storeBytes = 0);
// The size of the store file, 0 when there is none.
uintmax_t storeFileSize(const std::string& storePath);
void applyRetention(const std::string& folder, const RetentionRule& rule, Date now, Logger& logger);

// Removes temporary files (".backup-PID.tmp", ".restore-PID.tmp") of processes that are gone.
void removeBackupLeftovers(const std::string& folder);

// The time of the newest launch backup, if any.
std::optional<Date> newestLaunchBackupDate(const std::string& folder);

// A launch backup: leftovers of killed runs removed, the store copied under the
// generated name and checked with quick_check, then the retention rule applied
// (only once the new backup is in place). A copy that fails its check does not
// count; when the store itself then fails the check, `storeDamage` says why and
// the caller must not go on with the store.
struct LaunchBackup {
    bool made = false;
    bool copyFailedCheck = false;  // the copy was made but failed quick_check
    std::optional<std::string> storeDamage;
    // Why a backup that was due is not there, as words for the user ("failed its
    // check: …", "could not be written: …"); none when made.
    std::optional<std::string> problem;
};
LaunchBackup createLaunchBackup(const std::string& storePath, const std::string& backupFolder, Date now,
                                const RetentionRule& rule, Logger& logger);
// Whether the newest launch backup is at least `maxAgeSeconds` old, or missing (one
// dated in the future does not count: a clock set back must not stop backups).
bool launchBackupIsDue(const std::string& backupFolder, Date now, double maxAgeSeconds);
// Whether the application's launch backup is due: the newest launch backup is at
// least `maxAgeSeconds` old (or missing, or dated in the future) and the store was
// written since it was taken (an unchanged store is in it already).
bool applicationBackupIsDue(const std::string& storePath, const std::string& backupFolder, Date now,
                            double maxAgeSeconds);
// A launch backup through SQLite's online backup, a few megabytes at a time, for a
// worker thread while the application runs: between steps the store is free for
// the application's saves (a save restarts the copy, which then finishes in one
// go). It only reads the store; its copy goes to a temporary file that a kill
// leaves for the next launch to remove. Checked and placed as createLaunchBackup
// does, then the retention rule. `cancel` set stops it between steps: no backup.
LaunchBackup createLaunchBackupOnline(const std::string& storePath, const std::string& backupFolder, Date now,
                                      const RetentionRule& rule, Logger& logger,
                                      const std::atomic<bool>* cancel = nullptr);
// A launch backup when one is due.
LaunchBackup createLaunchBackupIfOlderThan(const std::string& storePath, const std::string& backupFolder, Date now,
                                           double maxAgeSeconds, const RetentionRule& rule, Logger& logger);
double toolBackupIntervalFromSettings(const Settings& settings);
// A backup made by a save before its first write, on the save's own connection
// inside its exclusive transaction: no other program can write meanwhile, and
// nothing of this save has reached the file yet. Then the retention rule.
LaunchBackup createBackupInsideSave(SqlDatabase& db, const std::string& backupFolder, Date now,
                                    const RetentionRule& rule, Logger& logger);

// A store that cannot be read: the message naming the file and the newest backup
// passing integrity_check.
struct DamagedStore {
    std::string message;
    std::optional<std::string> newestGoodBackup;
};
DamagedStore describeDamagedStore(const std::string& storePath, const std::string& backupFolder,
                                  const std::string& detail);

// How a connection's failure while reading the store counts: damage (the file
// cannot be read as a store), another program's lock, or neither.
enum class ReadFailure { None, Damage, Busy, Other };
ReadFailure classifyReadFailure(int sqliteCode);

// Puts the backup `name` in place of the store. The current store (damaged or not)
// is kept beside it as "Vantalo_BeforeRestore_<time>.sqlite", never deleted; the
// backup must pass integrity_check. The caller holds the writer lock.
struct RestoreResult {
    bool ok = false;
    std::string message;    // what happened, or why nothing did
    std::string keptStore;  // where the previous store now is, if there was one
};
RestoreResult restoreBackup(const std::string& storePath, const std::string& backupFolder, const std::string& name,
                            Date now);

}  // namespace vantalo
