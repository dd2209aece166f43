#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "cli/ToolRun.h"
#include "store/Backups.h"

namespace vantalo {
namespace {

namespace fs = std::filesystem;

class DamagedStoreTest : public test::ToolTest {
protected:
    // A client with an invoice of one row, and one launch backup (made before the
    // second write) holding the client alone.
    void SetUp() override {
        ASSERT_EQ(run("client add Ann").exitCode, 0);
        ASSERT_EQ(run("invoice new Ann").exitCode, 0);
        ASSERT_EQ(run("invoice item 1001 fixedCost=5").exitCode, 0);
        auto backups = listBackups(backupFolder());
        ASSERT_EQ(backups.size(), 1u);
        backup = backups[0].name;
        pristine = test::fileBytes(storePath());
    }
    std::string backupFolder() const { return dataDir() + "/Backup"; }
    void writeStore(const std::string& bytes) { std::ofstream(storePath(), std::ios::binary) << bytes; }

    std::string backup, pristine;
};

// Regression: zeroing the page of the invoice rows made `invoice show` report a paid
// invoice with no rows, and a following `invoice set` wrote a wrong status into the
// good rows. Any read error stops the command before anything is written.
TEST_F(DamagedStoreTest, EveryCommandStopsNamingTheFileAndTheNewestGoodBackupAndWritesNothing) {
    const struct {
        const char* name;
        std::function<void(const std::string& store)> damage;
    } damages[] = {
        {"a zeroed page of the invoice rows", [](const std::string& store) {
             test::damageRootPageOf(store, "invoice_line_items");
         }},
        {"a file cut in half", [](const std::string& store) { fs::resize_file(store, fs::file_size(store) / 2); }},
        // Regression: with its last 1000 bytes gone the store read as a smaller data
        // set without any error; the tool listed what was left and wrote into it.
        {"the last 1000 bytes cut off",
         [](const std::string& store) { fs::resize_file(store, fs::file_size(store) - 1000); }},
        {"a header that is not a store's", [](const std::string& store) {
             std::fstream f(store, std::ios::in | std::ios::out | std::ios::binary);
             f.write("not a store at all", 18);
         }},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.name);
        writeStore(pristine);
        d.damage(storePath());
        const std::string damaged = test::fileBytes(storePath());
        for (const char* command : {"invoice show 1001", "--json invoice list", "client list",
                                    "invoice set 1001 status=Paid", "client add Bob"}) {
            SCOPED_TRACE(command);
            Result r = run(command);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_NE(r.err.find(storePath()), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("is damaged"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("\"" + backup + "\""), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("vantalo-cli backup restore"), std::string::npos) << r.err;
            EXPECT_EQ(test::fileBytes(storePath()), damaged);
        }
        EXPECT_EQ(listBackups(backupFolder()).size(), 1u);
    }
}

// The page of an index: loading never reads it, so only a write or a check finds it.
void overwriteRootPageOfIndex(const std::string& store, const std::string& index, char fill) {
    int page = test::storeInt(store, "select rootpage from sqlite_master where type = 'index' and name = '" + index + "'");
    int pageSize = test::storeInt(store, "pragma page_size");
    ASSERT_GE(page, 2);
    std::fstream f(store, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(std::streamoff(page - 1) * pageSize);
    std::string bytes(size_t(pageSize), fill);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

// Regression: a backup made before a write that failed quick_check only gave a
// warning, and the write went into the damaged store.
TEST_F(DamagedStoreTest, AWriteWhoseBackupFailsItsCheckIsRefusedAndWritesNothing) {
    ASSERT_EQ(run("settings set DXToolBackupIntervalSeconds 0").exitCode, 0);
    // The set-up's backup is dated earlier, so that this second's name is free.
    fs::rename(backupFolder() + "/" + backup, backupFolder() + "/Vantalo_01-01-2020 00-00-00 +0000.sqlite");
    overwriteRootPageOfIndex(storePath(), "companies_uuid", '\x7f');
    const std::string damaged = test::fileBytes(storePath());
    Result r = run("client add Bob");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("the backup made before writing failed its check"), std::string::npos) << r.err;
    EXPECT_EQ(test::fileBytes(storePath()), damaged);
    EXPECT_EQ(listBackups(backupFolder()).size(), 1u);
}

// Regression: with one byte of the companies' uuid index changed (quick_check still
// passes) an edit matched no row, and the tool said it was saved.
TEST_F(DamagedStoreTest, AnEditThatMatchesNoRowFailsTheWholeSave) {
    const std::string uuid = storeText("select uuid from companies where companyName = 'Ann'");
    ASSERT_EQ(uuid.size(), 36u);
    {
        // The index's copy of the key gets another last digit (its order stays); the
        // table keeps its own.
        int page = test::storeInt(storePath(), "select rootpage from sqlite_master where name = 'companies_uuid'");
        int pageSize = test::storeInt(storePath(), "pragma page_size");
        std::string bytes = test::fileBytes(storePath());
        const size_t start = size_t(page - 1) * size_t(pageSize);
        const size_t at = bytes.find(uuid, start);
        ASSERT_LT(at, start + size_t(pageSize));
        std::fstream f(storePath(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(at + 35));
        f.put(uuid[35] == '0' ? '1' : '0');
    }
    ASSERT_EQ(checkStoreFile(storePath(), true), "ok");
    const std::string before = test::fileBytes(storePath());
    Result r = run("client set Ann companyName=Renamed");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no row of companies has the uuid " + uuid), std::string::npos) << r.err;
    EXPECT_EQ(test::fileBytes(storePath()), before);
    // Nothing else of that save was written either.
    Result both = run("client add Bob");
    EXPECT_EQ(both.exitCode, 0) << both.err;
    EXPECT_EQ(storeText("select count(*) from companies where companyName = 'Renamed'"), "0");
}

// Regression: a row stored without a uuid got a new one at every load, so its edits
// matched no row and were lost without a word.
TEST_F(DamagedStoreTest, ARowWithoutAUuidGetsOneAtTheFirstWritingLaunch) {
    ASSERT_EQ(test::storeExec(storePath(), "update companies set uuid = null where companyName = 'Ann'"), "");
    // A reading command writes nothing, not even the uuid.
    ASSERT_EQ(run("client list").exitCode, 0);
    EXPECT_EQ(storeText("select count(*) from companies where uuid is null"), "1");

    Result r = run("client set Ann companyName=Anne");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(storeText("select count(*) from companies where uuid is null"), "0");
    EXPECT_EQ(storeText("select count(*) from companies where companyName = 'Anne'"), "1");
    const std::string uuid = storeText("select uuid from companies where companyName = 'Anne'");
    EXPECT_EQ(uuid.size(), 36u);
    ASSERT_EQ(run("client set Anne companyName=Annie").exitCode, 0);
    EXPECT_EQ(storeText("select uuid from companies where companyName = 'Annie'"), uuid);
}

TEST_F(DamagedStoreTest, BackupsAreListedWithTheirCheckAndARestoreKeepsTheDamagedStore) {
    test::damageRootPageOf(storePath(), "invoice_line_items");
    const std::string damaged = test::fileBytes(storePath());
    std::ofstream(backupFolder() + "/Vantalo_MigrationBackupSchema6To7.sqlite") << "damaged too";

    Result listed = run("--json backup list");
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    auto list = listed.json();
    ASSERT_EQ(list.size(), 2u);
    std::map<std::string, std::string> checks;
    for (const auto& b : list) checks[b["name"]] = b["check"];
    EXPECT_EQ(checks[backup], "ok");
    EXPECT_NE(checks["Vantalo_MigrationBackupSchema6To7.sqlite"], "ok");
    EXPECT_NE(run("backup list").out.find(backup), std::string::npos);

    // Replacing the store needs consent; a backup that fails its check is refused.
    Result unconfirmed = run("backup restore '" + backup + "'");
    EXPECT_EQ(unconfirmed.exitCode, 1);
    EXPECT_NE(unconfirmed.err.find("--yes"), std::string::npos) << unconfirmed.err;
    Result broken = run("--yes backup restore Vantalo_MigrationBackupSchema6To7.sqlite");
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_NE(broken.err.find("does not pass a full check"), std::string::npos) << broken.err;
    EXPECT_EQ(test::fileBytes(storePath()), damaged);

    Result restored = run("--yes --json backup restore '" + backup + "'");
    ASSERT_EQ(restored.exitCode, 0) << restored.err;
    const std::string kept = restored.json()["keptStore"];
    EXPECT_EQ(fs::path(kept).parent_path(), fs::path(dataDir()));
    EXPECT_EQ(test::fileBytes(kept), damaged);
    EXPECT_EQ(checkStoreFile(storePath(), false), "ok");
    Result clients = run("--json client list");
    ASSERT_EQ(clients.exitCode, 0) << clients.err;
    EXPECT_EQ(clients.json()[0]["companyName"], "Ann");
    EXPECT_EQ(run("client add Bob").exitCode, 0);
}

}  // namespace
}  // namespace vantalo
