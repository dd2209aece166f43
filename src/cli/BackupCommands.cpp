/*
 * Runs the `backup list` and `backup restore` commands on the backup folder and the store file
 * named by the data folder's paths. Listing runs a full store check on each backup and prints one
 * JSON array or one padded table. Restoring first takes the writer lock, so it cannot run while
 * another program writes. It then asks for confirmation through the terminal interface and only
 * after a yes calls restoreBackup with the current time. Both return CommandLineTool::ok, or the
 * failed status that fail gives after printing why.
 */
#include "BackupCommands.h"

#include <ostream>

#include "CommandContext.h"
#include "EnvironmentPaths.h"
#include "Json.h"
#include "PosixFileOps.h"
#include "SystemClock.h"
#include "TerminalUserInterface.h"
#include "app/AppController.h"
#include "formats/strings.h"
#include "platform/Clock.h"
#include "store/Backups.h"
#include "store/LocalStore.h"

namespace vantalo {

namespace {

// Each %@ is filled by formatWithObjects, in order, from its list: the question takes the backup's
// name and the informative text takes the store's path.
constexpr const char* kRestoreQuestion = "Restore the backup %@?";
constexpr const char* kRestoreInformative =
    "The store %@ is replaced by this backup. The current store is kept beside it under a new name.";

}  // namespace

// Each backup gives one entry: with --json an object that also says whether it is a launch backup,
// otherwise a table row of name, date, size in bytes and the check's text.
int backupList(CommandContext& c) {
    EnvironmentPaths paths(c.invocation.dataDir);
    const std::string folder = backupFolder(paths);
    nlohmann::json array = nlohmann::json::array();
    std::vector<std::vector<std::string>> rows;
    for (const auto& backup : listBackups(folder)) {
        // The full check, so that "ok" means the backup can be restored as it is.
        const std::string check = checkStoreFile(folder + "/" + backup.name, false);
        if (c.invocation.json)
            array.push_back({{"name", backup.name},
                             {"date", isoDateText(backup.date)},
                             {"size", backup.size},
                             {"check", check},
                             {"launchBackup", backup.isLaunchBackup}});
        else
            rows.push_back({backup.name, isoDateText(backup.date), std::to_string(backup.size), check});
    }
    if (c.invocation.json)
        c.out << jsonText(array) << "\n";
    else
        printTable(c.out, rows);
    return CommandLineTool::ok;
}

// The command table takes exactly one argument for this command, so arguments[0] is always there.
int backupRestore(CommandContext& c) {
    const std::string& name = c.invocation.arguments[0];
    EnvironmentPaths paths(c.invocation.dataDir);
    const std::string folder = paths.applicationSupportFolder();
    // The store is replaced only while no other program (the application, another
    // command) has it open for writing.
    PosixFileOps files;
    // The lock file sits in the application support folder, not in the backup folder. The attempt
    // is kept in a local until the function returns, past the restore itself.
    LockAttempt lock = files.lockExclusively(folder + "/" + kWriterLockFileName);
    // Another holder gets the same "already running" text the application uses; a lock that could
    // not be taken for another reason reports the error the attempt gave.
    if (lock.heldElsewhere) return fail(c, formatWithObjects(apptext::alreadyRunning, {folder}));
    if (!lock.lock) return fail(c, lock.error);

    const std::string store = storePath(paths);
    AlertResponse answer = c.ui.runAlert({formatWithObjects(kRestoreQuestion, {name}),
                                          formatWithObjects(kRestoreInformative, {store}),
                                          {"Restore", apptext::cancel}});
    // Any answer other than the first button, "Restore", counts as no. If the question went
    // unasked because --yes was missing, the reason is printed. A plain Cancel fails with no
    // message.
    if (answer.buttonIndex != 0) {
        if (c.ui.refusedQuestion)
            return fail(c, "refused without confirmation: " + c.ui.lastMessage + " (use --yes to confirm)");
        return CommandLineTool::failed;
    }
    // The current store is kept beside the restored one under a new name, as the informative text
    // says; the clock's time is passed in for that step.
    RestoreResult restored = restoreBackup(store, backupFolder(paths), name, SystemClock().now());
    if (!restored.ok) return fail(c, restored.message);
    // The JSON names the backup, the store path and the kept store's name; the text output is
    // restoreBackup's own message.
    if (c.invocation.json)
        c.out << jsonText(nlohmann::json({{"restored", name}, {"store", store}, {"keptStore", restored.keptStore}}))
              << "\n";
    else
        c.out << printableForTerminal(restored.message) << "\n";
    return CommandLineTool::ok;
}

}  // namespace vantalo
