#include "store/Backups.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/Logger.h"
#include "store/LocalStore.h"
#include "store/SqlResultSet.h"
#include "support/StoreFile.h"
#include "support/TempDir.h"
#include "fakes/MemoryLogger.h"

namespace vantalo {
namespace {

namespace fs = std::filesystem;
constexpr double kHour = 3600, kDay = 86400;

class BackupsTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        fs::create_directories(folder);
        ASSERT_EQ(test::storeExec(store, "create table schema_info (version integer); insert into schema_info "
                                         "values (7); create table t (x); insert into t values (42);"),
                  "");
    }
    // A launch backup `ago` seconds before `now`, with the store's content.
    std::string backupFrom(double ago, Date at = Date{1'800'000'000}) {
        std::string name = generatedBackupName(Date{at.secondsSince1970 - ago});
        EXPECT_TRUE(createBackupOfLocalStoreWithName(store, folder, name, log));
        return name;
    }

    test::TempDir dir;
    MemoryLogger log;
    const std::string store = dir.file("Vantalo.sqlite"), folder = dir.file("Backup");
    const Date now{1'800'000'000};
};

// Regression: every writing command left a full copy of the store and none was
// ever removed (100 scripted writes: 3.5 GB). What a retention rule keeps.
TEST_F(BackupsTest, RetentionKeepsTheNewestAndOnePerDayAndNeverOtherFiles) {
    auto launch = [](Date at, double ago) {
        BackupFile f;
        f.date = Date{at.secondsSince1970 - ago};
        f.name = generatedBackupName(f.date);
        f.isLaunchBackup = true;
        return f;
    };
    auto other = [](const char* name) {
        BackupFile f;
        f.name = name;
        return f;
    };
    const Date newYear{1'798'761'600 + 4 * kDay + 12 * kHour};  // 5 January 2027, noon
    const struct {
        const char* name;
        Date at;
        std::vector<BackupFile> backups;
        RetentionRule rule;
        std::vector<size_t> removed;  // positions in `backups`
    } cases[] = {
        {"fewer than the last N: all stay", now, {launch(now, 0), launch(now, kHour), launch(now, 2 * kHour)}, {10, 30}, {}},
        {"beyond the last N on one day: the older ones go",
         now, {launch(now, 0), launch(now, 60), launch(now, 120), launch(now, 180)}, {2, 30}, {2, 3}},
        {"the newest of each day stays for the last days",
         now, {launch(now, 0), launch(now, 60), launch(now, kDay), launch(now, kDay + 60), launch(now, 2 * kDay)},
         {1, 30}, {1, 3}},
        {"older than the daily window: gone", now, {launch(now, 0), launch(now, 40 * kDay), launch(now, 41 * kDay)},
         {1, 30}, {1, 2}},
        {"the daily window runs on across a new year",
         newYear, {launch(newYear, 0), launch(newYear, 10 * kDay), launch(newYear, 31 * kDay)}, {1, 30}, {2}},
        {"migration backups and other files are never removed",
         now, {launch(now, 0), launch(now, 60), other("Vantalo_MigrationBackupSchema5To6.sqlite"), other("mine.sqlite")},
         {1, 0}, {1}},
        {"the newest backup stays even when N is 0", now, {launch(now, 0), launch(now, 60)}, {0, 0}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto removed = backupsToRemove(c.backups, c.rule, c.at);
        std::vector<std::string> expected;
        for (size_t i : c.removed) expected.push_back(c.backups[i].name);
        std::sort(removed.begin(), removed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(removed, expected);
    }
}

// Regression: every launch kept a whole copy and 3.3 GB piled up after six
// launches of a large store. The launch backups kept are bounded in total size too,
// oldest first out, and the newest stays whatever its size.
TEST_F(BackupsTest, RetentionBySizeDropsTheOldestAndNeverTheNewest) {
    auto launch = [this](double ago, uintmax_t size) {
        BackupFile f;
        f.date = Date{now.secondsSince1970 - ago};
        f.name = generatedBackupName(f.date);
        f.isLaunchBackup = true;
        f.size = size;
        return f;
    };
    BackupFile migration;
    migration.name = "Vantalo_MigrationBackupSchema5To6.sqlite";
    migration.size = 1000;
    const struct {
        const char* name;
        std::vector<BackupFile> backups;
        uintmax_t bound;
        std::vector<size_t> removed;  // positions in `backups`
    } cases[] = {
        {"no bound: the count rules alone", {launch(0, 100), launch(kHour, 100), launch(2 * kHour, 100)}, 0, {}},
        {"within the bound: all stay", {launch(0, 100), launch(kHour, 100), launch(2 * kHour, 100)}, 300, {}},
        {"over it: the oldest go first",
         {launch(0, 100), launch(kHour, 100), launch(2 * kHour, 100), launch(3 * kHour, 100)}, 250, {2, 3}},
        {"the newest stays even alone over the bound", {launch(0, 500), launch(kHour, 100)}, 200, {1}},
        {"files never removed do not count", {launch(0, 100), migration, launch(kHour, 100)}, 200, {}},
        {"what the count rules drop is not counted twice",
         {launch(0, 100), launch(kDay * 40, 100), launch(kHour, 100), launch(2 * kHour, 100)}, 200, {1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RetentionRule rule{10, 30, c.bound};
        auto removed = backupsToRemove(c.backups, rule, now);
        std::vector<std::string> expected;
        for (size_t i : c.removed) expected.push_back(c.backups[i].name);
        std::sort(removed.begin(), removed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(removed, expected);
    }
}

// The application backs up at launch only when its newest backup is a day old and
// the store was written since; an unchanged store is in that backup already.
TEST_F(BackupsTest, TheApplicationsBackupIsSkippedWhenFreshOrTheStoreUnchanged) {
    const struct {
        const char* name;
        std::optional<double> newestAgo;  // none: no backup yet
        std::optional<double> writtenAgo;  // the store's last write
        bool due;
    } cases[] = {
        {"no backup yet", std::nullopt, 10, true},
        {"an hour old, the store written since", kHour, 60, false},
        {"two days old, the store written since", 2 * kDay, kHour, true},
        {"two days old, the store not written since", 2 * kDay, 3 * kDay, false},
        {"two days old, written in the second it was taken", 2 * kDay, 2 * kDay, true},
        {"dated in the future (the clock was set back)", -kDay, 3 * kDay, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (c.newestAgo) backupFrom(*c.newestAgo);
        const auto written = std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::duration<double>(now.secondsSince1970 - *c.writtenAgo))));
        fs::last_write_time(store, written);
        EXPECT_EQ(applicationBackupIsDue(store, folder, now, kDay), c.due);
    }
}

// The online backup copies the store while another connection writes between its
// steps, and a cancelled one leaves no backup and no temporary file.
TEST_F(BackupsTest, TheOnlineBackupIsACheckedCopyAndACancelledOneLeavesNothing) {
    // Enough rows for several steps of the copy.
    ASSERT_EQ(test::storeExec(store, "create table big (x); with recursive n(i) as (select 1 union all select i + 1 "
                                     "from n where i < 60000) insert into big select randomblob(200) from n;"),
              "");
    std::atomic<bool> cancel{true};
    LaunchBackup cancelled = createLaunchBackupOnline(store, folder, now, RetentionRule{}, log, &cancel);
    EXPECT_FALSE(cancelled.made);
    EXPECT_FALSE(cancelled.problem);
    EXPECT_TRUE(listBackups(folder).empty());
    EXPECT_TRUE(fs::is_empty(folder)) << "no temporary file stays";

    const std::string before = test::fileBytes(store);
    cancel = false;
    LaunchBackup made = createLaunchBackupOnline(store, folder, now, RetentionRule{}, log, &cancel);
    ASSERT_TRUE(made.made) << made.problem.value_or("");
    const std::string copy = folder + "/" + generatedBackupName(now);
    EXPECT_EQ(checkStoreFile(copy, false), "ok");
    EXPECT_EQ(test::storeInt(copy, "select count(*) from big"), 60000);
    EXPECT_EQ(test::storeInt(copy, "select x from t"), 42);
    EXPECT_EQ(test::fileBytes(store), before) << "the store is only read";
    EXPECT_FALSE(fs::exists(copy + "-journal"));
    EXPECT_FALSE(fs::exists(copy + "-wal"));

    // A store that is not one: no backup, and the damage named.
    test::damageRootPageOf(store, "t");
    LaunchBackup damaged = createLaunchBackupOnline(store, folder, Date{now.secondsSince1970 + 60}, RetentionRule{}, log);
    EXPECT_FALSE(damaged.made);
    EXPECT_TRUE(damaged.storeDamage);
    EXPECT_EQ(listBackups(folder).size(), 1u);
}

// A launch backup is a checked copy of the store as committed; leftovers of killed
// runs are removed; old backups go only once a new one is in place.
TEST_F(BackupsTest, LaunchBackupsAreCheckedCopiesAndRetentionFollowsANewOne) {
    std::ofstream(folder + "/.backup-999999999.tmp") << "left by a killed run";
    const std::string old1 = backupFrom(2 * kDay), old2 = backupFrom(kDay);
    std::ofstream(folder + "/Vantalo_MigrationBackupSchema6To7.sqlite") << "kept whatever it holds";
    LaunchBackup made = createLaunchBackup(store, folder, now, RetentionRule{1, 0}, log);
    ASSERT_TRUE(made.made);
    EXPECT_FALSE(made.storeDamage);
    auto list = listBackups(folder);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, generatedBackupName(now));
    EXPECT_EQ(list[1].name, "Vantalo_MigrationBackupSchema6To7.sqlite");
    EXPECT_EQ(test::storeInt(folder + "/" + list[0].name, "select x from t"), 42);
    EXPECT_EQ(checkStoreFile(folder + "/" + list[0].name, false), "ok");
    EXPECT_FALSE(fs::exists(folder + "/.backup-999999999.tmp"));

    // A damaged store gives no backup, removes none, and says the store is damaged.
    test::damageRootPageOf(store, "t");
    const std::string before = test::fileBytes(store);
    LaunchBackup refused = createLaunchBackup(store, folder, Date{now.secondsSince1970 + 100}, RetentionRule{1, 0}, log);
    EXPECT_FALSE(refused.made);
    ASSERT_TRUE(refused.storeDamage);
    EXPECT_EQ(listBackups(folder).size(), 2u);
    EXPECT_EQ(test::fileBytes(store), before);
    EXPECT_EQ(newestGoodBackup(folder), list[0].name);
    DamagedStore damaged = describeDamagedStore(store, folder, *refused.storeDamage);
    EXPECT_EQ(damaged.newestGoodBackup, list[0].name);
    EXPECT_NE(damaged.message.find(store), std::string::npos) << damaged.message;
    EXPECT_NE(damaged.message.find("\"" + list[0].name + "\""), std::string::npos) << damaged.message;
}

// The command-line tool backs up only when the newest launch backup is old enough.
TEST_F(BackupsTest, ABackupIsMadeOnlyWhenTheNewestIsOlderThanTheInterval) {
    const struct {
        const char* name;
        std::optional<double> newestAgo;  // none: no backup yet
        bool made;
    } cases[] = {
        {"no backup yet", std::nullopt, true},
        {"ten minutes old", 600, false},
        {"two hours old", 2 * kHour, true},
        {"dated in the future (the clock was set back)", -kDay, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        if (c.newestAgo) backupFrom(*c.newestAgo);
        LaunchBackup result = createLaunchBackupIfOlderThan(store, folder, now, kHour, RetentionRule{}, log);
        EXPECT_EQ(result.made, c.made);
        EXPECT_EQ(fs::exists(folder + "/" + generatedBackupName(now)), c.made);
    }
}

// A store in write-ahead-log mode holds committed rows outside its main file while
// a connection is open: the backup has them all the same.
TEST_F(BackupsTest, AStoreWithAWriteAheadLogIsCopiedWithWhatTheLogHolds) {
    sqlite3* open = nullptr;
    ASSERT_EQ(sqlite3_open(store.c_str(), &open), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(open, "pragma journal_mode=wal; insert into t values (43);", nullptr, nullptr, nullptr),
              SQLITE_OK);
    const std::string name = backupFrom(0);
    sqlite3_close(open);
    EXPECT_EQ(test::storeInt(folder + "/" + name, "select count(*) from t"), 2);
}

TEST_F(BackupsTest, RestoreKeepsTheCurrentStoreBesideAndRefusesWhatIsNotAGoodBackup) {
    const std::string good = backupFrom(kHour);
    std::ofstream(folder + "/broken.sqlite") << "not a store";
    test::damageRootPageOf(store, "t");
    const std::string damaged = test::fileBytes(store);

    for (const std::string& name : {std::string("../Vantalo.sqlite"), std::string("missing.sqlite"),
                                    std::string(".hidden.sqlite"), std::string("broken.sqlite"), std::string()}) {
        SCOPED_TRACE(name);
        RestoreResult refused = restoreBackup(store, folder, name, now);
        EXPECT_FALSE(refused.ok);
        EXPECT_FALSE(refused.message.empty());
        EXPECT_EQ(test::fileBytes(store), damaged);
    }

    RestoreResult restored = restoreBackup(store, folder, good, now);
    ASSERT_TRUE(restored.ok) << restored.message;
    EXPECT_EQ(test::storeInt(store, "select x from t"), 42);
    EXPECT_EQ(fs::path(restored.keptStore).parent_path(), fs::path(store).parent_path());
    EXPECT_EQ(fs::path(restored.keptStore).filename().string().rfind("Vantalo_BeforeRestore_", 0), 0u);
    EXPECT_EQ(test::fileBytes(restored.keptStore), damaged);
    EXPECT_TRUE(fs::exists(folder + "/" + good));  // the backup itself stays

    // Within the same second the name for the kept store is taken: nothing changes.
    const std::string current = test::fileBytes(store);
    RestoreResult again = restoreBackup(store, folder, good, now);
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(test::fileBytes(store), current);
    EXPECT_EQ(test::fileBytes(restored.keptStore), damaged);
}

// Runs SQL in a child process that then dies without closing the store, as a killed
// writer does: its log stays beside the store.
void killedWriter(const std::string& store, const std::string& sql) {
    pid_t pid = fork();
    if (pid == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(store.c_str(), &db);
        int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        _exit(rc == SQLITE_OK ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Regression: a restore moved the store's -journal along but not its -wal: the log
// left beside the store was applied to the restored copy ("row missing from index")
// and the kept store lost its committed rows. Both logs now stay with the kept
// store, and the restored copy stands alone.
TEST_F(BackupsTest, RestoreKeepsTheStoresLogWithTheKeptStoreAndNeverAppliesItToTheRestoredCopy) {
    const struct {
        const char* name;
        const char* crash;  // leaves the store with one more row, or in the middle of adding many
        int keptRows;
    } cases[] = {
        {"a write-ahead log with a committed row",
         "pragma journal_mode=wal; pragma wal_autocheckpoint=0; insert into t values (44);", 2},
        {"a rollback journal of a transaction cut short",
         "pragma cache_size=2; begin; with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
         "insert into t select randomblob(500) from n;",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir here;
        const std::string store = here.file("Vantalo.sqlite"), backups = here.file("Backup");
        fs::create_directories(backups);
        ASSERT_EQ(test::storeExec(store, "create table schema_info (version integer); insert into schema_info "
                                         "values (7); create table t (x); insert into t values (42);"),
                  "");
        ASSERT_TRUE(createBackupOfLocalStoreWithName(store, backups, "good.sqlite", log));
        killedWriter(store, c.crash);
        ASSERT_TRUE(fs::exists(store + "-wal") || fs::exists(store + "-journal"));

        RestoreResult restored = restoreBackup(store, backups, "good.sqlite", now);
        ASSERT_TRUE(restored.ok) << restored.message;
        for (const char* suffix : {"-wal", "-journal"})
            EXPECT_FALSE(fs::exists(store + suffix)) << suffix << " left beside the restored store";
        EXPECT_EQ(checkStoreFile(store, false), "ok");
        EXPECT_EQ(test::storeInt(store, "select count(*) from t"), 1);
        EXPECT_EQ(checkStoreFile(restored.keptStore, false), "ok");
        EXPECT_EQ(test::storeInt(restored.keptStore, "select count(*) from t"), c.keptRows);
        EXPECT_FALSE(fs::exists(fs::path(store).parent_path() / (".restore-" + std::to_string(getpid()) + ".tmp")));
    }
}

// The restore's copy of a whole store, left by a killed restore, goes at the next
// launch backup; one of a process still running stays.
TEST_F(BackupsTest, LeftoversOfDeadProcessesAreRemovedAndNothingElse) {
    const std::string data = fs::path(store).parent_path().string();
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    const std::string mine = ".restore-" + std::to_string(getpid()) + ".tmp";
    const std::string gone = ".restore-" + std::to_string(dead) + ".tmp";
    for (const std::string& name : {mine, gone, std::string(".restore-x.tmp"), std::string("restore-1.tmp")})
        std::ofstream(data + "/" + name) << "copy";
    removeBackupLeftovers(data);
    EXPECT_TRUE(fs::exists(data + "/" + mine));
    EXPECT_FALSE(fs::exists(data + "/" + gone));
    EXPECT_TRUE(fs::exists(data + "/.restore-x.tmp"));
    EXPECT_TRUE(fs::exists(data + "/restore-1.tmp"));
}

// The check every launch makes: a file shorter than its header counts is damaged.
TEST_F(BackupsTest, AStoreCutShortIsFoundByItsHeader) {
    EXPECT_EQ(storeFileIsCut(store), std::nullopt);
    const auto size = fs::file_size(store);
    fs::resize_file(store, size + 4096);  // longer is what SQLite allows
    EXPECT_EQ(storeFileIsCut(store), std::nullopt);
    fs::resize_file(store, size - 100);
    ASSERT_TRUE(storeFileIsCut(store).has_value());
    EXPECT_NE(storeFileIsCut(store)->find("cut short"), std::string::npos);
    EXPECT_EQ(storeFileIsCut(dir.file("missing")), std::nullopt);
}

}  // namespace
}  // namespace vantalo
