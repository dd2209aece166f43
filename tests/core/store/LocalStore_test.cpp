/*
 * Tests the local store. A new file must hold exactly the schema at version 7 and run the
 * first-business callback. Existing stores must report the version they hold, and a file that is
 * not a database must be refused and left as it was. Backups need a store and never overwrite an
 * earlier copy, and backup names follow local time. Finally, the data folder and its subfolders
 * are placed by an override first, then by environment variables.
 */
#include "store/LocalStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "platform/Logger.h"
#include "platform/Paths.h"
#include "store/Schema.h"
#include "store/SqlResultSet.h"
#include "support/TempDir.h"
#include "EnvironmentPaths.h"
#include "fakes/MemoryLogger.h"

namespace vantalo {
namespace {

namespace fs = std::filesystem;

TEST(LocalStoreTest, NewStoreHoldsExactlyTheSchemaTables) {
    test::TempDir dir;
    MemoryLogger log;
    bool firstBusinessMade = false;
    // The callback is called when the store is created new, as the flag shows.
    auto result = openLocalStore(dir.file(kStoreFileName), log, [&] { firstBusinessMade = true; });
    ASSERT_EQ(result.status, StoreOpenResult::Status::CreatedNew);
    EXPECT_TRUE(firstBusinessMade);
    EXPECT_EQ(result.version, 7);
    // schema_info holds a single row with the version.
    EXPECT_EQ(result.db->intForQuery("select version from schema_info"), 7);
    EXPECT_EQ(result.db->intForQuery("select count(*) from schema_info"), 1);

    std::vector<std::string> tables;
    // Ordering by rowid gives creation order with schema_info first. substr(12) removes the twelve
    // characters of the leading keywords, so the rest can be compared with the lower-case
    // statements.
    auto rs = result.db->executeQuery("select sql from sqlite_master where type = 'table' order by rowid");
    // SQLite records the statement with its first keywords in capitals.
    while (rs->next()) tables.push_back("create table" + rs->stringForColumn("sql")->substr(12));
    const std::vector<std::string> expected = {
        "create table schema_info (version integer)",
        "create table companies (uuid text, shouldSyncWithAddressBook integer, addressBookID text, firstName text, "
        "lastName text, companyName text, isCompany integer, phoneNumber text, emailAddress text, websiteURL text, "
        "addressStreet text, addressCity text, addressState text, addressZipcode text, addressCountryCode text, "
        "addressCountryKey text, isActiveClient integer, isBusiness integer, deletedOn real, clientOfBusinessUUID "
        "text, version integer, hasChangedSinceSync integer, defaultHourlyRate text, defaultDueDateIncrement "
        "integer, defaultDueOnReceipt integer, defaultTax1Label text, defaultTax2Label text, defaultTax1Rate text, "
        "defaultTax2Rate text, defaultTax2Cumulative integer, defaultMileageCost text, abbreviation text, "
        "nextInvoiceNumber integer, invoiceNumberSchemeData blob, defaultInvoiceFooter text, logoData blob, "
        "createdOn real, updatedOn real, defaultTemplate text)",
        "create table todos (uuid text, deletedOn real, name text, dueDate real, isComplete integer, "
        "todoOfClientUUID text, note text, invoiceUUID text, timeInSeconds integer, datePerformed real, createdOn "
        "real, updatedOn real)",
        "create table invoices (uuid text, deletedOn real, hasChangedSinceSync integer, invoiceNumber text, status "
        "text, sentDate real, dueDate real, dueOnReceipt integer, invoiceOfClientUUID text, tax1Label text, "
        "tax2Label text, tax1Rate text, tax2Rate text, tax2Cumulative integer, pdfData blob, currentTemplate text, "
        "pdfRepresentationIsOld integer, message text, createdOn real, updatedOn real)",
        "create table invoice_line_items (uuid text, deletedOn real, hasChangedSinceSync integer, "
        "lineItemOfInvoiceUUID text, lineItemDescription text, costType integer, fixedCost text, hourlyRate text, "
        "timeInSeconds integer, productCost text, quantityOfProduct text, mileageCost text, milesTraveled text, "
        "taxableForTax1 integer, taxableForTax2 integer, expenseCategoryUUID text, note text, createdOn real, "
        "updatedOn real, datePerformed real, blueprintOfBusinessUUID text)",
        "create table transactions (uuid text, deletedOn real, hasChangedSinceSync integer, "
        "transactionOfClientUUID text, transactionType text, transactionDate real, transactionValue text, "
        "transactionNote text, transactionRelatedToInvoiceUUID text, createdOn real, updatedOn real)",
        "create table expense_categories (uuid text, deletedOn real, hasChangedSinceSync integer, name text, "
        "expenseCategoryOfBusinessUUID text, createdOn real, updatedOn real)",
        "create table expenses (uuid text, deletedOn real, hasChangedSinceSync integer, expenseOfBusinessUUID "
        "text, date real, category_uuid text, note text, expenseRelatedToInvoiceLineItemUUID text, costType "
        "integer, fixedCost text, hourlyRate text, timeInSeconds integer, productCost text, quantityOfProduct text, "
        "mileageCost text, milesTraveled text, createdOn real, updatedOn real)",
        "create table reports (uuid text, deletedOn real, hasChangedSinceSync integer, reportOfBusinessUUID text, "
        "reportName text, shouldUseDateRange integer, startDate real, endDate real, reportTemplate text, "
        "shouldDeriveName integer, createdOn real, updatedOn real)",
        "create table word_pairs (uuid text, deletedOn real, createdOn real, updatedOn real, hasChangedSinceSync "
        "integer, wordPairOfBusinessUUID text, wordPairName text, wordPairValue text)",
        // The electronic-invoice fields beside the records, which older releases ignore.
        "create table einvoice_fields (recordUUID text not null, fieldName text not null, fieldValue text, primary "
        "key (recordUUID, fieldName))",
    };
    EXPECT_EQ(tables, expected);
    // Each record table's own create statement must match the entry at the same position after
    // schema_info.
    for (size_t i = 0; i < schema::recordTables().size(); ++i)
        EXPECT_EQ(schema::recordTables()[i]->createStatement(), expected[i + 1]);
    // Besides the tables, only the uuid indexes and the side table's key.
    EXPECT_EQ(result.db->intForQuery("select count(*) from sqlite_master where type = 'index'"), 10);
    // Ten indexes in all minus these nine leaves one, the side table's primary key.
    EXPECT_EQ(result.db->intForQuery("select count(*) from sqlite_master where type = 'index' and name like '%_uuid'"),
              9);
}

TEST(LocalStoreTest, ExistingStoreReportsItsVersion) {
    // Each case builds a file with raw SQLite before opening it as a store.
    const struct {
        const char* setup;
        StoreOpenResult::Status status;
        int version;
    } cases[] = {
        {"create table schema_info (version integer); insert into schema_info values (5);",
         StoreOpenResult::Status::Existing, 5},
        {"create table schema_info (version integer);", StoreOpenResult::Status::Existing, 0},
        {"create table schema_info (version integer); create temp table x (a); attach ':memory:' as other; "
         "create table other.schema_info (version integer);",
         StoreOpenResult::Status::Existing, 0},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        MemoryLogger log;
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(dir.file(kStoreFileName).c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, c.setup, nullptr, nullptr, nullptr), SQLITE_OK) << c.setup;
        sqlite3_close(raw);
        auto result = openLocalStore(dir.file(kStoreFileName), log);
        EXPECT_EQ(result.status, c.status) << c.setup;
        EXPECT_EQ(result.version, c.version) << c.setup;
    }
}

TEST(LocalStoreTest, DamagedOrForeignFilesAreRefusedUntouched) {
    test::TempDir dir;
    MemoryLogger log;
    {
        std::ofstream out(dir.file(kStoreFileName), std::ios::binary);
        out << "this is not a database, but somebody's file";
    }
    auto result = openLocalStore(dir.file(kStoreFileName), log);
    EXPECT_EQ(result.status, StoreOpenResult::Status::CouldNotOpen);
    // The file is reported as damaged, with one error that carries SQLite's not-a-database code.
    EXPECT_TRUE(result.damaged);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0].code, SQLITE_NOTADB);
    // Reading the file back shows the refused file was neither rewritten nor replaced.
    std::ifstream in(dir.file(kStoreFileName));
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "this is not a database, but somebody's file");
}

TEST(LocalStoreTest, BackupsNeverOverwriteAndNeedAStore) {
    test::TempDir dir;
    MemoryLogger log;
    std::string store = dir.file(kStoreFileName);
    std::string backups = dir.file("Backup");
    // With no store there is nothing to copy and the call fails, yet the backup folder is still
    // created.
    EXPECT_FALSE(createBackupOfLocalStoreWithName(store, backups, "a.sqlite", log));  // no store, no copy
    EXPECT_TRUE(fs::is_directory(backups));
    EXPECT_FALSE(fs::exists(backups + "/a.sqlite"));

    // Opening creates the store, and close releases the connection before the file is copied.
    openLocalStore(store, log).db->close();
    std::string name = generatedBackupName(Date{1700000000});
    // rfind starting at position 0 can only match at the start, so this checks the prefix.
    EXPECT_EQ(name.rfind("Vantalo_", 0), 0u);
    EXPECT_TRUE(createBackupOfLocalStoreWithName(store, backups, name, log));
    auto firstSize = fs::file_size(backups + "/" + name);
    // The same second again: the second copy fails, the first stays as it was.
    {
        // The extra table changes the store, so a second copy would differ from the first.
        DXDatabase db(store, log);
        ASSERT_TRUE(db.open());
        db.executeUpdate("create table more (a text)");
    }
    // A backup with this name already exists, so the second one is refused instead of replacing
    // the file.
    EXPECT_FALSE(createBackupOfLocalStoreWithName(store, backups, name, log));
    EXPECT_EQ(fs::file_size(backups + "/" + name), firstSize);
    DXDatabase copy(backups + "/" + name, log);
    ASSERT_TRUE(copy.open());
    // The copy lacks the table added later and still holds version 7, so it is the first backup,
    // unchanged.
    EXPECT_EQ(copy.intForQuery("select count(*) from sqlite_master where name = 'more'"), 0);
    EXPECT_EQ(copy.intForQuery("select version from schema_info"), 7);
}

TEST(LocalStoreTest, GeneratedBackupNameUsesLocalTime) {
    // Setting TZ to UTC and calling tzset fixes local time, so the expected name with its +0000
    // offset holds on any machine.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(generatedBackupName(Date{1700000000}), "Vantalo_11-14-2023 22-13-20 +0000.sqlite");
}

}  // namespace
}  // namespace vantalo

namespace vantalo {
namespace {

TEST(StoreLocationTest, DataFolderFollowsOverrideThenEnvironment) {
    // Without VANTALO_HOME, the store lives in a Vantalo folder under XDG_DATA_HOME.
    setenv("XDG_DATA_HOME", "/x/data", 1);
    unsetenv("VANTALO_HOME");
    EXPECT_EQ(storePath(EnvironmentPaths()), "/x/data/Vantalo/Vantalo.sqlite");
    // VANTALO_HOME takes precedence over XDG_DATA_HOME, and a path given to EnvironmentPaths takes
    // precedence over both.
    setenv("VANTALO_HOME", "/v/home", 1);
    EXPECT_EQ(backupFolder(EnvironmentPaths()), "/v/home/Backup");
    EXPECT_EQ(invoiceTemplatesFolder(EnvironmentPaths("/given")), "/given/InvoiceTemplates");
    EXPECT_EQ(reportTemplatesFolder(EnvironmentPaths("/given")), "/given/ReportTemplates");
    // Both variables are removed so later tests run without them.
    unsetenv("VANTALO_HOME");
    unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace vantalo
