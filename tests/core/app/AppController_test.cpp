/*
 * Tests the application controller against a real store file in a temporary folder. Each Launch
 * builds the services and an AppController, app.launch() opens the store, and destroying the
 * Launch ends that run, so tests relaunch to see what was saved. The fixture's settings and fixed
 * clock outlive every launch. count and exec reach the store file through their own connection, to
 * read what the application wrote or to change it underneath, for example with triggers that count
 * writes or make a save fail.
 */
#include "app/AppController.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "controllers/TransactionViewController.h"
#include "model/DXTransaction.h"
#include "model/DXWordPair.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "VCardAddressBook.h"
#include "store/LocalStore.h"
#include "fakes/FreshUUID.h"
#include "support/EarlierReleaseArchives.h"
#include "support/ScriptedUserInterface.h"
#include "support/StoreFile.h"
#include "support/TempDir.h"
#include "EnvironmentPaths.h"
#include "PosixFileOps.h"
#include "fakes/FixedClock.h"
#include "fakes/MemoryLogger.h"
#include "fakes/MemorySettings.h"
#include "fakes/SequenceRandom.h"
#include "SystemRandom.h"

namespace vantalo {
namespace {

namespace fs = std::filesystem;

// One launch of the application on a data folder; the folder and the settings
// outlive it so a test can launch again.
struct Launch {
    // Members are built in declaration order, so the interface, paths, logger, file operations and
    // system random source all exist before app takes them into its services; a given random
    // source replaces the system one.
    Launch(const test::TempDir& dir, MemorySettings& settings, FixedClock& clock, RandomSource* random = nullptr)
        : paths(dir.path().string()),
          app(AppServices{settings, ui, paths, clock, random ? *random : systemRandom, log, files}) {}
    // Gives access to the services the app was built with, so a test can set the address book
    // before launching.
    AppServices& services() { return app.services(); }
    test::ScriptedUserInterface ui;
    EnvironmentPaths paths;
    MemoryLogger log;
    PosixFileOps files;
    SystemRandom systemRandom;
    AppController app;
};

class AppControllerTest : public ::testing::Test {
protected:
    // Launches on the fixture's folder, settings and clock and expects success; destroying or
    // resetting the returned pointer ends that launch.
    std::unique_ptr<Launch> launch(AppController::LaunchMode mode = AppController::LaunchMode::Normal) {
        auto l = std::make_unique<Launch>(dir, settings, clock);
        LaunchResult result = l->app.launch(mode);
        EXPECT_TRUE(result.ok()) << result.message;
        return l;
    }

    // Runs SQL on the store file through a connection of its own.
    int count(const std::string& sql) { return test::storeInt(storePath(EnvironmentPaths(dir.path().string())), sql); }
    void exec(const std::string& sql) { ASSERT_EQ(test::storeExec(storePath(EnvironmentPaths(dir.path().string())), sql), "") << sql; }

    test::TempDir dir;
    MemorySettings settings;
    // A fixed instant stamped on what the launches write; clock.advance moves it for later saves.
    FixedClock clock{Date{1700000000}};
};

// Every record the application creates takes its uuid from the one source it is
// given: the same fixed sequence makes the same business and client on every run.
TEST_F(AppControllerTest, NewRecordsDrawTheirUUIDsFromTheGivenRandomSource) {
    // Each call launches on a folder and settings of its own, with a sequence seeded with 42.
    // Equal results from two folders therefore show that the business and client uuids depend on
    // the random source alone.
    auto firstLaunchUUIDs = [&](const test::TempDir& folder) {
        MemorySettings ownSettings;
        SequenceRandom random(42);
        Launch l(folder, ownSettings, clock, &random);
        EXPECT_TRUE(l.app.launch().ok());
        auto client = l.app.companyController().createNewClient();
        EXPECT_TRUE(client);
        return std::vector<std::string>{l.app.companyController().activeBusiness()->uuid(),
                                        client ? client->uuid().str() : ""};
    };
    test::TempDir other;
    const auto first = firstLaunchUUIDs(dir);
    EXPECT_EQ(firstLaunchUUIDs(other), first);
    // The business and the client take different uuids from the one sequence.
    EXPECT_NE(first[0], first[1]);
}

TEST_F(AppControllerTest, FirstLaunchCreatesTheStoreAndSavesOneBusiness) {
    auto l = launch();
    AppController& app = l->app;
    ASSERT_EQ(app.companyController().companies().size(), 1u);
    auto business = app.companyController().activeBusiness();
    ASSERT_TRUE(business);
    EXPECT_TRUE(business->isBusiness());
    EXPECT_FALSE(business->hasChangedSinceSave());
    EXPECT_TRUE(app.applicationIsFinishedLoadingFromSave());
    EXPECT_FALSE(app.undoManager().canUndo());
    // The first launch writes the single business row and stamps the store with schema version 7.
    EXPECT_EQ(count("select count(*) from companies where isBusiness = 1"), 1);
    EXPECT_EQ(count("select version from schema_info"), 7);
    // The launch backup found no store to copy.
    EXPECT_TRUE(fs::is_empty(dir.path() / "Backup"));
    for (const char* folder : {"InvoiceTemplates", "ReportTemplates", "Backup"})
        EXPECT_TRUE(fs::is_directory(dir.path() / folder)) << folder;
    // The new business starts with the default scheme: one business counter.
    ASSERT_EQ(business->invoiceNumberSchemeMutableArray().size(), 1u);
    // A new business carries a default mileage cost of 0.55, which a new client copies.
    EXPECT_EQ(business->defaultMileageCost().text(), "0.55");
}

TEST_F(AppControllerTest, RelaunchLoadsAndAnEditWritesExactlyOneUpdate) {
    std::string uuid;
    {
        auto l = launch();
        uuid = l->app.companyController().activeBusiness()->uuid();
        l->app.companyController().activeBusiness()->setCompanyName(std::string("Acme & Sons"));
        l->app.companyController().activeBusiness()->setDefaultTax1Rate(*Decimal::parse("8.25"));
        // Quitting through applicationShouldTerminate saves, and the relaunch reads that save
        // back.
        ASSERT_TRUE(l->app.applicationShouldTerminate());
    }
    // These triggers add one audit row for each update and each insert on companies, so audit
    // counts show how many rows each later step wrote.
    exec("create table audit (what text); create trigger audit_updates after update on companies begin "
         "insert into audit values ('update'); end; create trigger audit_inserts after insert on companies begin "
         "insert into audit values ('insert'); end;");
    auto l = launch();
    AppController& app = l->app;
    ASSERT_EQ(app.companyController().companies().size(), 1u);
    auto business = app.companyController().companyWithUUID(uuid);
    ASSERT_TRUE(business);
    EXPECT_EQ(app.companyController().activeBusiness(), business);
    EXPECT_EQ(business->companyName(), "Acme & Sons");
    EXPECT_EQ(business->defaultTax1Rate().text(), "8.25");
    EXPECT_EQ(count("select count(*) from audit"), 0);  // loading saved nothing

    clock.advance(60);
    business->setPhoneNumber(std::string("555-0100"));
    // After the clock moves 60 seconds, one edited field makes the autosave write exactly one
    // update, stamped 1700000000 + 60 = 1700000060.
    EXPECT_TRUE(app.autosaveTimerFire());
    EXPECT_EQ(count("select count(*) from audit where what = 'update'"), 1);
    EXPECT_EQ(count("select count(*) from audit where what = 'insert'"), 0);
    EXPECT_EQ(count("select updatedOn from companies"), 1700000060);
    EXPECT_TRUE(app.autosaveTimerFire());  // nothing changed: an empty transaction
    EXPECT_EQ(count("select count(*) from audit"), 1);
    // A launch backup was made of the existing store.
    EXPECT_FALSE(fs::is_empty(dir.path() / "Backup"));
}

TEST_F(AppControllerTest, SecondWriterIsRefusedUntilTheFirstQuits) {
    // The first writer holds the store. A second normal launch is refused with a message naming
    // the folder, while a read-only launch still loads the last saved state.
    auto first = launch();
    Launch second(dir, settings, clock);
    LaunchResult refused = second.app.launch();
    EXPECT_EQ(refused.status, LaunchResult::Status::Refused);
    EXPECT_NE(refused.message.find(dir.path().string()), std::string::npos);
    // A reader may look at the store as last saved.
    Launch reader(dir, settings, clock);
    EXPECT_TRUE(reader.app.launch(AppController::LaunchMode::ReadOnly).ok());
    EXPECT_EQ(reader.app.companyController().companies().size(), 1u);
    // Resetting the first launch ends it, after which a new writer is accepted.
    first.reset();
    Launch third(dir, settings, clock);
    EXPECT_TRUE(third.app.launch().ok());
}

TEST_F(AppControllerTest, DeletingABusinessHidesItsClientsAndUndoBringsThemBack) {
    auto l = launch();
    AppController& app = l->app;
    auto a = app.companyController().activeBusiness();
    auto client = app.companyController().createNewClient();
    auto b = app.companyController().createNewBusiness();
    // endEvent closes the creations into their own undo step before the deletion below.
    app.undoManager().endEvent();
    ASSERT_EQ(app.companyController().businessEditorList().size(), 2u);
    // Both the first business and a new one bill at 14 days, not due on receipt, and
    // their clients take that over.
    for (const auto& company : {a, b, client}) {
        EXPECT_FALSE(company->defaultDueOnReceipt()) << *company->displayName();
        EXPECT_EQ(company->defaultDueDateIncrement(), 14);
    }
    EXPECT_EQ(app.companyController().activeBusiness(), a);  // a new business does not become active

    app.companyController().businessEditorSelection = {a};
    // The scripted interface answers the next alert with its first button.
    l->ui.answer(0);  // "Delete"
    // The deletion is wrapped in one undo group, so a single undo restores both the business and
    // its client.
    app.undoManager().beginUndoGrouping();
    app.companyController().deletedCurrentlySelectedBusiness();
    app.undoManager().endUndoGrouping();
    ASSERT_EQ(l->ui.alerts.size(), 1u);
    EXPECT_EQ(l->ui.alerts[0].messageText, "Delete Business " + *a->displayName() + "?");
    EXPECT_TRUE(a->isDeleted());
    EXPECT_TRUE(client->isDeleted());
    // isDeleted is true while deletedOn stays empty, so the client counts as deleted through its
    // business.
    EXPECT_FALSE(client->deletedOn().has_value());  // no dependant changes
    EXPECT_EQ(app.companyController().activeBusiness(), b);
    EXPECT_EQ(app.companyController().businessEditorSelection, std::vector<std::shared_ptr<DXCompany>>{b});
    EXPECT_EQ(app.companyController().businesses().size(), 2u);  // still there, only deleted
    EXPECT_EQ(app.companyController().activeBusinessMenu().size(), 2u);  // B and "Edit…"

    app.undoManager().undo();
    EXPECT_FALSE(a->isDeleted());
    EXPECT_FALSE(client->isDeleted());
    EXPECT_EQ(app.companyController().activeBusiness(), b);  // stays inactive until chosen
}

TEST_F(AppControllerTest, TheLastBusinessCannotBeDeleted) {
    auto l = launch();
    // With only one business, the deletion is refused with an alert and nothing is marked deleted.
    l->app.companyController().businessEditorSelection = {l->app.companyController().activeBusiness()};
    l->app.companyController().deletedCurrentlySelectedBusiness();
    ASSERT_EQ(l->ui.alerts.size(), 1u);
    EXPECT_EQ(l->ui.alerts[0].messageText, "Can not delete business.");
    EXPECT_FALSE(l->app.companyController().activeBusiness()->isDeleted());
}

TEST_F(AppControllerTest, NewClientCopiesTheBusinessDefaultsButNotItsCounter) {
    auto l = launch();
    auto business = l->app.companyController().activeBusiness();
    business->setDefaultTax1Label(std::string("GST"));
    business->setDefaultTax1Rate(*Decimal::parse("5"));
    // The business counter is set to 4711, yet the new client starts its own counter at 1001.
    business->setNextInvoiceNumber(4711);
    auto client = l->app.companyController().createNewClient();
    EXPECT_EQ(client->companyName(), "New Client");
    EXPECT_EQ(client->clientOfBusinessUUID(), business->uuid());
    EXPECT_EQ(client->defaultTax1Label(), "GST");
    EXPECT_EQ(client->defaultTax1Rate().text(), "5");
    EXPECT_EQ(client->nextInvoiceNumber(), 1001);
    EXPECT_EQ(client->defaultMileageCost().text(), "0.55");
    EXPECT_EQ(l->app.companyController().selectedClient(), client);
    l->app.undoManager().endEvent();
    // The creation appears in the undo menu as Insert Company.
    EXPECT_EQ(l->app.undoManager().undoActionName(), "Insert Company");
}

TEST_F(AppControllerTest, ClientListGroupsAndDeletionQuestions) {
    auto l = launch();
    AppController& app = l->app;
    auto zed = app.companyController().createNewClient();
    zed->setCompanyName(std::string("zed"));
    auto amy = app.companyController().createNewClient();
    amy->setCompanyName(std::string("Amy"));
    auto bob = app.companyController().createNewClient();
    bob->setCompanyName(std::string("bob"));
    auto list = app.companyController().clientList();
    ASSERT_EQ(list.active.size(), 3u);
    EXPECT_EQ(list.active[0], amy);  // case-insensitive order
    EXPECT_EQ(list.active[1], bob);

    app.companyController().selectedClients = {bob};
    // Toggling moves the client to the inactive list and keeps it selected.
    app.companyController().toggleActiveStatusForSelectedClient();
    list = app.companyController().clientList();
    EXPECT_EQ(list.inactive, std::vector<std::shared_ptr<DXCompany>>{bob});
    EXPECT_EQ(app.companyController().selectedClient(), bob);

    // The suppression box checked in the first question: the second is not asked.
    app.companyController().selectedClients = {amy, zed};
    // The answer is the first button with the suppression box checked, so one alert covers both
    // clients and the suppression is kept under the clients' alert key.
    l->ui.answer(0, true);
    app.companyController().deletedCurrentlySelectedClientsInSourceList();
    EXPECT_EQ(l->ui.alerts.size(), 1u);
    EXPECT_TRUE(amy->isDeleted());
    EXPECT_TRUE(zed->isDeleted());
    EXPECT_TRUE(app.alerts().alertSuppressionStateOfAlert("DXDeleteWarningForClients"));

    // reset clears the suppression, so the next deletion asks again, and answering Cancel leaves
    // the client in place.
    app.alerts().reset();
    app.companyController().selectedClients = {bob};
    l->ui.answer(1);  // "Cancel"
    app.companyController().deletedCurrentlySelectedClientsInSourceList();
    EXPECT_FALSE(bob->isDeleted());
}

TEST_F(AppControllerTest, UpdateExistingClientsCopiesOnlyTheChosenFields) {
    auto l = launch();
    auto business = l->app.companyController().activeBusiness();
    auto client = l->app.companyController().createNewClient();
    business->setDefaultInvoiceFooter(std::string("Thank you"));
    business->setDefaultHourlyRate(Decimal(120));
    // Only defaultInvoiceFooter is copied. The client's hourly rate stays at the 75 it took when
    // created, not the business's new 120.
    l->app.companyController().updateExistingClients(*business, {"defaultInvoiceFooter"});
    EXPECT_EQ(client->defaultInvoiceFooter(), "Thank you");
    EXPECT_EQ(client->defaultHourlyRate().text(), "75");
}

// Regression: the setting is shared by every data folder, so after `business use` in
// folder B, folder A had no active business and its commands failed.
TEST_F(AppControllerTest, ActiveBusinessOfAnotherStoreFallsBackToTheLastBusinessWithoutWritingTheSetting) {
    std::string first;
    {
        auto l = launch();
        first = l->app.companyController().activeBusiness()->uuid();
    }
    // A uuid of no company and an empty value both fall back to the business of the first launch,
    // and the stored setting is left unchanged.
    for (const char* stored : {"NOT-A-COMPANY", ""}) {
        settings.setValueForKey("DXActiveBusinessUUID", Value(stored));
        auto l = launch();
        ASSERT_NE(l->app.companyController().activeBusiness(), nullptr) << stored;
        EXPECT_EQ(l->app.companyController().activeBusiness()->uuid(), first);
        EXPECT_EQ(settings.stringForKey("DXActiveBusinessUUID"), stored);
    }
}

// Regression: `business add Second` made Second the active business of the next
// command (the setting was empty, so the launch took the last business), and a
// launch could take a deleted business, hiding everything added afterwards.
TEST_F(AppControllerTest, ANewBusinessStaysInactiveAcrossLaunchesAndADeletedOneIsNeverActive) {
    std::shared_ptr<DXCompany> first, second;
    {
        auto l = launch();
        // The first launch leaves the active business setting empty.
        EXPECT_EQ(settings.stringForKey("DXActiveBusinessUUID"), "");
        first = l->app.companyController().activeBusiness();
        second = l->app.companyController().createNewBusiness();
        EXPECT_EQ(l->app.companyController().activeBusiness(), first);
        ASSERT_TRUE(l->app.save());
    }
    {
        auto l = launch();
        EXPECT_EQ(l->app.companyController().activeBusiness()->uuid(), first->uuid());
        // Whatever names the active business, a deleted one is passed over.
        auto stillFirst = l->app.companyController().companyWithUUID(first->uuid());
        // The first business is marked deleted, and the save stores that.
        stillFirst->setDeletedOn(clock.now());
        ASSERT_TRUE(l->app.save());
    }
    // Whether the setting names the deleted business or nothing, the launch picks the second
    // business, the only one not deleted.
    for (const std::string& stored : {first->uuid().str(), std::string()}) {
        settings.setValueForKey("DXActiveBusinessUUID", Value(stored));
        auto l = launch();
        ASSERT_NE(l->app.companyController().activeBusiness(), nullptr) << stored;
        EXPECT_EQ(l->app.companyController().activeBusiness()->uuid(), second->uuid()) << stored;
        EXPECT_FALSE(l->app.companyController().activeBusiness()->isDeleted());
    }
    // With the last business deleted, the one before it.
    {
        settings.setValueForKey("DXActiveBusinessUUID", Value(std::string()));
        auto l = launch();
        // The first business is restored and the second deleted, so with an empty setting the next
        // launch takes the first.
        l->app.companyController().companyWithUUID(first->uuid())->setDeletedOn(std::nullopt);
        l->app.companyController().companyWithUUID(second->uuid())->setDeletedOn(clock.now());
        ASSERT_TRUE(l->app.save());
    }
    auto l = launch();
    EXPECT_EQ(l->app.companyController().activeBusiness()->uuid(), first->uuid());
}

// A statement that fails half-way rolls the save back; the records written before
// it are written again by the next save, and nothing is lost.
TEST_F(AppControllerTest, SaveFailingHalfWayIsRetriedFullyByTheNextSave) {
    auto l = launch();
    AppController& app = l->app;
    auto first = app.companyController().createNewClient();
    first->setCompanyName(std::string("First"));
    auto second = app.companyController().createNewClient();
    second->setCompanyName(std::string("Boom"));
    app.companyController().activeBusiness()->setCompanyName(std::string("Renamed"));
    // The trigger aborts the insert of the client named Boom, so the save fails part way through
    // its statements.
    exec("create trigger refuse_boom before insert on companies when new.companyName = 'Boom' "
         "begin select raise(abort, 'refused for the test'); end;");

    EXPECT_FALSE(app.save());
    ASSERT_FALSE(l->ui.alerts.empty());
    EXPECT_EQ(l->ui.alerts.back().messageText, "Could not save to database.");
    EXPECT_NE(l->ui.alerts.back().informativeText.find("refused for the test"), std::string::npos);
    // The first client's insert was rolled back with the rest. The store still holds just one
    // company, and the records stay marked as changed and not inserted.
    EXPECT_EQ(count("select count(*) from companies"), 1);
    EXPECT_TRUE(first->hasChangedSinceSave());
    EXPECT_FALSE(first->hasBeenInsertedIntoDB());
    EXPECT_TRUE(app.companyController().activeBusiness()->hasChangedSinceSave());

    exec("drop trigger refuse_boom");
    EXPECT_TRUE(app.save());
    // With the trigger dropped, the next save writes both clients and the rename, giving three
    // companies.
    EXPECT_EQ(count("select count(*) from companies"), 3);
    EXPECT_EQ(count("select count(*) from companies where companyName = 'Renamed'"), 1);
    EXPECT_EQ(count("select count(*) from companies where companyName = 'First'"), 1);
}

TEST_F(AppControllerTest, QuitWithARunningTimerAsksAndCancelKeepsRunning) {
    auto l = launch();
    AppController& app = l->app;
    bool stopped = false;
    // The lifecycle hooks are replaced so the test decides whether a timer runs and sees whether
    // the timers get stopped.
    app.lifecycle().anyTimerIsRunning = [] { return true; };
    app.lifecycle().stopAllTimers = [&] { stopped = true; };
    app.companyController().activeBusiness()->setCompanyName(std::string("Unsaved"));
    l->ui.answer(1);  // "Cancel"
    // Cancel keeps the application running, with no timers stopped and nothing saved.
    EXPECT_FALSE(app.applicationShouldTerminate());
    EXPECT_EQ(l->ui.alerts.back().messageText, "There is an active timer running. Quit Anyway?");
    EXPECT_FALSE(stopped);
    EXPECT_EQ(count("select count(*) from companies where companyName = 'Unsaved'"), 0);
    l->ui.answer(0);  // "Quit Vantalo"
    // Quit stops the timers and saves before terminating.
    EXPECT_TRUE(app.applicationShouldTerminate());
    EXPECT_TRUE(stopped);
    EXPECT_EQ(count("select count(*) from companies where companyName = 'Unsaved'"), 1);
}

TEST_F(AppControllerTest, AlertSuppressionsPersistAndCanBeReset) {
    {
        auto l = launch();
        l->app.alerts().setAlertSuppressionStateOfAlert(true, "DXDeleteWarningForInvoices");
        EXPECT_FALSE(l->app.alerts().alertSuppressionStateOfAlert("DXDeleteWarningForClients"));
        ASSERT_TRUE(l->app.applicationShouldTerminate());
    }
    auto l = launch();
    // The suppression set before the quit is still in force after the relaunch.
    EXPECT_TRUE(l->app.alerts().alertSuppressionStateOfAlert("DXDeleteWarningForInvoices"));
    // The first button confirms the reset, after which a second alert reports it.
    l->ui.answer(0);
    l->app.alerts().turnOnAllAlerts();
    EXPECT_EQ(l->ui.alerts[0].messageText, "Turn On All Alerts?");
    EXPECT_EQ(l->ui.alerts[1].messageText, "Alerts Reset!");
    EXPECT_FALSE(l->app.alerts().alertSuppressionStateOfAlert("DXDeleteWarningForInvoices"));
}

TEST_F(AppControllerTest, WordPairsGiveLabelsAndPairsOfUnknownBusinessesAreDropped) {
    {
        auto l = launch();
        AppController& app = l->app;
        app.companyController().businessEditorSelection = {app.companyController().activeBusiness()};
        auto total1 = app.companyController().createNewWordPair();
        total1->setWordPairName(std::string("Total"));
        total1->setWordPairValue(std::string("Sum"));
        auto total2 = app.companyController().createNewWordPair();
        total2->setWordPairName(std::string("Total"));
        total2->setWordPairValue(std::string("Amount"));
        auto empty = app.companyController().createNewWordPair();
        empty->setWordPairName(std::string("Blank"));
        empty->setWordPairValue(std::nullopt);
        auto labels = app.companyController().activeBusiness()->labels();
        // With two pairs named Total, labels gives the value of the later one, Amount; a pair with
        // no value gives an empty label.
        EXPECT_EQ(labels["Total"], "Amount");
        EXPECT_EQ(labels["Blank"], "");
        app.undoManager().endEvent();
        app.companyController().selectedWordPairs = {total2};
        app.companyController().deletedCurrentlySelectedWordPairs();
        app.undoManager().endEvent();
        // With the later pair deleted the earlier value Sum shows, and undo brings Amount back.
        EXPECT_EQ(app.companyController().activeBusiness()->labels()["Total"], "Sum");
        app.undoManager().undo();
        EXPECT_EQ(app.companyController().activeBusiness()->labels()["Total"], "Amount");
        ASSERT_TRUE(app.applicationShouldTerminate());
    }
    // A pair of a business that does not exist is written straight to the store, and the launch
    // drops it.
    exec("insert into word_pairs (uuid, wordPairOfBusinessUUID, wordPairName, wordPairValue) "
         "values ('ORPHAN', 'NO-SUCH-BUSINESS', 'x', 'y')");
    auto l = launch();
    // The pairs made above (the built-in themes' default pairs come beside them).
    const auto& pairs = l->app.companyController().activeBusiness()->wordPairArray();
    // The value test leaves out a Total pair whose value is Total itself, so only Blank, Sum and
    // Amount count, giving 3.
    EXPECT_EQ(std::count_if(pairs.begin(), pairs.end(),
                            [](const auto& p) {
                                return p->wordPairName() == "Blank" ||
                                       (p->wordPairName() == "Total" && p->wordPairValue() != "Total");
                            }),
              3);
    EXPECT_EQ(l->app.companyController().activeBusiness()->labels()["Total"], "Amount");
}

TEST_F(AppControllerTest, StoresOfOtherVersionsAreRefused) {
    // Version 1 asks to quit, while 0 and 8, one past the 7 the store is stamped with, fail the
    // launch.
    const struct {
        int version;
        LaunchResult::Status status;
    } cases[] = {{1, LaunchResult::Status::QuitRequested},
                 {0, LaunchResult::Status::Failed},
                 {8, LaunchResult::Status::Failed}};
    for (const auto& c : cases) {
        test::TempDir other;
        sqlite3* db = nullptr;
        // Each case makes a store file that holds only a schema_info table with that version.
        sqlite3_open((other.path() / "Vantalo.sqlite").c_str(), &db);
        std::string sql = "create table schema_info (version integer); insert into schema_info values (" +
                          std::to_string(c.version) + ");";
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        Launch l(other, settings, clock);
        EXPECT_EQ(l.app.launch().status, c.status) << c.version;
    }
}

}  // namespace
}  // namespace vantalo

namespace vantalo {
namespace {

// A store whose company row holds the scheme and the logo as an earlier release
// archived them.
TEST_F(AppControllerTest, StoreOfAnEarlierReleaseLoadsSchemeAndLogo) {
    // A first launch makes the store, and resetting it ends the launch before the blobs are
    // replaced underneath.
    launch().reset();
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 120, 0, 0, 0,
                 40, 8, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes scheme = test::earlierReleaseScheme();
    // The logo bytes are wrapped as an earlier release archived an image, and after loading the
    // logo must equal them exactly.
    Bytes logo = test::earlierReleaseImage(png, "NSBitmapImageRep", "NSTIFFRepresentation");
    sqlite3* db = nullptr;
    sqlite3_open(storePath(EnvironmentPaths(dir.path().string())).c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    // One statement writes both blobs into every company row, here the single business.
    // SQLITE_STATIC needs both buffers alive until the step, which the locals are.
    sqlite3_prepare_v2(db, "update companies set invoiceNumberSchemeData = ?, logoData = ?", -1, &stmt, nullptr);
    sqlite3_bind_blob(stmt, 1, scheme.data(), int(scheme.size()), SQLITE_STATIC);
    sqlite3_bind_blob(stmt, 2, logo.data(), int(logo.size()), SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);
    sqlite3_close(db);

    auto l = launch();
    auto business = l->app.companyController().activeBusiness();
    const ValueList& loaded = business->invoiceNumberSchemeMutableArray();
    // The earlier scheme loads as three parts: a text prefix, a token dictionary and a separator.
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0], Value("INV-"));
    ASSERT_TRUE(loaded[1].dictionaryValue());
    EXPECT_EQ(loaded[1].dictionaryValue()->at("tokenValue"), Value("{{nextBusinessInvoiceNumber3}}"));
    EXPECT_EQ(loaded[2], Value("/"));
    ASSERT_TRUE(business->businessLogo());
    EXPECT_EQ(*business->businessLogo(), png);
    EXPECT_EQ(business->businessLogoWidth(), 120);
    // The logo cache file the invoice HTML points at.
    EXPECT_TRUE(fs::exists(dir.path() / (business->uuid() + ".png")));

    // Written back in our form, it reads the same.
    business->setPhoneNumber(std::string("1"));
    // The edit marks the business changed, so quitting writes the row back, and the relaunch must
    // read the same scheme and logo.
    ASSERT_TRUE(l->app.applicationShouldTerminate());
    l.reset();
    auto again = launch();
    EXPECT_EQ(again->app.companyController().activeBusiness()->invoiceNumberSchemeMutableArray(), loaded);
    EXPECT_EQ(*again->app.companyController().activeBusiness()->businessLogo(), png);
}

TEST_F(AppControllerTest, DamagedBlobsLeaveTheFieldEmptyAndLoadingGoesOn) {
    launch().reset();
    // Both blobs are replaced with bytes that do not decode. The launch still succeeds, leaving
    // each field empty and logging each failure.
    exec("update companies set invoiceNumberSchemeData = x'00010203', logoData = x'62706c697374'");
    auto l = launch();
    EXPECT_TRUE(l->app.companyController().activeBusiness()->invoiceNumberSchemeMutableArray().empty());
    EXPECT_FALSE(l->app.companyController().activeBusiness()->businessLogo());
    EXPECT_TRUE(l->log.contains("Could not read an invoice number scheme"));
    EXPECT_TRUE(l->log.contains("Could not read a business logo"));
}

}  // namespace
}  // namespace vantalo

namespace vantalo {
namespace {

TEST_F(AppControllerTest, FirstBusinessComesFromTheMeCardAndMissingCardsStopSyncing) {
    test::TempDir cards;
    // Rewrites the one card file the address book reads.
    auto write = [&](const std::string& text) {
        std::ofstream out(cards.file("people.vcf"));
        out << text;
    };
    write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ME-1\r\nN:Lee;Ann;;;\r\nORG:Lee Design\r\n"
          "EMAIL;TYPE=home:ann@home.example\r\nEMAIL;TYPE=work:ann@lee.example\r\n"
          "ADR;TYPE=work:;;1 Main St;Springfield;IL;62701;USA\r\nX-ABShowAs:COMPANY\r\nEND:VCARD\r\n");
    // The book's second argument matches the card's work email address, and that card gives the
    // first business its data.
    VCardAddressBook book(cards.path().string(), "ann@lee.example");
    {
        Launch l(dir, settings, clock);
        // The address book is set on the services before launching, so the first launch can read
        // the card.
        l.services().addressBook = &book;
        ASSERT_TRUE(l.app.launch().ok());
        auto business = l.app.companyController().activeBusiness();
        EXPECT_EQ(business->addressBookID(), "ME-1");
        EXPECT_TRUE(business->shouldSyncWithAddressBook());
        EXPECT_EQ(business->companyName(), "Lee Design");
        EXPECT_EQ(business->emailAddress(), "ann@lee.example");  // the work entry wins
        EXPECT_EQ(business->addressCity(), "Springfield");
        EXPECT_TRUE(business->isCompany());
        ASSERT_TRUE(l.app.applicationShouldTerminate());
    }
    // The card is replaced by one with another UID, and reload makes the book see the change.
    write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:SOMEONE-ELSE\r\nFN:X\r\nEND:VCARD\r\n");
    book.reload();
    Launch l(dir, settings, clock);
    l.services().addressBook = &book;
    ASSERT_TRUE(l.app.launch().ok());
    auto business = l.app.companyController().activeBusiness();
    // With its card gone, the business stops syncing and loses the card id but keeps the stored
    // name, and one alert says so.
    EXPECT_FALSE(business->shouldSyncWithAddressBook());
    EXPECT_EQ(business->addressBookID(), "");
    EXPECT_EQ(business->companyName(), "Lee Design");  // the stored contact data stays
    ASSERT_EQ(l.ui.alerts.size(), 1u);
    EXPECT_EQ(l.ui.alerts[0].messageText, "Client Address Book card is missing.");
    EXPECT_EQ(l.ui.alerts[0].informativeText,
              "The Address Book card for client 'Lee Design' can not be found. This client will no longer try to "
              "update its contact info from the address book.");
}

}  // namespace
}  // namespace vantalo

namespace vantalo {
namespace {

// Every figure of an invoice and its client's account, as text, to the last digit.
std::vector<std::string> figuresOf(const DXInvoice& i, const DXCompany& client) {
    std::vector<std::string> f;
    // The ten invoice figures come first, so index 5 is the total cost and index 8 the total due.
    // One cost per line item follows, then the client balance (not a number when absent) and the
    // status.
    for (const Decimal& d : {i.subtotalCost(), i.taxable1(), i.tax1Cost(), i.taxable2(), i.tax2Cost(), i.totalCost(),
                             i.totalPaid(), i.depositPaid(), i.totalDue(), i.totalTimeAsHours()})
        f.push_back(d.text());
    for (const auto& row : i.lineItemArray()) f.push_back(row->cost().text());
    f.push_back(client.clientBalance().value_or(Decimal::notANumber()).text());
    f.push_back(i.status());
    return f;
}

TEST_F(AppControllerTest, InvoicesRowsAndTransactionsReloadWithTheSameFigures) {
    std::vector<std::string> before;
    std::string invoiceUUID, clientUUID;
    {
        auto l = launch();
        AppController& app = l->app;
        auto client = app.companyController().createNewClient();
        clientUUID = client->uuid();
        // The invoice is built directly and handed to the invoice controller, and it is published
        // with two taxes, the second cumulative.
        auto invoice = std::make_shared<DXInvoice>(freshUUID(), clock.now());
        invoiceUUID = invoice->uuid();
        invoice->setInvoiceOfClientUUID(client->uuid());
        invoice->setStatus("Published");
        invoice->setTax1Label(std::string("GST"));
        invoice->setTax1Rate(*Decimal::parse("5"));
        invoice->setTax2Label(std::string("PST"));
        invoice->setTax2Rate(*Decimal::parse("7"));
        invoice->setTax2Cumulative(true);
        app.invoiceController().addInvoice(invoice);
        // Adds a line item of the given cost type to the invoice and returns it so its fields can
        // be set.
        auto row = [&](int32_t type) {
            auto r = std::make_shared<DXInvoiceLineItem>(freshUUID(), clock.now());
            r->setLineItemOfInvoiceUUID(invoice->uuid());
            r->setCostType(type);
            invoice->addLineItem(r);
            return r;
        };
        row(costtype::fixed)->setFixedCost(*Decimal::parse("100.00"));
        auto time = row(costtype::time);
        // 1000 seconds at 35.00 an hour costs 9.72. With 100.00 and 3 × 1.333 = 3.999 that gives
        // the subtotal 113.719.
        time->setTimeInSeconds(1000);
        time->setHourlyRate(*Decimal::parse("35.00"));
        time->setTaxableForTax2(false);
        auto product = row(costtype::product);
        product->setProductCost(*Decimal::parse("1.333"));
        product->setQuantityOfProduct(*Decimal::parse("3"));
        // A deleted row is saved but not loaded back, so the table holds five rows and the
        // reloaded invoice four.
        auto gone = row(costtype::fixed);
        gone->setFixedCost(*Decimal::parse("999"));
        gone->setDeletedOn(clock.now());
        // A blueprint line item belongs to the business rather than the invoice and reloads into
        // the blueprint list.
        auto blueprint = std::make_shared<DXInvoiceLineItem>(freshUUID(), clock.now());
        blueprint->setBlueprintOfBusinessUUID(app.companyController().activeBusiness()->uuid());
        app.invoiceController().addLineItemBlueprint(blueprint);

        auto book = [&](const char* type, const char* value, const char* note) {
            auto t = std::make_shared<DXTransaction>(freshUUID(), clock.now());
            t->setTransactionOfClientUUID(client->uuid());
            t->setTransactionRelatedToInvoiceUUID(invoice->uuid());
            t->setTransactionType(type);
            t->setTransactionValue(*Decimal::parse(value));
            t->setTransactionNote(std::string(note));
            app.transactionController().addTransaction(t);
        };
        // Besides the charge, two payments of 50.005 and 10 are booked, so the due is 127.089 −
        // 60.005 = 67.084.
        book("Charge", "116.69", "Re: Invoice Number: 0001");
        book("Payment", "50.005", "Deposit");
        book("Payment", "10", "balance");
        before = figuresOf(*invoice, *client);
        // 113.719 + 5.69 (5.68595) + 7.68 (7% of 109.689): nothing rounds the total.
        EXPECT_EQ(before[5], "127.089");
        EXPECT_EQ(before[8], "67.084");
        // Quitting saves, after which no record is marked changed.
        ASSERT_TRUE(app.applicationShouldTerminate());
        EXPECT_FALSE(invoice->hasChangedSinceSave());
        EXPECT_FALSE(product->hasChangedSinceSave());
    }
    EXPECT_EQ(count("select count(*) from invoices"), 1);
    EXPECT_EQ(count("select count(*) from invoice_line_items"), 5);
    EXPECT_EQ(count("select count(*) from transactions"), 3);

    auto l = launch();
    AppController& app = l->app;
    auto invoice = app.invoiceController().invoiceWithUUID(invoiceUUID);
    ASSERT_TRUE(invoice);
    EXPECT_EQ(invoice->countOfLineItemArray(), 4u);
    EXPECT_EQ(app.invoiceController().lineItemBlueprintArray().size(), 1u);
    EXPECT_EQ(figuresOf(*invoice, *app.companyController().companyWithUUID(clientUUID)), before);
    EXPECT_TRUE(app.companyController().companyWithUUID(clientUUID)->clientHasOverdueInvoices());  // published, due on receipt

    // Loading marked nothing; an edit of a row writes that row and its invoice.
    invoice->setPdfRepresentationIsOld(false);  // as after a fresh PDF
    EXPECT_TRUE(app.save());
    exec("create table audit (what text); create trigger a1 after update on invoice_line_items begin "
         "insert into audit values ('row'); end; create trigger a2 after update on invoices begin "
         "insert into audit values ('invoice'); end; create trigger a3 after update on transactions begin "
         "insert into audit values ('transaction'); end;");
    // With nothing changed, a save updates no row, so the audit stays empty.
    EXPECT_TRUE(app.save());
    EXPECT_EQ(count("select count(*) from audit"), 0);
    // Editing one row's cost changes that row and makes its invoice's PDF old, so the save updates
    // one row and one invoice.
    invoice->lineItemArray()[0]->setFixedCost(*Decimal::parse("101"));
    EXPECT_TRUE(app.save());
    EXPECT_EQ(count("select count(*) from audit where what = 'row'"), 1);
    EXPECT_EQ(count("select count(*) from audit where what = 'invoice'"), 1);  // its PDF is old now
    EXPECT_EQ(count("select count(*) from audit"), 2);
}

TEST_F(AppControllerTest, ALineItemOfAnUnknownCostTypeStopsTheLaunchAndChangesNothing) {
    launch().reset();
    // A row with cost type 9 is written directly. The launch fails on it with the logged message
    // and leaves the row in the store.
    exec("insert into invoice_line_items (uuid, costType) values ('BAD', 9)");
    Launch l(dir, settings, clock);
    LaunchResult result = l.app.launch();
    EXPECT_EQ(result.status, LaunchResult::Status::Failed);
    EXPECT_EQ(result.message, "Could not determine the costType for this line item. costTypeIntValue:9");
    EXPECT_TRUE(l.log.contains("costTypeIntValue:9"));
    EXPECT_EQ(count("select count(*) from invoice_line_items"), 1);
}

}  // namespace
}  // namespace vantalo

namespace vantalo {
namespace {

// Undoing a creation that a save already wrote must not bring the record back at
// the next launch; redoing it must.
TEST_F(AppControllerTest, UndoneCreationsStayUndoneAcrossARelaunch) {
    std::string clientUUID, paymentUUID, keptUUID;
    {
        auto l = launch();
        AppController& app = l->app;
        UndoManager& undo = app.undoManager();
        // Each creation is its own undo group, so one undo takes back only the latest, the
        // payment.
        undo.beginUndoGrouping();
        auto client = app.companyController().createNewClient();
        undo.endUndoGrouping();
        clientUUID = client->uuid();
        undo.beginUndoGrouping();
        auto kept = app.companyController().createNewClient();
        undo.endUndoGrouping();
        keptUUID = kept->uuid();
        undo.beginUndoGrouping();
        auto payment = std::make_shared<DXTransaction>(freshUUID(), clock.now());
        payment->setTransactionOfClientUUID(keptUUID);
        payment->setTransactionType("Payment");
        payment->setTransactionValue(Decimal(250));
        app.transactionController().addTransaction(payment);
        undo.endUndoGrouping();
        paymentUUID = payment->uuid();
        // The save writes all three records before anything is undone.
        ASSERT_TRUE(app.save());
        EXPECT_EQ(kept->clientBalance(), Decimal(250));

        undo.undo();  // the payment's creation
        EXPECT_EQ(kept->clientBalance(), Decimal(0));
        // The first client's creation, taken back as its undo step does it.
        ASSERT_EQ(app.companyController().companies()[1], client);
        // Index 1 holds the first client, after the business at index 0.
        app.companyController().removeObjectFromCompaniesAtIndex(1);
        ASSERT_TRUE(app.applicationShouldTerminate());
    }
    // The records already written are kept in the store and only marked with deletedOn, so the
    // relaunch does not load them.
    EXPECT_EQ(count("select count(*) from companies where uuid = '" + clientUUID + "' and deletedOn > 0"), 1);
    EXPECT_EQ(count("select count(*) from transactions where uuid = '" + paymentUUID + "' and deletedOn > 0"), 1);
    auto l = launch();
    EXPECT_EQ(l->app.companyController().clientList().active.size(), 1u);
    auto kept = l->app.companyController().companyWithUUID(keptUUID);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->isDeleted());
    // Without the undone payment, the kept client's balance after the relaunch is 0.
    EXPECT_EQ(kept->clientBalance(), Decimal(0));
}

TEST_F(AppControllerTest, RedoAfterASaveRestoresTheRecord) {
    auto l = launch();
    AppController& app = l->app;
    UndoManager& undo = app.undoManager();
    undo.beginUndoGrouping();
    auto client = app.companyController().createNewClient();
    undo.endUndoGrouping();
    ASSERT_TRUE(app.save());
    undo.undo();
    // The save after undo marks the client deleted in the store. Redo clears that, and the next
    // save writes deletedOn back as null.
    ASSERT_TRUE(app.save());
    EXPECT_EQ(count("select count(*) from companies where uuid = '" + client->uuid() + "' and deletedOn > 0"), 1);
    undo.redo();
    EXPECT_FALSE(client->isDeleted());
    ASSERT_TRUE(app.save());
    EXPECT_EQ(count("select count(*) from companies where uuid = '" + client->uuid() + "' and deletedOn is null"), 1);
}

}  // namespace
}  // namespace vantalo
