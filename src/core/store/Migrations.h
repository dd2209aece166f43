#pragma once

#include <functional>
#include <string>

namespace vantalo {

class DXDatabase;
class Logger;
class UserInterface;
struct Date;

namespace migrationtext {
inline constexpr const char* needToUpgrade = "Need to upgrade database.";
inline constexpr const char* needToUpgradeInformative =
    "The database schema has changed with this version. Once updated you can not use this database with previous "
    "versions.";
inline constexpr const char* upgradeDatabase = "Upgrade Database";
inline constexpr const char* quitVantalo = "Quit Vantalo";
inline constexpr const char* cannotUpdate = "Can not update database.";
inline constexpr const char* migrationFailed =
    "The migration failed for an unknown reason. The application will now quit. If this continues to happen please "
    "send a copy of your sqlite database file to Kolvane Software for assistance.";
inline constexpr const char* progressTitle = "Upgrading From Schema %i to %i";
inline constexpr const char* progressMessage = "This may take awhile.";
inline constexpr const char* backupName = "Vantalo_MigrationBackupSchema%iTo%i.sqlite";
inline constexpr const char* originalNotCopied =
    "The store was not upgraded: a copy of it could not be made in the Backup folder first (is the disk full?). "
    "Nothing was changed.";
}  // namespace migrationtext

// The upgrade steps of stores written by earlier releases, each in its own
// transaction: true when the step committed (its version is then recorded).
bool updateDBFromSchema2ToSchema3(DXDatabase& db, Logger& logger);
bool updateDBFromSchema3ToSchema4(DXDatabase& db, Logger& logger);
bool updateDBFromSchema4ToSchema5(DXDatabase& db, Logger& logger);
bool updateDBFromSchema5ToSchema6(DXDatabase& db, Logger& logger, Date now);
bool updateDBFromSchema6ToSchema7(DXDatabase& db, Logger& logger);

struct MigrationResult {
    enum class Status { Upgraded, QuitRequested, Failed };
    Status status = Status::Upgraded;
};

// Brings a store at version 2 to 6 up to the current version after asking the
// user once. `backup(name)` copies the store (true when the copy is there): the
// original before the first step, always, and again before the steps that want a
// copy of their own. Without the original's copy nothing is upgraded. A failed step
// shows its alert; the steps committed before it stay committed.
MigrationResult migrateStore(DXDatabase& db, int version, UserInterface& ui, Logger& logger, Date now,
                             const std::function<bool(const std::string& backupName)>& backup);

}  // namespace vantalo
