#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "cli/ToolRun.h"
#include "store/Backups.h"

namespace vantalo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class CrashConsistencyTest : public test::ToolTest {
protected:
    // Starts the tool on the data folder, its output thrown away; the child's pid.
    pid_t start(const std::vector<std::string>& arguments) {
        std::vector<std::string> words = {"vantalo-cli", "--data-dir", dataDir()};
        words.insert(words.end(), arguments.begin(), arguments.end());
        const std::string config = dir.file("config");
        pid_t pid = fork();
        if (pid == 0) {
            setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            setenv("LC_ALL", "en_US.UTF-8", 1);
            setenv("TZ", "UTC", 1);
            int null = ::open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            std::vector<char*> argv;
            for (auto& w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            execv(VANTALO_CLI_PATH, argv.data());
            _exit(127);
        }
        return pid;
    }
    std::set<std::string> clientNames() {
        Result list = run("--json client list");
        EXPECT_EQ(list.exitCode, 0) << list.err;
        std::set<std::string> names;
        if (list.exitCode == 0)
            for (const auto& client : list.json()) names.insert(client["companyName"].get<std::string>());
        return names;
    }
};

// Writing commands killed at random moments (in the launch, the backup, the save or
// the exit) never leave a damaged store, never stop the next launch, and never lose
// a write the tool acknowledged with exit status 0.
TEST_F(CrashConsistencyTest, KilledWritesLeaveAConsistentStoreWithEveryAcknowledgedWrite) {
    ASSERT_EQ(run("client add Base").exitCode, 0);
    // A backup at every write, so that kills land inside backups too.
    ASSERT_EQ(run("settings set DXToolBackupIntervalSeconds 0").exitCode, 0);
    auto began = Clock::now();
    ASSERT_EQ(run("client add Warmup").exitCode, 0);
    const auto typical = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("random seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delay(0, long(typical.count() * 3 / 2));
    std::set<std::string> acknowledged = {"Base", "Warmup"};
    int killed = 0;
    for (int round = 0; round < 30; ++round) {
        const std::string name = "Client " + std::to_string(round);
        pid_t pid = start({"client", "add", name});
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            acknowledged.insert(name);
        else
            ++killed;

        SCOPED_TRACE(name);
        std::set<std::string> present = clientNames();
        for (const auto& a : acknowledged) ASSERT_TRUE(present.count(a)) << a << " was acknowledged and is gone";
        ASSERT_EQ(checkStoreFile(storePath(), false), "ok");
    }
    EXPECT_GT(killed, 0) << "no run was killed: the test proved nothing";

    // What killed runs left in the backup folder goes at the next write.
    ASSERT_EQ(run("client add Last").exitCode, 0);
    for (const auto& entry : fs::directory_iterator(dataDir() + "/Backup"))
        EXPECT_NE(entry.path().filename().string().rfind(".backup-", 0), 0u) << entry.path();
    for (const auto& backup : listBackups(dataDir() + "/Backup"))
        EXPECT_EQ(checkStoreFile(dataDir() + "/Backup/" + backup.name, true), "ok") << backup.name;
    EXPECT_LE(listBackups(dataDir() + "/Backup").size(), 10u);
}

}  // namespace
}  // namespace vantalo
