#include "controllers/ToDoViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "formats/strings.h"
#include "model/DXCompany.h"
#include "model/RecordContext.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Settings.h"
#include "platform/UndoManager.h"
#include "fakes/FreshUUID.h"
#include "fakes/SequenceRandom.h"
#include "support/ScriptedUserInterface.h"
#include "fakes/FixedClock.h"
#include "fakes/MemoryLogger.h"
#include "fakes/MemorySettings.h"

namespace vantalo {
namespace {

// A fixed epoch second used as both creation time and clock start, so due dates and timer ticks
// are offsets from it.
constexpr Date kStart{1700000000};
using ToDoPtr = std::shared_ptr<DXToDoItem>;

// Resolves companies from a map; std::less<> lets the string_view UUID be looked up without
// building a string. Client lists are always empty, since these tests never need them.
struct Companies : CompanyLookup {
    std::map<std::string, std::shared_ptr<DXCompany>, std::less<>> byUUID;
    std::shared_ptr<DXCompany> companyWithUUID(std::string_view uuid) const override {
        auto it = byUUID.find(uuid);
        return it == byUUID.end() ? nullptr : it->second;
    }
    std::vector<std::shared_ptr<DXCompany>> clientsOfBusinessWithUUID(std::string_view) const override { return {}; }
};

// One business with two clients, and a to-do list working through fakes. The
// confirm hook keeps suppression states as the application controller does.
class ToDoViewControllerTest : public ::testing::Test {
protected:
    ToDoViewControllerTest() {
        // The context must be wired before addCompany, which hands it to each company.
        context.companies = &companies;
        context.undoManager = &undo;
        context.random = &random;
        context.finishedLoading = &finishedLoading;
        business = addCompany(true, std::nullopt, "Studio");
        client = addCompany(false, business->uuid(), "Bakery");
        otherClient = addCompany(false, business->uuid(), "Florist");
        controller.onChange = [this](std::string_view what) { changes.emplace_back(what); };
        controller.showMainView = [this](std::string_view view) { shownViews.emplace_back(view); };
        // Every test starts on the "Bakery" client's list.
        controller.setSelectedClient(client);
    }

    std::shared_ptr<DXCompany> addCompany(bool isBusiness, std::optional<std::string> of, std::string name) {
        auto c = std::make_shared<DXCompany>(freshUUID(), kStart);
        c->setContext(&context);
        c->setIsBusiness(isBusiness);
        c->setClientOfBusinessUUID(std::move(of));
        c->setCompanyName(std::move(name));
        // Registered here so the controller can resolve a to-do's client and that client's
        // business by UUID.
        companies.byUUID[c->uuid()] = c;
        return c;
    }

    // A to-do as loaded: clean, in the list.
    ToDoPtr loaded(std::string name, const std::shared_ptr<DXCompany>& owner, bool complete = false,
                   std::optional<std::string> invoice = std::nullopt) {
        // Marked as already in the database and unchanged, so a freshly loaded list needs no save.
        auto t = std::make_shared<DXToDoItem>(freshUUID(), kStart);
        t->setName(std::move(name));
        // A null owner leaves the to-do with no client, which no client-scoped list includes.
        t->setTodoOfClientUUID(owner ? std::optional<std::string>(owner->uuid()) : std::nullopt);
        t->setIsComplete(complete);
        t->setInvoiceUUID(std::move(invoice));
        t->setHasBeenInsertedIntoDB(true);
        t->setHasChangedSinceSave(false);
        return t;
    }
    void load(std::vector<ToDoPtr> list) {
        // Loading runs unregistered and marked unfinished, so setToDos adds no undo step and marks
        // nothing changed; both flags are restored after.
        finishedLoading = false;
        undo.disableUndoRegistration();
        controller.setToDos(std::move(list));
        undo.enableUndoRegistration();
        finishedLoading = true;
    }
    static std::set<std::string> names(const std::vector<ToDoPtr>& list) {
        std::set<std::string> out;
        for (const auto& t : list) out.insert(t->name().value_or("<none>"));
        return out;
    }
    // One user event: what the shell wraps around a command.
    template <typename F>
    void event(F f) {
        // The shell closes each command's undo group at the end of the event; without it the next
        // command would join the same undo step.
        f();
        undo.endEvent();
    }

    UndoManager undo;
    bool finishedLoading = true;
    FixedClock clock{kStart};
    MemorySettings settings;
    test::ScriptedUserInterface ui;
    MemoryLogger log;
    Companies companies;
    SequenceRandom random;  // the same uuids on every run
    RecordContext context;
    std::map<std::string, bool> suppressed;
    // The confirm hook skips the question and confirms when its name is suppressed. Otherwise it
    // shows the alert with a suppression box, saves the box state under that name, and confirms
    // only on button 0. E.g. answering Cancel with the box ticked cancels now and confirms every
    // later time.
    ToDoViewController controller{ToDoServices{
        undo, finishedLoading, clock, settings, ui, log, &context,
        [this](const Alert& alert, std::string_view name) {
            if (suppressed[std::string(name)]) return true;
            Alert shown = alert;
            shown.showsSuppressionButton = true;
            AlertResponse answer = ui.runAlert(shown);
            suppressed[std::string(name)] = answer.suppressionChecked;
            return answer.buttonIndex == 0;
        }}};
    std::shared_ptr<DXCompany> business, client, otherClient;
    std::vector<std::string> changes, shownViews;
};

// ---- filter -------------------------------------------------------------------

TEST_F(ToDoViewControllerTest, FilterCombinesClientScopesAndSearchText) {
    // Fixtures that every case must drop: a deleted to-do, an unnamed one that shows only while
    // there is no search, and "Café" entries of another client or of none.
    auto deleted = loaded("Café deleted", client);
    deleted->setDeletedOn(kStart);
    auto unnamed = loaded("", client);
    unnamed->setName(std::nullopt);
    load({loaded("Café menu", client, true), loaded("CAFE sign", client, false, "INV1"),
          loaded("Résumé", client, true, "INV2"), loaded("Straße map", client), deleted, unnamed,
          loaded("Café other client", otherClient), loaded("Café nobody's", nullptr)});

    // Each case sets the three scopes and checks both the predicate text and the visible names.
    // The search ignores case and diacritics: "cafe" and "CAFÉ" match "Café" and "CAFE", "resume"
    // matches "Résumé", and "STRASSE" matches "Straße".
    const struct {
        const char* completed;
        const char* invoiced;
        std::optional<std::string> search;
        const char* predicate;
        std::set<std::string> expected;
    } cases[] = {
        {"All", "All", std::nullopt, "todoOfClientUUID == %@ AND deletedOn == nil",
         {"Café menu", "CAFE sign", "Résumé", "Straße map", "<none>"}},
        {"Completed", "All", std::nullopt, "todoOfClientUUID == %@ AND deletedOn == nil AND isComplete == YES",
         {"Café menu", "Résumé"}},
        {"Not Completed", "All", std::nullopt, "todoOfClientUUID == %@ AND deletedOn == nil AND isComplete == NO",
         {"CAFE sign", "Straße map", "<none>"}},
        {"All", "Invoiced", std::nullopt, "todoOfClientUUID == %@ AND deletedOn == nil AND invoiceUUID != nil",
         {"CAFE sign", "Résumé"}},
        {"All", "Not Invoiced", std::nullopt, "todoOfClientUUID == %@ AND deletedOn == nil AND invoiceUUID == nil",
         {"Café menu", "Straße map", "<none>"}},
        {"Completed", "Invoiced", std::nullopt,
         "todoOfClientUUID == %@ AND deletedOn == nil AND isComplete == YES AND invoiceUUID != nil", {"Résumé"}},
        {"All", "All", "cafe",
         "todoOfClientUUID == %@ AND deletedOn == nil AND name CONTAINS[cd] %@", {"Café menu", "CAFE sign"}},
        {"All", "All", "CAFÉ", "todoOfClientUUID == %@ AND deletedOn == nil AND name CONTAINS[cd] %@",
         {"Café menu", "CAFE sign"}},
        {"All", "All", "resume", "todoOfClientUUID == %@ AND deletedOn == nil AND name CONTAINS[cd] %@", {"Résumé"}},
        {"All", "All", "STRASSE", "todoOfClientUUID == %@ AND deletedOn == nil AND name CONTAINS[cd] %@",
         {"Straße map"}},
        {"Not Completed", "Not Invoiced", "CAFÉ",
         "todoOfClientUUID == %@ AND deletedOn == nil AND isComplete == NO AND invoiceUUID == nil AND name "
         "CONTAINS[cd] %@",
         {}},
        {"All", "All", "", "todoOfClientUUID == %@ AND deletedOn == nil",  // an empty field searches nothing
         {"Café menu", "CAFE sign", "Résumé", "Straße map", "<none>"}},
    };
    for (const auto& c : cases) {
        std::string label = std::string(c.completed) + "/" + c.invoiced + "/" + c.search.value_or("-");
        // The setters return false for an unknown scope name, so a typo in a case fails here
        // instead of filtering wrongly.
        ASSERT_TRUE(controller.setCompletedScope(c.completed));
        ASSERT_TRUE(controller.setInvoicedScope(c.invoiced));
        controller.setSearchStringScope(c.search);
        EXPECT_EQ(controller.filterPredicateFormat(), c.predicate) << label;
        EXPECT_EQ(names(controller.arrangedToDos()), c.expected) << label;
    }
}

TEST_F(ToDoViewControllerTest, VisibleListFollowsTheSelectedClientAndSortsByDueDate) {
    // Given out of order so the sort is seen: an earlier due date comes first and a to-do with
    // none comes last.
    auto later = loaded("later", client), sooner = loaded("sooner", client), undated = loaded("undated", client);
    later->setDueDate(kStart.addingSeconds(86400));
    sooner->setDueDate(kStart);
    load({undated, later, sooner, loaded("theirs", otherClient)});
    controller.setInvoicedScope("All");
    auto list = controller.arrangedToDos();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], sooner);
    EXPECT_EQ(list[1], later);
    EXPECT_EQ(list[2], undated);

    controller.setSelectedToDos({sooner});
    // Changing client drops the selection, since the old client's to-dos are no longer visible.
    controller.setSelectedClient(otherClient);
    EXPECT_EQ(names(controller.arrangedToDos()), std::set<std::string>{"theirs"});
    EXPECT_TRUE(controller.selectedToDos().empty());  // a selection belongs to its client
}

TEST_F(ToDoViewControllerTest, ScopesAreRefusedUnlessKnownAndKeptInTheSettings) {
    // With no stored values the scopes default to "All" and "Not Invoiced".
    controller.restoreScopesFromSettings();
    EXPECT_EQ(controller.completedScope(), "All");
    EXPECT_EQ(controller.invoicedScope(), "Not Invoiced");

    // Matching is exact and per scope: "all" differs in case, and "Invoiced" belongs to the other
    // scope. A refused value leaves the current scope unchanged.
    for (const char* bad : {"", "all", "Invoiced", "Everything"}) {
        EXPECT_FALSE(controller.setCompletedScope(bad)) << bad;
        EXPECT_EQ(controller.completedScope(), "All");
    }
    EXPECT_FALSE(controller.setInvoicedScope("Completed"));
    EXPECT_EQ(controller.invoicedScope(), "Not Invoiced");

    ASSERT_TRUE(controller.setCompletedScope("Not Completed"));
    ASSERT_TRUE(controller.setInvoicedScope("Invoiced"));
    // Writes both scopes to settings under the two keys checked below.
    controller.storeViewState();
    EXPECT_EQ(settings.stringForKey("DXLastToDoCompletedScope"), "Not Completed");
    EXPECT_EQ(settings.stringForKey("DXLastToDoInvoicedScope"), "Invoiced");

    settings.setValueForKey("DXLastToDoCompletedScope", Value("Completed"));
    settings.setValueForKey("DXLastToDoInvoicedScope", Value("garbage"));  // a damaged preference file
    // A stored value that is not a valid scope falls back to the default, while the valid one is
    // taken.
    controller.restoreScopesFromSettings();
    EXPECT_EQ(controller.completedScope(), "Completed");
    EXPECT_EQ(controller.invoicedScope(), "Not Invoiced");
}

// ---- create, duplicate, complete ---------------------------------------------

TEST_F(ToDoViewControllerTest, CreateNeedsAClientAndFinishedEditing) {
    controller.setSelectedClient(nullptr);
    // With no client selected, create logs, beeps and makes nothing.
    EXPECT_FALSE(controller.createNewToDo());
    EXPECT_TRUE(log.contains("Can not make new to do when no client is selected"));
    EXPECT_EQ(ui.beeps, 1);

    controller.setSelectedClient(client);
    // The UI cannot end editing, so create fails a second way; the beep count of 2 includes the
    // earlier refusal.
    ui.canEndEditing = false;
    EXPECT_FALSE(controller.createNewToDo());
    EXPECT_TRUE(log.contains("Unable to end editing"));
    EXPECT_EQ(ui.beeps, 2);
    EXPECT_TRUE(controller.toDos().empty());
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(ToDoViewControllerTest, CreateMakesTheNewToDoVisibleSelectedAndUndoable) {
    controller.setCompletedScope("Completed");
    controller.setInvoicedScope("Invoiced");
    controller.setSearchStringScope(std::string("menu"));
    ToDoPtr t;
    event([&] { t = controller.createNewToDo(); });
    ASSERT_TRUE(t);
    EXPECT_EQ(shownViews, std::vector<std::string>{"To Dos"});
    EXPECT_EQ(controller.completedScope(), "All");
    EXPECT_EQ(controller.invoicedScope(), "Not Invoiced");
    EXPECT_EQ(t->name(), "New ToDo Item");
    EXPECT_EQ(t->todoOfClientUUID(), client->uuid());
    EXPECT_EQ(controller.arrangedToDos(), std::vector<ToDoPtr>{t});
    EXPECT_EQ(controller.selectedToDos(), std::vector<ToDoPtr>{t});
    // "editName" is announced so the shell can start editing the new to-do's name.
    EXPECT_NE(std::find(changes.begin(), changes.end(), "editName"), changes.end());
    EXPECT_EQ(controller.toDosOfClientWithUUID(client->uuid()), std::vector<ToDoPtr>{t});
    EXPECT_EQ(controller.recordsNeedingSave(), 1u);

    EXPECT_EQ(undo.undoActionName(), "Create To Do");
    // Undoing the create removes the to-do from the list and the selection and leaves nothing to
    // save; redo restores the same object.
    undo.undo();
    EXPECT_TRUE(controller.toDos().empty());
    EXPECT_TRUE(controller.selectedToDos().empty());
    EXPECT_EQ(controller.recordsNeedingSave(), 0u);
    undo.redo();
    EXPECT_EQ(controller.toDos(), std::vector<ToDoPtr>{t});
}

TEST_F(ToDoViewControllerTest, DuplicateCopiesWithoutInvoiceAndRefusesTimedToDos) {
    auto invoiced = loaded("Billed work", client, true, "INV");
    invoiced->setTimeInSeconds(3600);
    auto timed = loaded("Running", client);
    load({invoiced, timed});

    controller.setSelectedToDos({invoiced, timed});
    // Starting a timer on one selected to-do is enough to refuse duplicating the whole selection,
    // with one alert and no copies.
    controller.startTimerForSelectedToDos();
    EXPECT_TRUE(controller.duplicateSelectedToDos().empty());
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, "Could not duplicate.");
    EXPECT_EQ(ui.alerts[0].informativeText,
              "The to do could not be duplicated because it is using an active timer. Please stop the timer and try "
              "again.");
    EXPECT_EQ(controller.toDos().size(), 2u);

    // Stopping at the unchanged clock adds no time, so the copy below still shows 3600.
    controller.stopAllActiveTimers();
    controller.setSelectedToDos({invoiced});
    std::vector<ToDoPtr> copies;
    // The copy gets a new UUID and no invoice, and keeps name, time and completion. It is appended
    // to the list and becomes the selection, and the original keeps its invoice.
    event([&] { copies = controller.duplicateSelectedToDos(); });
    ASSERT_EQ(copies.size(), 1u);
    const auto& copy = copies[0];
    EXPECT_NE(copy->uuid(), invoiced->uuid());
    EXPECT_FALSE(copy->isInvoiced());
    EXPECT_EQ(invoiced->invoiceUUID(), "INV");
    EXPECT_EQ(copy->name(), "Billed work");
    EXPECT_EQ(copy->timeInSeconds(), 3600);
    EXPECT_TRUE(copy->isComplete());
    EXPECT_EQ(controller.selectedToDos(), copies);
    EXPECT_EQ(controller.toDos().back(), copy);
    undo.undo();
    EXPECT_EQ(controller.toDos().size(), 2u);
}

TEST_F(ToDoViewControllerTest, EditsAfterLoadingMarkChangedAndUndoAsEdit) {
    auto t = loaded("Menu", client);
    load({t});
    // The loaded list needs no save and left no undo step.
    EXPECT_EQ(controller.recordsNeedingSave(), 0u);
    EXPECT_FALSE(undo.canUndo());

    controller.setSelectedToDos({t});
    // Marking complete after loading is a normal edit: it sets the changed flag, counts for save,
    // and undoes under "Edit".
    event([&] { controller.markSelectedToDosAsComplete(); });
    EXPECT_TRUE(t->isComplete());
    EXPECT_TRUE(t->hasChangedSinceSave());
    EXPECT_EQ(controller.recordsNeedingSave(), 1u);
    EXPECT_EQ(undo.undoActionName(), "Edit");
    undo.undo();
    EXPECT_FALSE(t->isComplete());
    // The to-do is already not complete, so no edit is registered and the redo step survives; any
    // new action would have cleared it.
    event([&] { controller.markSelectedToDosAsNotComplete(); });  // already not complete: no edit
    EXPECT_TRUE(undo.canRedo());
}

// ---- delete -------------------------------------------------------------------

TEST_F(ToDoViewControllerTest, DeleteAsksPerToDoAndSelectsTheEntryBefore) {
    auto a = loaded("a", client), b = loaded("b", client), c = loaded("c", client), d = loaded("d", client);
    load({a, b, c, d});
    // Selected in the order c, b; the questions follow that order, one per to-do, and the scripted
    // answers are taken in turn.
    controller.setSelectedToDos({c, b});
    ui.answer(0);  // Delete c
    ui.answer(1);  // Cancel b
    event([&] { controller.deletedCurrentlySelectedToDos(); });
    ASSERT_EQ(ui.alerts.size(), 2u);
    EXPECT_EQ(ui.alerts[0].messageText, "Delete To Do c?");
    EXPECT_EQ(ui.alerts[0].informativeText, "Are you sure you want to delete the to do c?");
    EXPECT_EQ(ui.alerts[0].buttons, (std::vector<std::string>{"Delete", "Cancel"}));
    EXPECT_TRUE(ui.alerts[0].showsSuppressionButton);
    EXPECT_TRUE(c->deletedOn());
    EXPECT_FALSE(b->deletedOn());
    // The new selection is the visible entry just before the first selected entry in list order,
    // which is b; so a is chosen even though only c was deleted.
    EXPECT_EQ(controller.selectedToDos(), std::vector<ToDoPtr>{a});  // before the first selected entry
    EXPECT_EQ(names(controller.arrangedToDos()), (std::set<std::string>{"a", "b", "d"}));

    EXPECT_EQ(undo.undoActionName(), "Delete");
    undo.undo();
    EXPECT_FALSE(c->deletedOn());
    EXPECT_EQ(controller.arrangedToDos().size(), 4u);
}

// Expected selection after deleting, by position in a..d. Deleting c selects b, the entry before
// it. With nothing before the first selected entry, the next entry that stays is chosen: a alone
// gives b, and a and b give c. Deleting all four gives nothing, and deleting d gives c.
TEST_F(ToDoViewControllerTest, DeleteSelectionAfterwardsTable) {
    const struct {
        const char* name;
        std::vector<int> selected;  // positions in the visible list a..d
        int expected;               // -1: nothing
    } cases[] = {
        {"middle", {2}, 1},
        {"first", {0}, 1},
        {"first two", {0, 1}, 2},  // the next entry that stays
        {"all", {0, 1, 2, 3}, -1},
        {"last", {3}, 2},
    };
    for (const auto& c : cases) {
        // A fresh list each case, so earlier deletions do not carry over.
        std::vector<ToDoPtr> list = {loaded("a", client), loaded("b", client), loaded("c", client),
                                     loaded("d", client)};
        load(list);
        std::vector<ToDoPtr> selection;
        for (int i : c.selected) selection.push_back(list[size_t(i)]);
        controller.setSelectedToDos(selection);
        // Suppressing the question confirms every deletion without asking.
        suppressed["DXDeleteWarningForToDos"] = true;
        controller.deletedCurrentlySelectedToDos();
        std::vector<ToDoPtr> expected;
        if (c.expected >= 0) expected.push_back(list[size_t(c.expected)]);
        EXPECT_EQ(controller.selectedToDos(), expected) << c.name;
    }
}

TEST_F(ToDoViewControllerTest, SuppressedDeleteQuestionIsSkippedAsConfirmed) {
    auto a = loaded("a", client), b = loaded("b", client), c = loaded("c", client);
    load({a, b, c});
    controller.setSelectedToDos({a});
    // Cancel with the suppression box ticked: nothing is deleted, the selection stays, and the
    // suppression is saved.
    ui.answer(1, true);  // Cancel, but do not ask again
    controller.deletedCurrentlySelectedToDos();
    EXPECT_FALSE(a->deletedOn());
    EXPECT_EQ(controller.selectedToDos(), std::vector<ToDoPtr>{a});  // a cancelled delete changes nothing
    EXPECT_TRUE(suppressed["DXDeleteWarningForToDos"]);

    controller.setSelectedToDos({a, b});
    // Suppressed now, so both are deleted without a second alert; a has no entry before it, so the
    // next remaining entry, c, is selected.
    controller.deletedCurrentlySelectedToDos();
    EXPECT_EQ(ui.alerts.size(), 1u);  // no second question
    EXPECT_TRUE(a->deletedOn());
    EXPECT_TRUE(b->deletedOn());
    EXPECT_EQ(controller.selectedToDos(), std::vector<ToDoPtr>{c});
}

TEST_F(ToDoViewControllerTest, RemovingFromTheListIsUndoable) {
    auto a = loaded("a", client), b = loaded("b", client);
    load({a, b});
    // Removing by index is its own undoable step, named "Delete To Do".
    event([&] { controller.removeObjectFromToDosAtIndex(0); });
    EXPECT_EQ(controller.toDos(), std::vector<ToDoPtr>{b});
    EXPECT_EQ(undo.undoActionName(), "Delete To Do");
    // A removed to-do is no longer observed, so editing it does not mark it changed.
    a->setName(std::string("not observed once removed"));
    EXPECT_FALSE(a->hasChangedSinceSave());
    undo.undo();
    // Undo puts the to-do back at its old index.
    EXPECT_EQ(controller.toDos(), (std::vector<ToDoPtr>{a, b}));
    EXPECT_EQ(undo.redoActionName(), "Delete To Do");
}

// ---- timers -------------------------------------------------------------------

TEST_F(ToDoViewControllerTest, TimedToDosGainTheSameClockTimeAndLateTicksLoseNothing) {
    // One to-do starts at no time and one at 100 seconds, so the totals show that each gains the
    // same clock time.
    auto fresh = loaded("fresh", client), worked = loaded("worked", client);
    worked->setTimeInSeconds(100);
    load({fresh, worked});
    controller.setSelectedToDos({fresh, worked});
    EXPECT_TRUE(controller.canStartTimerForSelectedToDos());
    EXPECT_FALSE(controller.canStopTimerForSelectedToDos());
    controller.startTimerForSelectedToDos();
    EXPECT_TRUE(controller.timerIsRunning());
    EXPECT_TRUE(fresh->isBeingTimed());
    // The timed state is visible both through the getter and by key.
    EXPECT_EQ(fresh->valueForKey("isBeingTimed"), Value(true));
    EXPECT_NE(std::find(changes.begin(), changes.end(), "timer"), changes.end());
    EXPECT_FALSE(controller.canStartTimerForSelectedToDos());
    EXPECT_TRUE(controller.canStopTimerForSelectedToDos());

    // Ticks at 1, 2, then none until 45.6 (a busy main thread), then 90.
    for (double at : {1.0, 2.0, 45.6, 90.0}) {
        clock.set(kStart.addingSeconds(at));
        controller.updateTimer();
    }
    EXPECT_EQ(fresh->timeInSeconds(), 90);
    EXPECT_EQ(worked->timeInSeconds(), 190);
    EXPECT_TRUE(fresh->hasChangedSinceSave());  // every tick is an edit

    // Stopping adds the whole seconds since the last tick.
    clock.set(kStart.addingSeconds(92.4));
    controller.setSelectedToDos({fresh});
    // Stopping at 92.4 adds the whole 2 seconds since the tick at 90, giving 92, and clears the
    // last-update stamp.
    controller.stopTimerForSelectedToDos();
    EXPECT_EQ(fresh->timeInSeconds(), 92);
    EXPECT_FALSE(fresh->isBeingTimed());
    EXPECT_FALSE(fresh->timeInSecondsLastUpdatedOn());
    EXPECT_TRUE(controller.timerIsRunning());  // worked is still timed

    clock.set(kStart.addingSeconds(200));
    // fresh is stopped and stays at 92, while worked reaches 100 + 200 = 300.
    controller.updateTimer();
    EXPECT_EQ(fresh->timeInSeconds(), 92);
    EXPECT_EQ(worked->timeInSeconds(), 300);
}

TEST_F(ToDoViewControllerTest, StartAndStopAreRefusedWhenNothingFits) {
    auto t = loaded("t", client);
    load({t});
    // Start and stop each beep on an empty selection: two beeps.
    controller.stopTimerForSelectedToDos();  // empty selection
    controller.startTimerForSelectedToDos();
    EXPECT_EQ(ui.beeps, 2);
    EXPECT_FALSE(controller.timerIsRunning());

    controller.setSelectedToDos({t});
    controller.startTimerForSelectedToDos();
    // Starting a to-do that is already timed beeps and adds no second timer entry.
    controller.startTimerForSelectedToDos();  // already timed
    EXPECT_EQ(ui.beeps, 3);
    EXPECT_EQ(controller.toDosBeingTimed().size(), 1u);
    // The shared timer ends once no to-do is timed.
    controller.stopTimerForSelectedToDos();
    EXPECT_FALSE(controller.timerIsRunning());
    EXPECT_FALSE(controller.anyTimerIsRunning());
}

TEST_F(ToDoViewControllerTest, StopAllAddsEachToDosTimeAndEndsTheTick) {
    auto a = loaded("a", client), b = loaded("b", otherClient);
    load({a, b});
    controller.setSelectedToDos({a});
    // a is timed from 0 and b from 10, on different clients, with no tick at all.
    controller.startTimerForSelectedToDos();
    clock.advance(10);
    controller.setSelectedClient(otherClient);
    controller.setSelectedToDos({b});
    controller.startTimerForSelectedToDos();
    EXPECT_TRUE(controller.anyTimerIsRunning());
    clock.advance(30);  // no tick in between: the quit question is up
    // Stopping all at 40 gives each to-do its own elapsed time, 40 and 30, and ends the tick.
    controller.stopAllActiveTimers();
    EXPECT_EQ(a->timeInSeconds(), 40);
    EXPECT_EQ(b->timeInSeconds(), 30);
    EXPECT_FALSE(controller.anyTimerIsRunning());
    EXPECT_FALSE(controller.timerIsRunning());
    EXPECT_FALSE(a->timeInSecondsLastUpdatedOn());
}

// A timed to-do that is deleted or leaves the list would otherwise tick unseen
// until quit, with no way to select it and stop it.
TEST_F(ToDoViewControllerTest, DeletedOrRemovedToDosLeaveTheirTimer) {
    auto a = loaded("a", client), b = loaded("b", client);
    load({a, b});
    controller.setSelectedToDos({a, b});
    controller.startTimerForSelectedToDos();
    clock.advance(5);
    controller.setSelectedToDos({a});
    suppressed["DXDeleteWarningForToDos"] = true;
    // Deleting a timed to-do adds its 5 seconds and stops it, while the timer keeps running for b.
    controller.deletedCurrentlySelectedToDos();
    EXPECT_EQ(a->timeInSeconds(), 5);
    EXPECT_FALSE(a->isBeingTimed());
    EXPECT_TRUE(controller.timerIsRunning());

    // Removing b stops the timer; unlike deletion, removal adds no time, so b still has no value
    // even after a later tick.
    controller.removeObjectFromToDosAtIndex(1);
    EXPECT_FALSE(controller.timerIsRunning());
    clock.advance(5);
    controller.updateTimer();
    EXPECT_FALSE(b->timeInSeconds());
}

// ---- invoicing state and lookups ----------------------------------------------

TEST_F(ToDoViewControllerTest, InvoicingPreconditionAndReleaseOfADeletedInvoice) {
    auto plain = loaded("plain", client), billed = loaded("billed", client, false, "INV"),
         alsoBilled = loaded("also billed", otherClient, false, "INV"), other = loaded("other", client, false, "INV2");
    load({plain, billed, alsoBilled, other});

    const struct {
        std::vector<ToDoPtr> selection;
        bool timePlain;
        bool expected;
    } cases[] = {
        {{}, false, true}, {{plain}, false, true}, {{plain, billed}, false, false}, {{plain}, true, false}};
    for (const auto& c : cases) {
        controller.setSelectedToDos(c.selection);
        if (c.timePlain) controller.startTimerForSelectedToDos();
        EXPECT_EQ(controller.canCreateNewInvoiceWithSelectedToDos(), c.expected) << c.selection.size();
    }
    // Stopped so the timer started by the last case does not carry on.
    controller.stopAllActiveTimers();

    // Clears the invoice from every to-do with that UUID, whichever client owns it; a different
    // invoice UUID is kept.
    controller.unmarkToDosAsNotBeingInvoicedForInvoiceUUID("INV");
    EXPECT_FALSE(billed->isInvoiced());
    EXPECT_FALSE(alsoBilled->isInvoiced());
    EXPECT_EQ(other->invoiceUUID(), "INV2");
    // The visible list is Bakery's under the default "Not Invoiced" scope: the released "billed"
    // shows again and "other" does not.
    EXPECT_EQ(names(controller.arrangedToDos()), (std::set<std::string>{"plain", "billed"}));  // "Not Invoiced"
}

TEST_F(ToDoViewControllerTest, ToDosOfBusiness) {
    auto otherBusiness = addCompany(true, std::nullopt, "Other");
    auto foreignClient = addCompany(false, otherBusiness->uuid(), "Foreign");
    auto deleted = loaded("deleted", client);
    deleted->setDeletedOn(kStart);
    load({loaded("one", client), loaded("two", otherClient), deleted, loaded("foreign", foreignClient),
          loaded("orphan", nullptr)});

    // A business's to-dos are its clients' to-dos that are not deleted. Those of another
    // business's client, or of no client, are left out.
    auto mine = controller.toDosOfBusinessWithUUID(business->uuid());
    ASSERT_TRUE(mine);
    EXPECT_EQ(names(*mine), (std::set<std::string>{"one", "two"}));
    // A client's UUID or an unknown UUID yields an empty optional, not an empty list.
    EXPECT_FALSE(controller.toDosOfBusinessWithUUID(client->uuid()));  // a client is no business
    EXPECT_FALSE(controller.toDosOfBusinessWithUUID("NO-SUCH"));

    // Deleting a client hides its to-dos from the business list. The per-client list still returns
    // deleted to-dos.
    otherClient->setDeletedOn(kStart);  // its to-dos go with it
    EXPECT_EQ(names(*controller.toDosOfBusinessWithUUID(business->uuid())), std::set<std::string>{"one"});
    EXPECT_EQ(controller.toDosOfClientWithUUID(client->uuid()).size(), 2u);  // deleted ones too
}

}  // namespace
}  // namespace vantalo
