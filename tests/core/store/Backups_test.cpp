#include "store/Backups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/Logger.h"
#include "store/LocalStore.h"
#include "support/StoreFile.h"
#include "support/TempDir.h"

namespace vantalo {
namespace {

constexpr double kHour = 3600, kDay = 86400;

// Regression: every writing command left a full copy of the store and none was
// ever removed (100 scripted writes: 3.5 GB). What a retention rule keeps.
TEST(BackupsTest, RetentionKeepsTheNewestAndOnePerDayAndNeverOtherFiles) {
    setenv("TZ", "UTC", 1);
    tzset();
    const Date now{1'800'000'000};
    auto launch = [&](double ago) {
        BackupFile f;
        f.date = Date{now.secondsSince1970 - ago};
        f.name = generatedBackupName(f.date);
        f.isLaunchBackup = true;
        return f;
    };
    auto other = [](const char* name) {
        BackupFile f;
        f.name = name;
        return f;
    };
    const struct {
        const char* name;
        std::vector<BackupFile> backups;
        RetentionRule rule;
        std::vector<size_t> removed;  // positions in `backups`
    } cases[] = {
        {"fewer than the last N: all stay", {launch(0), launch(kHour), launch(2 * kHour)}, {10, 30}, {}},
        {"beyond the last N on one day: the older ones go",
         {launch(0), launch(60), launch(120), launch(180)}, {2, 30}, {2, 3}},
        {"one per day stays for the last days",
         {launch(0), launch(60), launch(kDay), launch(kDay + 60), launch(2 * kDay)}, {1, 30}, {1, 3}},
        {"older than the daily window: gone",
         {launch(0), launch(40 * kDay), launch(41 * kDay)}, {1, 30}, {1, 2}},
        {"migration backups and other files are never removed",
         {launch(0), launch(60), other("Vantalo_MigrationBackupSchema5To6.sqlite"), other("mine.sqlite")}, {1, 0},
         {1}},
        {"the backup just made stays even with N 0", {launch(0), launch(60)}, {0, 0}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto removed = backupsToRemove(c.backups, c.rule, now);
        std::vector<std::string> expected;
        for (size_t i : c.removed) expected.push_back(c.backups[i].name);
        std::sort(removed.begin(), removed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(removed, expected);
    }
}

class NullLogger : public Logger {
public:
    void log(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

// A launch backup is a checked copy of the store as committed; a damaged store
// gives no backup; leftovers of killed runs are removed.
TEST(BackupsTest, LaunchBackupsAreCheckedCopiesAndLeftoversGo) {
    test::TempDir dir;
    NullLogger log;
    const std::string store = dir.file("Vantalo.sqlite"), folder = dir.file("Backup");
    ASSERT_EQ(test::storeExec(store, "create table schema_info (version integer); insert into schema_info values (7);"
                                     "create table t (x); insert into t values (42);"),
              "");
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/.backup-999999999.tmp") << "left by a killed run";
    ASSERT_TRUE(createLaunchBackup(store, folder, Date{1'800'000'000}, RetentionRule{}, log));
    auto list = listBackups(folder);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].isLaunchBackup);
    EXPECT_EQ(test::storeInt(folder + "/" + list[0].name, "select x from t"), 42);
    EXPECT_EQ(checkStoreFile(folder + "/" + list[0].name, false), "ok");
    EXPECT_FALSE(std::filesystem::exists(folder + "/.backup-999999999.tmp"));

    // Damage a page in the middle of the file: the copy fails its check and does not count.
    {
        std::fstream f(store, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4096 + 10);
        std::string junk(2000, '\xff');
        f.write(junk.data(), std::streamsize(junk.size()));
    }
    EXPECT_FALSE(createLaunchBackup(store, folder, Date{1'800'000'100}, RetentionRule{}, log));
    EXPECT_EQ(listBackups(folder).size(), 1u);
    EXPECT_EQ(newestGoodBackup(folder), list[0].name);
}

}  // namespace
}  // namespace vantalo
