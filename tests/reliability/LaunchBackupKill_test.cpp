#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "fakes/MemoryLogger.h"
#include "store/Backups.h"
#include "support/StoreFile.h"
#include "support/TempDir.h"

namespace vantalo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The application's launch backup runs beside the window, so a person may quit or
// the machine go down in the middle of it. Killed at random moments, it leaves the
// store exactly as it was and never a half copy under a backup's name; what it
// left goes with the next backup.
class LaunchBackupKillTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder);
        ASSERT_EQ(test::storeExec(store, "create table schema_info (version integer); insert into schema_info values (7);"
                                         "create table t (x); with recursive n(i) as (select 1 union all select i + 1 "
                                         "from n where i < 100000) insert into t select randomblob(300) from n;"),
                  "");
    }
    // Runs the online backup in a child process; its pid.
    pid_t startBackup(Date now) {
        pid_t pid = fork();
        if (pid == 0) {
            MemoryLogger log;
            LaunchBackup made = createLaunchBackupOnline(store, folder, now, RetentionRule{1, 0}, log);
            _exit(made.made ? 0 : 1);
        }
        return pid;
    }

    test::TempDir dir;
    const std::string store = dir.file("Vantalo.sqlite"), folder = dir.file("Backup");
};

TEST_F(LaunchBackupKillTest, AKilledBackupLeavesTheStoreAsItWasAndNoHalfCopy) {
    const std::string pristine = test::fileBytes(store);
    // How long one takes to its end.
    const auto began = Clock::now();
    pid_t pid = startBackup(Date{1'800'000'000});
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto typical = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("random seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delay(0, long(typical.count()));
    int killed = 0;
    for (int round = 1; round <= 12; ++round) {
        pid = startBackup(Date{1'800'000'000 + round * 86400.0});
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status)) ++killed;
        EXPECT_EQ(test::fileBytes(store), pristine) << "round " << round;
        // Every file under a backup's name is a whole, checked copy.
        for (const auto& backup : listBackups(folder))
            EXPECT_EQ(checkStoreFile(folder + "/" + backup.name, true), "ok") << backup.name;
    }
    EXPECT_GT(killed, 0) << "no run was killed: the test proved nothing";
    EXPECT_EQ(checkStoreFile(store, false), "ok");

    // The next backup removes what the killed ones left.
    MemoryLogger log;
    ASSERT_TRUE(createLaunchBackupOnline(store, folder, Date{1'900'000'000}, RetentionRule{1, 0}, log).made);
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "left over: " << entry.path();
}

}  // namespace
}  // namespace vantalo
