#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/AppController.h"
#include "controllers/ToDoViewController.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "store/LocalStore.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace vantalo {
namespace {

// One launch on a data folder that, with the settings, outlives it.
struct Session {
    Session(const test::TempDir& dir, MemorySettings& settings, FixedClock& clock)
        : paths(dir.path().string()), app(AppServices{settings, ui, paths, clock, log}) {
        LaunchResult result = app.launch();
        EXPECT_TRUE(result.ok()) << result.message;
    }
    ToDoViewController& toDos() { return app.toDoViewController(); }
    test::ScriptedUserInterface ui;
    EnvironmentPaths paths;
    MemoryLogger log;
    AppController app;
};

class ToDosLifecycleTest : public ::testing::Test {
protected:
    int count(const std::string& sql) {
        sqlite3* db = nullptr;
        sqlite3_open(storePath(EnvironmentPaths(dir.path().string())).c_str(), &db);
        sqlite3_stmt* stmt = nullptr;
        int n = -1;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            n = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return n;
    }
    // A session with one client selected in the to-do list.
    std::unique_ptr<Session> launch() { return std::make_unique<Session>(dir, settings, clock); }

    test::TempDir dir;
    MemorySettings settings;
    FixedClock clock{Date{1700000000}};
};

TEST_F(ToDosLifecycleTest, ToDosSurviveSaveAndRelaunchWithTheirClientAndScopes) {
    std::string clientUUID, keptUUID, deletedUUID;
    {
        auto s = launch();
        auto client = s->app.createNewClient();
        ASSERT_TRUE(client);
        clientUUID = client->uuid();
        s->app.selectedClients = {client};
        s->toDos().setSelectedClient(client);
        auto kept = s->toDos().createNewToDo();
        ASSERT_TRUE(kept);
        kept->setName(std::string("Logo sketches"));
        kept->setNote(std::string("two drafts"));
        kept->setTimeInSeconds(5400);
        keptUUID = kept->uuid();
        auto gone = s->toDos().createNewToDo();
        deletedUUID = gone->uuid();
        s->toDos().setSelectedToDos({gone});
        s->ui.answer(0);
        s->toDos().deletedCurrentlySelectedToDos();
        s->toDos().setCompletedScope("Not Completed");
        ASSERT_TRUE(s->app.applicationShouldTerminate());
    }
    EXPECT_EQ(count("select count(*) from todos"), 2);
    EXPECT_EQ(count("select timeInSeconds from todos where name = 'Logo sketches'"), 5400);
    EXPECT_EQ(settings.stringForKey("DXLastToDoCompletedScope"), "Not Completed");

    auto s = launch();
    ToDoViewController& toDos = s->toDos();
    ASSERT_EQ(toDos.toDos().size(), 2u);
    EXPECT_EQ(toDos.recordsNeedingSave(), 0u);  // loading marks nothing changed
    auto kept = toDos.toDoWithUUID(keptUUID);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->name(), "Logo sketches");
    EXPECT_EQ(kept->note(), "two drafts");
    EXPECT_EQ(kept->timeInSeconds(), 5400);
    EXPECT_EQ(kept->todoOfClientName(), "New Client");
    EXPECT_TRUE(toDos.toDoWithUUID(deletedUUID)->isDeleted());
    // The last client and the scopes are back, so is the visible list.
    EXPECT_EQ(toDos.completedScope(), "Not Completed");
    ASSERT_TRUE(toDos.selectedClient());
    EXPECT_EQ(toDos.selectedClient()->uuid(), clientUUID);
    EXPECT_EQ(toDos.arrangedToDos(), std::vector<std::shared_ptr<DXToDoItem>>{kept});
    EXPECT_FALSE(s->app.undoManager().canUndo());

    // A later edit writes exactly that to-do.
    clock.advance(60);
    kept->setIsComplete(true);
    EXPECT_EQ(toDos.recordsNeedingSave(), 1u);
    ASSERT_TRUE(s->app.save());
    EXPECT_EQ(toDos.recordsNeedingSave(), 0u);
    EXPECT_EQ(count("select count(*) from todos where updatedOn = 1700000060"), 1);
    EXPECT_EQ(count("select isComplete from todos where name = 'Logo sketches'"), 1);
}

TEST_F(ToDosLifecycleTest, QuitWithARunningTimerAsksAndStopsItOnlyWhenTold) {
    auto s = launch();
    auto client = s->app.createNewClient();
    s->toDos().setSelectedClient(client);
    auto t = s->toDos().createNewToDo();
    s->toDos().setSelectedToDos({t});
    s->toDos().startTimerForSelectedToDos();
    ASSERT_TRUE(s->app.save());
    clock.advance(125);

    s->ui.answer(1);  // Cancel
    EXPECT_FALSE(s->app.applicationShouldTerminate());
    ASSERT_EQ(s->ui.alerts.size(), 1u);
    EXPECT_EQ(s->ui.alerts[0].messageText, "There is an active timer running. Quit Anyway?");
    EXPECT_TRUE(s->toDos().timerIsRunning());
    EXPECT_FALSE(t->timeInSeconds());
    EXPECT_EQ(count("select count(*) from todos where timeInSeconds > 0"), 0);

    s->ui.answer(0);  // Quit Vantalo
    EXPECT_TRUE(s->app.applicationShouldTerminate());
    EXPECT_FALSE(s->toDos().timerIsRunning());
    EXPECT_EQ(t->timeInSeconds(), 125);
    EXPECT_EQ(count("select timeInSeconds from todos"), 125);
}

TEST_F(ToDosLifecycleTest, DeleteQuestionSuppressionIsTheApplicationsAndPersists) {
    {
        auto s = launch();
        auto client = s->app.createNewClient();
        s->toDos().setSelectedClient(client);
        auto t = s->toDos().createNewToDo();
        s->ui.answer(1, true);  // Cancel, do not ask again
        s->toDos().deletedCurrentlySelectedToDos();
        EXPECT_FALSE(t->deletedOn());
        EXPECT_TRUE(s->app.alertSuppressionStateOfAlert("DXDeleteWarningForToDos"));
        ASSERT_TRUE(s->app.applicationShouldTerminate());
    }
    auto s = launch();
    s->toDos().setSelectedClient(s->app.companyWithUUID(*s->toDos().toDos()[0]->todoOfClientUUID()));
    s->toDos().setSelectedToDos({s->toDos().toDos()[0]});
    s->toDos().deletedCurrentlySelectedToDos();
    EXPECT_TRUE(s->ui.alerts.empty());
    EXPECT_TRUE(s->toDos().toDos()[0]->deletedOn());
}

}  // namespace
}  // namespace vantalo
