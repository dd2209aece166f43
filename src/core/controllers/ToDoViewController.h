#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/SearchFolding.h"
#include "formats/Value.h"
#include "model/DXToDoItem.h"
#include "store/RecordList.h"
#include "controllers/SettingKeys.h"

namespace vantalo {

class Clock;
class DXCompany;
class DXInvoice;
class InvoiceViewController;
class Logger;
class Settings;
class UndoManager;
class UserInterface;
struct Alert;
struct RecordContext;

namespace todoviewtext {
inline constexpr const char* createToDo = "Create To Do";
inline constexpr const char* deleteToDo = "Delete To Do";
inline constexpr const char* noClientForNewToDo = "Can not make new to do when no client is selected";
inline constexpr const char* noClientForNewInvoice = "Can not make new invoice when no client is selected";
inline constexpr const char* unableToEndEditing = "Unable to end editing";
inline constexpr const char* cannotInvoice = "Can not invoice selected items.";
inline constexpr const char* cannotInvoiceInformative =
    "Some of the items you have selected have already been invoiced and/or are being activly timed.";
inline constexpr const char* couldNotDuplicate = "Could not duplicate.";
inline constexpr const char* couldNotDuplicateInformative =
    "The to do could not be duplicated because it is using an active timer. Please stop the timer and try again.";
inline constexpr const char* deleteToDoQuestion = "Delete To Do %@?";
inline constexpr const char* deleteToDoInformative = "Are you sure you want to delete the to do %@?";
inline constexpr const char* deleteButton = "Delete";
inline constexpr const char* cancel = "Cancel";
inline constexpr const char* ok = "OK";
inline constexpr const char* toDosView = "To Dos";
inline constexpr const char* invoicesView = "Invoices";
// The scope bar: the first group's label, then the items of both groups.
inline constexpr const char* showLabel = "Show:";
inline constexpr const char* all = "All";
inline constexpr const char* completed = "Completed";
inline constexpr const char* notCompleted = "Not Completed";
inline constexpr const char* invoiced = "Invoiced";
inline constexpr const char* notInvoiced = "Not Invoiced";
// Log lines of refused commands that have no alert.
inline constexpr const char* cannotStartTimer = "Can not start a timer: every selected to do is timed already";
inline constexpr const char* cannotStopTimer = "Can not stop a timer: no selected to do is timed";
inline constexpr const char* unknownScope = "Unknown to do scope: ";
}  // namespace todoviewtext

// What the to-do list works through.
struct ToDoServices {
    UndoManager& undoManager;
    const bool& finishedLoading;  // the application's flag; outlives the controller
    const Clock& clock;
    Settings& settings;
    UserInterface& ui;
    Logger& logger;
    const RecordContext* context = nullptr;  // handed to every to-do it holds
    // Asks a suppressible question under an alert name: true when confirmed or
    // suppressed. Empty: the question is asked every time.
    std::function<bool(const Alert& alert, std::string_view alertName)> confirm;
    // Where invoices made from to-dos go; none: that command is refused.
    InvoiceViewController* invoices = nullptr;
};

// Owns every to-do (deleted ones too), shows those of the selected client
// through the scopes and the search text, runs the timers and offers the
// to-do commands. The shell drives the one-second tick: while timerIsRunning()
// it calls updateTimer(); time is measured from the clock, so a late tick loses
// nothing.
class ToDoViewController : public ToDoTimerLookup {
public:
    explicit ToDoViewController(ToDoServices services);
    ~ToDoViewController() override;
    ToDoViewController(const ToDoViewController&) = delete;
    ToDoViewController& operator=(const ToDoViewController&) = delete;

    static ValueDictionary defaultSettings();

    // The list; insertion and removal are undoable.
    RecordList<DXToDoItem>& toDoList() { return toDos_; }
    const std::vector<std::shared_ptr<DXToDoItem>>& toDos() const { return toDos_.records(); }
    void setToDos(std::vector<std::shared_ptr<DXToDoItem>> toDos);
    void insertObjectInToDosAtIndex(std::shared_ptr<DXToDoItem> toDo, size_t index) {
        toDos_.insert(std::move(toDo), index);
    }
    void removeObjectFromToDosAtIndex(size_t index) { toDos_.remove(index); }
    void addToDo(std::shared_ptr<DXToDoItem> toDo) { toDos_.append(std::move(toDo)); }

    // Lookups.
    std::shared_ptr<DXToDoItem> toDoWithUUID(std::string_view uuid) const;
    // A client's to-dos in list order, deleted ones too (the client's todoArray).
    std::vector<std::shared_ptr<DXToDoItem>> toDosOfClientWithUUID(std::string_view uuid) const;
    // None when the uuid names no business; else its to-dos that are not deleted.
    std::optional<std::vector<std::shared_ptr<DXToDoItem>>> toDosOfBusinessWithUUID(std::string_view uuid) const;
    // How many to-dos the next save must write.
    size_t recordsNeedingSave() const { return toDos_.recordsNeedingSave(); }

    // View state: the client whose to-dos show, the scopes, the search text.
    const std::shared_ptr<DXCompany>& selectedClient() const { return selectedClient_; }
    void setSelectedClient(std::shared_ptr<DXCompany> client);
    const std::string& completedScope() const { return completedScope_; }
    // "All", "Completed" or "Not Completed"; any other text is refused (false).
    bool setCompletedScope(std::string_view scope);
    const std::string& invoicedScope() const { return invoicedScope_; }
    // "All", "Invoiced" or "Not Invoiced"; any other text is refused (false).
    bool setInvoicedScope(std::string_view scope);
    const std::optional<std::string>& searchStringScope() const { return searchStringScope_; }
    void setSearchStringScope(std::optional<std::string> text);
    // Reads the scopes from the user settings; writes them back (at quit).
    void restoreScopesFromSettings();
    void storeViewState() const;

    // The filter as predicate text ("%@" for the client's uuid and the search
    // text), and the test it stands for.
    std::string filterPredicateFormat() const;
    bool filterMatches(const DXToDoItem& toDo) const;
    // The visible list: the filter's to-dos by due date, soonest first, those
    // without one last.
    std::vector<std::shared_ptr<DXToDoItem>> arrangedToDos() const;

    // The selection of the visible list; set by the shell and by the commands.
    const std::vector<std::shared_ptr<DXToDoItem>>& selectedToDos() const { return selectedToDos_; }
    void setSelectedToDos(std::vector<std::shared_ptr<DXToDoItem>> selection);

    // Commands.
    std::shared_ptr<DXToDoItem> createNewToDo();
    std::vector<std::shared_ptr<DXToDoItem>> duplicateSelectedToDos();
    void markSelectedToDosAsComplete();
    void markSelectedToDosAsNotComplete();
    void deletedCurrentlySelectedToDos();
    // An invoice was deleted: its to-dos are not invoiced any more.
    void unmarkToDosAsNotBeingInvoicedForInvoiceUUID(std::string_view invoiceUUID);
    bool canCreateNewInvoiceWithSelectedToDos() const;
    // One invoice for the selected client, a line item per selected to-do (in
    // selection order), the to-dos marked as invoiced on it; shows "Invoices".
    // The new invoice, or none when refused.
    std::shared_ptr<DXInvoice> createNewInvoiceWithSelectedToDos();

    // Timers.
    const std::vector<std::shared_ptr<DXToDoItem>>& toDosBeingTimed() const { return toDosBeingTimed_; }
    bool isBeingTimed(const DXToDoItem& toDo) const override;
    bool timerIsRunning() const { return timerRunning_; }
    bool anyTimerIsRunning() const { return !toDosBeingTimed_.empty(); }
    bool canStartTimerForSelectedToDos() const;
    bool canStopTimerForSelectedToDos() const;
    void startTimerForSelectedToDos();
    // Stopping adds the whole seconds since the last tick, then ends the timing.
    void stopTimerForSelectedToDos();
    void stopAllActiveTimers();
    // The tick: every timed to-do gains the time since its last update.
    void updateTimer();

    // What the shell redraws: "toDoList", "selection", "timer" (the tick starts
    // or stops), "timerButtons", "editName" (open the selected to-do's name).
    std::function<void(std::string_view what)> onChange;
    // Brings a main view to the front ("To Dos").
    std::function<void(std::string_view view)> showMainView;

    static constexpr const char* changedList = "toDoList";
    static constexpr const char* changedSelection = "selection";
    static constexpr const char* changedTimer = "timer";
    static constexpr const char* changedTimerButtons = "timerButtons";
    static constexpr const char* editName = "editName";

private:
    void toDoDidChange(DXBaseObject& record, std::string_view key, const Value& oldValue);
    void attach(DXToDoItem& toDo);
    void endTiming(const std::shared_ptr<DXToDoItem>& toDo, std::optional<Date> addUntil);
    void updateTimerState();
    bool ask(const Alert& alert, std::string_view alertName);
    void refuse(std::string_view logLine);
    void notify(std::string_view what) const {
        if (onChange) onChange(what);
    }

    ToDoServices services_;
    SearchFolding folding_;
    RecordList<DXToDoItem> toDos_;
    std::vector<std::shared_ptr<DXToDoItem>> toDosBeingTimed_;
    bool timerRunning_ = false;
    std::shared_ptr<DXCompany> selectedClient_;
    std::string completedScope_ = todoviewtext::all;
    std::string invoicedScope_ = todoviewtext::notInvoiced;
    std::optional<std::string> searchStringScope_;
    std::string foldedSearch_;
    std::vector<std::shared_ptr<DXToDoItem>> selectedToDos_;
};

}  // namespace vantalo
