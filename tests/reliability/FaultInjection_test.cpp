#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>

#include "FaultyVfs.h"
#include "app/AppController.h"
#include "cli/ToolRun.h"
#include "controllers/CompanyController.h"
#include "exchange/ObjectGenerator.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Settings.h"
#include "store/Backups.h"
#include "store/LocalStore.h"
#include "support/ScriptedUserInterface.h"
#include "support/StoreFile.h"
#include "support/TempDir.h"
#include "EnvironmentPaths.h"
#include "PosixFileOps.h"
#include "fakes/FixedClock.h"
#include "fakes/MemoryLogger.h"
#include "fakes/MemorySettings.h"
#include "SystemRandom.h"

namespace vantalo {
namespace {

namespace fs = std::filesystem;
using Fault = test::FaultyVfs::Fault;

// The application on a data folder, as a person runs it.
struct Running {
    explicit Running(const test::TempDir& dir, MemorySettings& settings)
        : paths(dir.path().string()), app(AppServices{settings, ui, paths, clock, random, log, files}) {}
    test::ScriptedUserInterface ui;
    EnvironmentPaths paths;
    MemoryLogger log;
    PosixFileOps files;
    FixedClock clock{Date{1'800'000'000}};
    SystemRandom random;
    AppController app;
};

// A save that the disk, the file or the folder refuses gives the store-error alert
// with SQLite's reason, leaves the file as it was, and loses nothing: the next save
// that can write writes every change.
TEST(FaultInjectionTest, AFullDiskOrAReadOnlyFileOrFolderFailsTheSaveAndTheNextGoodSaveWritesEverything) {
    const struct {
        const char* name;
        Fault fault;
        int writesBeforeFailing;
        const char* reason;  // in the alert's informative text
    } cases[] = {
        {"a full disk at the first write", Fault::FullDisk, 0, "13: "},
        {"a full disk half-way through the save", Fault::FullDisk, 3, "13: "},
        {"a read-only store file", Fault::ReadOnlyFile, 0, "8: "},
        {"a read-only data folder (no journal)", Fault::ReadOnlyFolder, 0, "14: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        MemorySettings settings;
        Running running(dir, settings);
        ASSERT_TRUE(running.app.launch().ok());
        CompanyController& companies = running.app.companyController();
        const std::string store = running.app.storePath();
        const std::string before = test::fileBytes(store);

        std::vector<std::string> names;
        for (int i = 0; i < 40; ++i) {
            auto client = companies.createNewClient();
            names.push_back("Client " + std::to_string(i));
            client->setCompanyName(names.back());
        }
        companies.activeBusiness()->setCompanyName(std::string("Renamed"));

        {
            test::FaultyVfs vfs;
            vfs.arm(c.fault, c.writesBeforeFailing);
            EXPECT_FALSE(running.app.save());
        }
        ASSERT_FALSE(running.ui.alerts.empty());
        EXPECT_EQ(running.ui.alerts.back().messageText, "Could not save to database.");
        EXPECT_NE(running.ui.alerts.back().informativeText.find(c.reason), std::string::npos)
            << running.ui.alerts.back().informativeText;
        EXPECT_EQ(test::fileBytes(store), before);
        EXPECT_EQ(checkStoreFile(store, false), "ok");

        ASSERT_TRUE(running.app.save());
        EXPECT_EQ(test::storeInt(store, "select count(*) from companies where isBusiness = 0"), 40);
        EXPECT_EQ(test::storeInt(store, "select count(*) from companies where companyName = 'Renamed'"), 1);
        EXPECT_EQ(test::storeInt(store, "select count(*) from companies where companyName = 'Client 39'"), 1);
    }
}

// Regression: `generate` emptied the store in a transaction of its own before the new
// set was saved: a full disk then left an empty store (and the message "nothing was
// changed"), and the backup made before the save already held the emptied store.
TEST(FaultInjectionTest, AGeneratedSetThatCannotBeSavedLeavesTheOldStoreAndItsBackup) {
    test::TempDir dir;
    MemorySettings settings;
    Running running(dir, settings);
    ASSERT_TRUE(running.app.launch().ok());
    for (int i = 0; i < 5; ++i)
        running.app.companyController().createNewClient()->setCompanyName("Old " + std::to_string(i));
    ASSERT_TRUE(running.app.save());
    const std::string store = running.app.storePath();
    const std::string before = test::fileBytes(store);
    // The launch's backup is older than these clients; a later clock makes a new name.
    running.clock.advance(60);

    GeneratorCounts counts;
    counts.businesses = 2;
    counts.clients = 30;
    ObjectGenerator(running.app).replaceDataSet(counts);
    {
        test::FaultyVfs vfs;
        vfs.arm(Fault::FullDisk, 3);
        EXPECT_FALSE(running.app.save());
    }
    EXPECT_EQ(test::fileBytes(store), before);
    EXPECT_EQ(test::storeInt(store, "select count(*) from companies where companyName like 'Old %'"), 5);
    // The copy made first holds the old set.
    const std::string backups = dir.path().string() + "/Backup";
    ASSERT_FALSE(listBackups(backups).empty());
    EXPECT_EQ(test::storeInt(backups + "/" + listBackups(backups)[0].name,
                             "select count(*) from companies where companyName like 'Old %'"),
              5);

    // The next save that can write replaces the old set whole.
    ASSERT_TRUE(running.app.save());
    EXPECT_EQ(test::storeInt(store, "select count(*) from companies where companyName like 'Old %'"), 0);
    EXPECT_EQ(test::storeInt(store, "select count(*) from companies"), 2 * 31);
    EXPECT_EQ(checkStoreFile(store, false), "ok");
}

using BusyStoreTest = test::ToolTest;

// Regression: while another program held BEGIN EXCLUSIVE, every command spun at
// 22% CPU until the lock went away. A real lock held by another connection now
// ends each command within a bounded wait, with the reason, and changes nothing.
TEST_F(BusyStoreTest, ALockHeldByAnotherProgramEndsEveryCommandWithItsReason) {
    ASSERT_EQ(run("client add Ann").exitCode, 0);
    const std::string before = test::fileBytes(storePath());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(storePath().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const char* command : {"client list", "client add Bob"}) {
        SCOPED_TRACE(command);
        auto began = std::chrono::steady_clock::now();
        // `timeout` turns a hang into a failure instead of a stuck test.
        Result r = run(command, "", "timeout 60");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("Another program is using the store"), std::string::npos) << r.err;
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
    }
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(test::fileBytes(storePath()), before);
    ASSERT_EQ(run("client add Bob").exitCode, 0);
    EXPECT_EQ(storeText("select count(*) from companies where companyName = 'Bob'"), "1");
}

using ToolBackupTest = test::ToolTest;

// Regression: every writing command copied the whole store, even one that then
// failed, and none was ever removed. The tool backs up before its first write when
// the newest backup is older than the setting's age, never for a refused command
// or one that changes nothing.
TEST_F(ToolBackupTest, OnlyAWriteBacksUpAndOnlyWhenTheNewestBackupIsOld) {
    auto backups = [this] { return listBackups(dataDir() + "/Backup").size(); };
    ASSERT_EQ(run("client add Ann").exitCode, 0);
    EXPECT_EQ(backups(), 0u);  // a new store: nothing to back up before it
    for (const char* nothing : {"client set 'No Such Client' email=x", "client list", "invoice new Nobody",
                                "business use 'No Such Business'"}) {
        SCOPED_TRACE(nothing);
        run(nothing);
        EXPECT_EQ(backups(), 0u);
    }
    ASSERT_EQ(run("client add Bob").exitCode, 0);
    EXPECT_EQ(backups(), 1u);
    const std::string first = listBackups(dataDir() + "/Backup")[0].name;
    EXPECT_EQ(test::storeInt(dataDir() + "/Backup/" + first, "select count(*) from companies where companyName = 'Bob'"), 0);
    ASSERT_EQ(run("client add Cid").exitCode, 0);
    EXPECT_EQ(backups(), 1u);  // the newest is younger than an hour
}

}  // namespace
}  // namespace vantalo
