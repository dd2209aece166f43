#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "TestPaths.h"
#include "cli/ToolRun.h"
#include "formats/Date.h"
#include "model/RecurrenceRule.h"
#include "store/Backups.h"

namespace vantalo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class CrashConsistencyTest : public test::ToolTest {
protected:
    // Starts the tool on the data folder, its output thrown away; the child's pid.
    pid_t start(const std::vector<std::string>& arguments) { return startIn(dataDir(), arguments); }
    pid_t startIn(const std::string& data, const std::vector<std::string>& arguments) {
        std::vector<std::string> words = {"vantalo-cli", "--data-dir", data};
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
    // How long a run takes when nothing kills it (waited for to its end).
    std::chrono::microseconds timeOf(const std::string& data, const std::vector<std::string>& arguments) {
        auto began = Clock::now();
        pid_t pid = startIn(data, arguments);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began);
    }
    // Runs `arguments(round)` `rounds` times, each killed after a random part of
    // `typical` (some runs end first); `check` looks at what each left. The number
    // of runs that were killed.
    int killAtRandom(int rounds, std::chrono::microseconds typical,
                     const std::function<std::vector<std::string>(int round)>& arguments,
                     const std::function<void(int round, bool finished)>& check) {
        const unsigned seed = std::random_device{}();
        SCOPED_TRACE("random seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::uniform_int_distribution<long> delay(0, long(typical.count() * 3 / 2));
        int killed = 0;
        for (int round = 0; round < rounds; ++round) {
            pid_t pid = start(arguments(round));
            if (pid <= 0) return killed;
            std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            const bool finished = WIFEXITED(status);
            if (!finished) ++killed;
            SCOPED_TRACE("round " + std::to_string(round));
            check(round, finished && WEXITSTATUS(status) == 0);
            if (::testing::Test::HasFatalFailure()) break;
        }
        return killed;
    }
    // The store as the next command sees it: a reading command first rolls back
    // what a killed writer left half done.
    int storeCount(const std::string& sql) {
        EXPECT_EQ(run("status").exitCode, 0);
        return test::storeInt(storePath(), sql);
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

// Regression: `generate` emptied the store in a transaction of its own before it
// saved the new set: killed in between (13 of 40 kills) it left an empty store. The
// store now holds the old set or the new one, whole.
TEST_F(CrashConsistencyTest, AKilledGenerateLeavesTheOldSetOrTheNewOneNeverAnEmptyStore) {
    ASSERT_EQ(run("client add Base").exitCode, 0);
    const std::vector<std::string> generate = {"--yes", "generate", "--businesses", "1", "--clients", "60",
                                               "--invoices", "2", "--items", "3"};
    const auto typical = timeOf(dir.file("scratch"), generate);
    int killed = killAtRandom(10, typical, [&](int) { return generate; }, [&](int, bool) {
        const int companies = storeCount("select count(*) from companies");
        EXPECT_TRUE(companies == 2 || companies == 61) << companies << " companies";
        if (companies == 61) {
            EXPECT_EQ(storeCount("select count(*) from invoice_line_items"), 60 * 2 * 3);
        }
        ASSERT_EQ(checkStoreFile(storePath(), false), "ok");
    });
    EXPECT_GT(killed, 0) << "no run was killed: the test proved nothing";
}

// Regression: a restore renamed the store away and then the copy in; a kill between
// the two left no store, and the next command quietly began an empty one. Each kill
// now leaves the old store or the restored one, the kept store beside it whole, and
// the copy a killed restore made is removed by the next writer.
TEST_F(CrashConsistencyTest, AKilledRestoreLeavesTheOldStoreOrTheRestoredOne) {
    ASSERT_EQ(run("client add Base").exitCode, 0);
    ASSERT_EQ(run("settings set DXToolBackupIntervalSeconds 0").exitCode, 0);
    ASSERT_EQ(run("client add Kept").exitCode, 0);  // its backup holds Base alone
    const std::string backup = listBackups(dataDir() + "/Backup").at(0).name;
    ASSERT_EQ(test::storeInt(dataDir() + "/Backup/" + backup, "select count(*) from companies"), 2);
    // More to copy, without more backups (retention would drop the one above).
    ASSERT_EQ(run("settings set DXToolBackupIntervalSeconds 100000").exitCode, 0);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(run("client add 'More " + std::to_string(i) + "'").exitCode, 0);

    // The kept store's name holds the second: each round's is taken away once checked.
    auto removeKept = [this] {
        for (const auto& entry : fs::directory_iterator(dataDir())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("Vantalo_BeforeRestore_", 0) != 0) continue;
            if (name.find("-journal") == std::string::npos && name.find("-wal") == std::string::npos) {
                EXPECT_EQ(checkStoreFile(entry.path().string(), false), "ok") << name;
            }
            fs::remove(entry.path());
        }
    };
    const std::vector<std::string> restore = {"--yes", "backup", "restore", backup};
    const auto typical = timeOf(dataDir(), restore);
    removeKept();
    ASSERT_EQ(run("client add Again").exitCode, 0);
    int killed = killAtRandom(12, typical, [&](int) { return restore; }, [&](int, bool) {
        ASSERT_TRUE(fs::exists(storePath())) << "no store left";
        const int companies = storeCount("select count(*) from companies");
        EXPECT_TRUE(companies == 2 || companies == 3) << companies << " companies";
        ASSERT_EQ(checkStoreFile(storePath(), false), "ok");
        removeKept();
        // The next round restores over a store that differs from the backup again.
        if (companies == 2) {
            ASSERT_EQ(run("client add Again").exitCode, 0);
        }
    });
    EXPECT_GT(killed, 0) << "no run was killed: the test proved nothing";
    ASSERT_EQ(run("client add Last").exitCode, 0);
    for (const auto& entry : fs::directory_iterator(dataDir()))
        EXPECT_NE(entry.path().filename().string().rfind(".restore-", 0), 0u) << entry.path();
}

// Regression: `theme install` from another file system, killed while copying, left a
// partial bundle that `theme list` showed as installed. Every bundle under its own
// name is now whole.
TEST_F(CrashConsistencyTest, AKilledThemeInstallLeavesNoPartialBundle) {
    ASSERT_EQ(run("client add Base").exitCode, 0);
    struct stat shm {}, data {};
    const bool otherFileSystem = ::stat("/dev/shm", &shm) == 0 && ::stat(dataDir().c_str(), &data) == 0 &&
                                 shm.st_dev != data.st_dev && ::access("/dev/shm", W_OK) == 0;
    if (!otherFileSystem) GTEST_SKIP() << "no second file system at /dev/shm to install from";
    const fs::path sources = fs::path("/dev/shm") / ("vantalo-kill-test-" + std::to_string(::getpid()));
    constexpr int kFiles = 400;
    auto makeTheme = [&](const std::string& name) {
        const fs::path bundle = sources / (name + ".VOInvoiceTemplate");
        fs::create_directories(bundle);
        fs::copy(fs::path(VANTALO_SOURCE_DIR) / "resources/InvoiceTemplates/Harwood.VOInvoiceTemplate", bundle,
                 fs::copy_options::recursive);
        for (int i = std::distance(fs::directory_iterator(bundle), fs::directory_iterator()); i < kFiles; ++i)
            std::ofstream(bundle / ("part" + std::to_string(i) + ".css")) << std::string(2000, 'x');
        return bundle.string();
    };
    const auto typical = timeOf(dir.file("scratch"), {"--yes", "theme", "install", makeTheme("Warmup")});
    int killed = killAtRandom(
        10, typical, [&](int round) { return std::vector<std::string>{"--yes", "theme", "install", makeTheme("Round " + std::to_string(round))}; },
        [&](int, bool) {
            for (const auto& entry : fs::directory_iterator(dataDir() + "/InvoiceTemplates")) {
                if (entry.path().extension() != ".VOInvoiceTemplate") continue;
                EXPECT_EQ(std::distance(fs::directory_iterator(entry.path()), fs::directory_iterator()), kFiles)
                    << entry.path() << " is installed but not whole";
            }
        });
    fs::remove_all(sources);
    EXPECT_GT(killed, 0) << "no run was killed: the test proved nothing";
    // A later writer removes what the killed copies left.
    ASSERT_EQ(run("client add Last").exitCode, 0);
    for (const auto& entry : fs::directory_iterator(dataDir() + "/InvoiceTemplates"))
        EXPECT_NE(entry.path().filename().string().rfind(".installing-", 0), 0u) << entry.path();
}

// An import killed at any moment imports the books whole or not at all, and once
// they are in, a second import is refused.
TEST_F(CrashConsistencyTest, AKilledImportBringsTheBooksWholeOrNotAtAllAndOnlyOnce) {
    ASSERT_EQ(run("client add Base").exitCode, 0);
    const std::string fixtures = std::string(VANTALO_FIXTURES_DIR) + "/tabulet/";
    const std::vector<std::string> import = {"--yes", "import", "tabulet", "--store", fixtures + "Tabulet.sqlite",
                                             "--prefs", fixtures + "Tabulet.plist"};
    const auto typical = timeOf(dir.file("scratch"), import);
    int killed = killAtRandom(10, typical, [&](int) { return import; }, [&](int, bool) {
        const int invoices = storeCount("select count(*) from invoices");
        EXPECT_TRUE(invoices == 0 || invoices == 4) << invoices << " invoices";
        ASSERT_EQ(checkStoreFile(storePath(), false), "ok");
    });
    EXPECT_GT(killed, 0) << "no run was killed: the test proved nothing";
    run(std::string("--yes import tabulet --store '") + fixtures + "Tabulet.sqlite' --prefs '" + fixtures +
        "Tabulet.plist'");
    EXPECT_EQ(storeCount("select count(*) from invoices"), 4);
}

// `recurring run` killed at any moment makes a run's copies (with their charges
// and the schedule's progress) whole or not at all; the runs after it make each
// missed occurrence exactly once.
TEST_F(CrashConsistencyTest, AKilledRecurringRunMakesEachOccurrenceExactlyOnce) {
    // Weekly for two years up to today: a run that makes about a hundred copies.
    const CivilDay today = CivilDay::of(Date{double(std::time(nullptr))}, "UTC");
    RecurrenceRule rule;
    rule.unit = RecurrenceUnit::Week;
    rule.start = CivilDay::fromDayNumber(today.dayNumber() - 730);
    auto prepare = [&](const std::string& data) {
        const std::string in = "--data-dir '" + data + "' ";
        ASSERT_EQ(run(in + "client add Acme", "", "", false).exitCode, 0);
        Result invoice = run(in + "--json invoice new Acme", "", "", false);
        ASSERT_EQ(invoice.exitCode, 0) << invoice.err;
        const std::string uuid = invoice.json()["uuid"].get<std::string>();
        ASSERT_EQ(run(in + "invoice item " + uuid + " fixedCost=100", "", "", false).exitCode, 0);
        Result added = run(in + "--yes recurring add " + uuid + " --every 1w --start " + rule.start.text() + " --publish", "",
                           "", false);
        ASSERT_EQ(added.exitCode, 0) << added.err;
    };
    prepare(dir.file("scratch"));
    prepare(dataDir());
    const std::vector<std::string> runDue = {"recurring", "run"};
    const auto typical = timeOf(dir.file("scratch"), runDue);
    const std::string copies = "select count(*) from einvoice_fields where fieldName = 'recurringOccurrence'";
    const std::string doubled =
        "select count(*) from (select fieldValue from einvoice_fields where fieldName = 'recurringOccurrence' "
        "group by fieldValue having count(*) > 1)";
    auto expected = [&] {
        return int(rule.occurrencesBetween(std::nullopt, CivilDay::of(Date{double(std::time(nullptr))}, "UTC"), 10000)
                       .size());
    };
    int killed = killAtRandom(12, typical, [&](int) { return runDue; }, [&](int, bool) {
        const int made = storeCount(copies);
        EXPECT_TRUE(made == 0 || made == expected()) << made << " copies of " << expected();
        EXPECT_EQ(storeCount(doubled), 0);
        // Each copy's charge and the schedule's progress went with it.
        EXPECT_EQ(storeCount("select count(*) from transactions"), made);
        EXPECT_EQ(storeCount("select count(*) from recurring_schedules where madeThroughDay is not null"),
                  made ? 1 : 0);
        ASSERT_EQ(checkStoreFile(storePath(), false), "ok");
    });
    EXPECT_GT(killed, 0) << "no run was killed: the test proved nothing";
    for (int again = 0; again < 2; ++again) {
        Result finished = run("recurring run");
        ASSERT_EQ(finished.exitCode, 0) << finished.err;
    }
    EXPECT_EQ(storeCount(copies), expected());
    EXPECT_EQ(storeCount(doubled), 0);
    EXPECT_EQ(storeCount("select count(distinct invoiceNumber) from invoices"), expected() + 1);
    ASSERT_EQ(checkStoreFile(storePath(), false), "ok");
}

}  // namespace
}  // namespace vantalo
