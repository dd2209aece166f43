/*
 * Tests how a launch upgrades an older store schema, one step at a time, once the user agrees.
 * kVersion2Store holds the tables and a few rows of a version-2 store. The fixture writes it to
 * the store path, a scripted answer replies to the upgrade question, and each test reads the store
 * afterwards through a connection of its own. The tests cover a full upgrade, quitting at the
 * question, a step that fails, the copy of the original and its failure, and a read-only launch.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "app/AppController.h"
#include "store/Migrations.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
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

// The tables of a version-2 store, as the upgrade steps expect them.
constexpr const char* kVersion2Store = R"(
create table schema_info (version integer); insert into schema_info values (2);
create table companies (uuid text, shouldSyncWithAddressBook integer, addressBookID text, firstName text,
  lastName text, companyName text, isCompany integer, phoneNumber text, emailAddress text, websiteURL text,
  addressStreet text, addressCity text, addressState text, addressZipcode text, addressCountryCode text,
  addressCountryKey text, isActiveClient integer, isBusiness integer, deletedOn real, clientOfBusinessUUID text,
  version integer, hasChangedSinceSync integer, defaultHourlyRate text, defaultDueDateIncrement integer,
  defaultDueOnReceipt integer, defaultTax1Label text, defaultTax2Label text, defaultTax1Rate text,
  defaultTax2Rate text, defaultTax2Cumulative integer, defaultMileageCost text, abbreviation text,
  nextInvoiceNumber integer, invoiceNumberSchemeData blob, defaultInvoiceFooter text, logoData blob,
  createdOn real, updatedOn real);
create table todos (uuid text, deletedOn real, name text, dueDate real, isComplete integer, todoOfClientUUID text,
  note text, invoiceUUID text, timeInSeconds integer, datePerformed real);
create table invoices (uuid text, deletedOn real, hasChangedSinceSync integer, invoiceNumber text, status text,
  sentDate real, dueDate real, dueOnReceipt integer, invoiceOfClientUUID text, tax1Label text, tax2Label text,
  tax1Rate text, tax2Rate text, tax2Cumulative integer, pdfData blob, currentTemplate text,
  pdfRepresentationIsOld integer, message text, createdOn real, updatedOn real);
create table invoice_line_items (uuid text, deletedOn real, hasChangedSinceSync integer, lineItemOfInvoiceUUID text,
  lineItemDescription text, lineItemType text, serviceCost text, hourlyRate text, timeInSeconds integer,
  productCost text, quantityOfProduct text, mileageCost text, milesTraveled text, taxableForTax1 integer,
  taxableForTax2 integer, expenseCategoryUUID text, note text, createdOn real, updatedOn real, datePerformed real);
create table transactions (uuid text, deletedOn real, hasChangedSinceSync integer, transactionOfClientUUID text,
  transactionType text, transactionDate real, transactionValue text, transactionNote text,
  transactionRelatedToInvoiceUUID text);
create table expense_categories (uuid text, deletedOn real, hasChangedSinceSync integer, name text,
  expenseCategoryOfBusinessUUID text);
create table expenses (uuid text, deletedOn real, hasChangedSinceSync integer, expenseOfBusinessUUID text, date real,
  category_uuid text, note text, expenseRelatedToInvoiceLineItemUUID text, cost text, mileageCost text,
  milesTraveled text);
create table reports (uuid text, deletedOn real, hasChangedSinceSync integer, reportOfBusinessUUID text,
  reportName text, shouldUseDateRange integer, startDate real, endDate real, reportTemplate text,
  shouldDeriveName integer);
insert into companies (uuid, isBusiness, companyName, isCompany, isActiveClient, nextInvoiceNumber)
  values ('B1', 1, 'Old Business', 1, 1, 1001);
insert into invoice_line_items (uuid, lineItemType, serviceCost) values
  ('L1', 'Service', '120.5'), ('L2', 'Time', NULL), ('L3', 'Product', NULL), ('L4', 'Travel', NULL);
insert into expenses (uuid, expenseOfBusinessUUID, cost, mileageCost, milesTraveled) values ('E1', 'B1', '42.1', '1', '2');
insert into reports (uuid, reportName) values ('R1', 'Old report');
insert into todos (uuid, name) values ('T1', 'Call');
)";

class MigrationTest : public ::testing::Test {
protected:
    // Runs SQL directly on the store file the application will open; any error text fails the
    // check.
    void makeStore(const std::string& sql) { ASSERT_EQ(test::storeExec(storePath(paths), sql), ""); }
    std::string text(const std::string& sql) {
        test::StoreCell cell = test::firstCell(storePath(paths), sql);
        return cell.text.value_or("<none>");
    }
    // Each call builds a fresh controller on the same services, and it is destroyed when the call
    // returns.
    LaunchResult launch() {
        AppController app(AppServices{settings, ui, paths, clock, random, log, files});
        return app.launch();
    }

    test::TempDir dir;
    EnvironmentPaths paths{dir.path().string()};
    MemorySettings settings;
    test::ScriptedUserInterface ui;
    FixedClock clock{Date{1700000000}};
    SystemRandom random;
    MemoryLogger log;
    PosixFileOps files;
};

TEST_F(MigrationTest, Version2StoreIsUpgradedStepByStepAfterOneQuestion) {
    makeStore(kVersion2Store);
    ui.answer(0);  // "Upgrade Database"
    ASSERT_TRUE(launch().ok());
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, "Need to upgrade database.");
    // One progress title per step, 2→3 through 6→7, so each step ran in turn.
    EXPECT_EQ(ui.progressTitles, (std::vector<std::string>{"Upgrading From Schema 2 to 3", "Upgrading From Schema 3 to 4",
                                                            "Upgrading From Schema 4 to 5", "Upgrading From Schema 5 to 6",
                                                            "Upgrading From Schema 6 to 7"}));
    EXPECT_EQ(text("select version from schema_info"), "7");
    // The one report the version-2 store held is gone after the upgrade.
    EXPECT_EQ(text("select count(*) from reports"), "0");
    // The expense's old cost 42.1 becomes fixedCost with costType 1, and its mileage values 1 and
    // 2 read back as 0 and 0.
    EXPECT_EQ(text("select costType || ' ' || fixedCost from expenses"), "1 42.1");
    EXPECT_EQ(text("select mileageCost || ' ' || milesTraveled from expenses"), "0 0");
    // Ordered by uuid, L1 to L4 were Service, Time, Product and Travel, which become cost types 1
    // to 4.
    EXPECT_EQ(text("select group_concat(costType, ',') from (select costType from invoice_line_items order by uuid)"),
              "1,2,3,4");
    // The old serviceCost of the Service row is kept as fixedCost.
    EXPECT_EQ(text("select fixedCost from invoice_line_items where uuid = 'L1'"), "120.5");
    // The missing time stamps are filled with the clock's time, 1700000000, the same value for
    // both.
    EXPECT_EQ(text("select createdOn = updatedOn and createdOn = 1700000000 from todos"), "1");
    // lineItemType no longer exists once its values are carried into costType.
    EXPECT_EQ(text("select count(*) from pragma_table_info('invoice_line_items') where name = 'lineItemType'"), "0");
    // The two migration backups, before the steps that change time stamps and version 7.
    EXPECT_TRUE(fs::exists(dir.path() / "Backup" / "Vantalo_MigrationBackupSchema5To6.sqlite"));
    EXPECT_TRUE(fs::exists(dir.path() / "Backup" / "Vantalo_MigrationBackupSchema6To7.sqlite"));
    // The upgraded store then loads like any other.
    AppController again(AppServices{settings, ui, paths, clock, random, log, files});
    ASSERT_TRUE(again.launch().ok());
    ASSERT_TRUE(again.companyController().activeBusiness());
    EXPECT_EQ(again.companyController().activeBusiness()->companyName(), "Old Business");
}

TEST_F(MigrationTest, QuittingAtTheQuestionLeavesTheStoreUntouched) {
    makeStore(kVersion2Store);
    // The byte size is taken before launching so that any write to the file can be detected.
    auto before = fs::file_size(storePath(paths));
    ui.answer(1);  // "Quit Vantalo"
    // Answer 1 stops the launch before any step runs.
    EXPECT_EQ(launch().status, LaunchResult::Status::QuitRequested);
    EXPECT_EQ(text("select version from schema_info"), "2");
    EXPECT_EQ(text("select count(*) from reports"), "1");
    EXPECT_EQ(fs::file_size(storePath(paths)), before);
}

TEST_F(MigrationTest, AFailingStepKeepsTheStepsBeforeIt) {
    // Without the companies table the first step cannot add its column.
    makeStore(std::string(kVersion2Store) + "drop table companies;");
    ui.answer(0);
    // A failed step ends the launch as a quit, after the failure alert.
    EXPECT_EQ(launch().status, LaunchResult::Status::QuitRequested);
    EXPECT_EQ(ui.alerts.back().messageText, "Can not update database.");
    EXPECT_EQ(text("select version from schema_info"), "2");
    EXPECT_TRUE(log.contains("[db transactionErrors]"));
    EXPECT_EQ(text("select count(*) from sqlite_master where name = 'word_pairs'"), "0");  // rolled back
}

// Regression: the original was copied only before the steps 5 to 6 and 6 to 7, so a
// version-3 store whose step 4 to 5 failed ended at version 4 with its reports gone
// and nothing in the Backup folder to bring them back.
TEST_F(MigrationTest, TheOriginalIsCopiedBeforeTheFirstStepAndWithoutACopyNothingIsUpgraded) {
    // A launch on the empty folder writes a current store, which the next line sets back to
    // version 3 with one report.
    ASSERT_TRUE(launch().ok());  // a current store, then set back to version 3
    makeStore("update schema_info set version = 3; insert into reports (uuid, reportName) values ('R1', 'Kept');");
    // Its line items already have the column that step 4 to 5 adds: that step fails.
    ui.answer(0);
    EXPECT_EQ(launch().status, LaunchResult::Status::QuitRequested);
    // Step 3 to 4 succeeded and stays applied, and the report is gone; step 4 to 5 failed and left
    // version 4.
    EXPECT_EQ(text("select version from schema_info"), "4");
    EXPECT_EQ(text("select count(*) from reports"), "0");
    // The copy is named after the first step, 3 to 4, and holds the store as it was before any
    // step ran.
    const std::string original = (dir.path() / "Backup" / "Vantalo_MigrationBackupSchema3To4.sqlite").string();
    ASSERT_TRUE(fs::exists(original));
    EXPECT_EQ(test::firstCell(original, "select version from schema_info").text.value_or(""), "3");
    EXPECT_EQ(test::firstCell(original, "select reportName from reports").text.value_or(""), "Kept");

    // No copy can be made (the Backup folder is a file): the store stays as it is.
    fs::remove_all(dir.path() / "Backup");
    // A plain file at the Backup path stops the folder from being created, so the copy cannot be
    // made.
    std::ofstream((dir.path() / "Backup").string()) << "not a folder";
    const std::string before = test::fileBytes(storePath(paths));
    ui.answer(0);
    EXPECT_EQ(launch().status, LaunchResult::Status::QuitRequested);
    // The alert explains that the original could not be copied, and the bytes of the store stay
    // exactly the same.
    EXPECT_EQ(ui.alerts.back().informativeText, migrationtext::originalNotCopied);
    EXPECT_EQ(test::fileBytes(storePath(paths)), before);
}

// Reading never writes: an older store is left to a writer to upgrade.
TEST_F(MigrationTest, AReadingLaunchOfAnOlderStoreChangesNothing) {
    makeStore(kVersion2Store);
    const std::string before = test::fileBytes(storePath(paths));
    AppController app(AppServices{settings, ui, paths, clock, random, log, files});
    // A read-only launch refuses the older store outright.
    LaunchResult result = app.launch(AppController::LaunchMode::ReadOnly);
    EXPECT_EQ(result.status, LaunchResult::Status::Failed);
    EXPECT_NE(result.message.find("earlier release"), std::string::npos) << result.message;
    // No upgrade question is asked in read-only mode.
    EXPECT_TRUE(ui.alerts.empty());
    EXPECT_EQ(test::fileBytes(storePath(paths)), before);
}

}  // namespace
}  // namespace vantalo
