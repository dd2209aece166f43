#include "controllers/ToDoViewController.h"
#include "store/RemovedRecords.h"

#include <algorithm>

#include "controllers/InvoiceViewController.h"
#include "formats/strings.h"
#include "model/DXCompany.h"
#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"
#include "numbering/InvoiceNumbering.h"
#include "model/RecordContext.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Settings.h"
#include "platform/UndoManager.h"
#include "platform/UserInterface.h"

namespace vantalo {

namespace {

// Returns a reference to the context's `removedRecords` pointer, or to a static null pointer when
// there is no context, so the reference stays valid after the call returns.
RemovedRecords* const& removedRecordsOf(const RecordContext* context) {
    static RemovedRecords* const none = nullptr;
    return context ? context->removedRecords : none;
}

// The three texts a completed scope may be. `setCompletedScope` and `restoreScopesFromSettings`
// reject anything else.
bool isCompletedScope(std::string_view s) {
    return s == todoviewtext::all || s == todoviewtext::completed || s == todoviewtext::notCompleted;
}

// The three texts an invoiced scope may be, checked in the same way.
bool isInvoicedScope(std::string_view s) {
    return s == todoviewtext::all || s == todoviewtext::invoiced || s == todoviewtext::notInvoiced;
}

// Compares by identity (raw pointer), not by value, so it works on the selection and on the timer
// list alike.
template <typename List>
bool holds(const List& list, const DXToDoItem* toDo) {
    return std::any_of(list.begin(), list.end(), [toDo](const auto& t) { return t.get() == toDo; });
}

}  // namespace

ToDoViewController::ToDoViewController(ToDoServices services)
    : services_(std::move(services)),
      toDos_(services_.undoManager, services_.finishedLoading, removedRecordsOf(services_.context),
             DXToDoItem::mapping(),
             {.insertAction = todoviewtext::createToDo,
              .removeAction = todoviewtext::deleteToDo,
              .adopt =
                  [this](DXToDoItem& toDo) {
                      // Without a context the to-do keeps whatever context it already had.
                      if (services_.context) toDo.setContext(services_.context);
                      // The to-do asks this controller whether it is being timed. The destructor
                      // and `release` clear this again.
                      toDo.setTimerLookup(this);
                  },
              .release =
                  [this](DXToDoItem& toDo) {
                      // A to-do that leaves the list leaves its timer too; nothing would stop it.
                      auto timed = std::find_if(toDosBeingTimed_.begin(), toDosBeingTimed_.end(),
                                                [&](const auto& t) { return t.get() == &toDo; });
                      if (timed != toDosBeingTimed_.end()) {
                          auto keep = *timed;
                          endTiming(keep, std::nullopt);
                          updateTimerState();
                      }
                      toDo.setTimerLookup(nullptr);
                  },
              .didInsert = [this](const std::shared_ptr<DXToDoItem>&) { notify(changedList); },
              .didRemove =
                  [this](const std::shared_ptr<DXToDoItem>& toDo) {
                      // `std::erase` returns how many entries it removed, so the selection is only
                      // announced when the to-do was actually selected.
                      if (std::erase(selectedToDos_, toDo) > 0) notify(changedSelection);
                      notify(changedList);
                  },
              .didChange = [this](DXToDoItem& r, std::string_view key,
                                  const Value& old) { toDoDidChange(r, key, old); }}) {}

ToDoViewController::~ToDoViewController() {
    // Undo steps may keep to-dos alive past this list.
    for (auto& t : toDos_) t->setTimerLookup(nullptr);
}

// Registered by `restoreScopesFromSettings`, so the completed scope starts at all and the invoiced
// scope at not invoiced.
ValueDictionary ToDoViewController::defaultSettings() {
    return ValueDictionary{{settingkey::lastToDoCompletedScope, Value(todoviewtext::all)},
                           {settingkey::lastToDoInvoicedScope, Value(todoviewtext::notInvoiced)}};
}

// ---- the list ---------------------------------------------------------------

void ToDoViewController::setToDos(std::vector<std::shared_ptr<DXToDoItem>> toDos) {
    // Running timers are stopped first, with their time up to now added, while the old records are
    // still in the list. The selection is cleared because it points at records that are being
    // replaced.
    stopAllActiveTimers();
    toDos_.replace(std::move(toDos));
    selectedToDos_.clear();
    notify(changedList);
    notify(changedSelection);
}

std::shared_ptr<DXToDoItem> ToDoViewController::toDoWithUUID(std::string_view uuid) const {
    return toDos_.recordWithUUID(uuid);
}

// Unlike the business lookup below, this includes deleted to-dos.
std::vector<std::shared_ptr<DXToDoItem>> ToDoViewController::toDosOfClientWithUUID(std::string_view uuid) const {
    std::vector<std::shared_ptr<DXToDoItem>> list;
    for (const auto& t : toDos_)
        if (t->todoOfClientUUID() == uuid) list.push_back(t);
    return list;
}

std::optional<std::vector<std::shared_ptr<DXToDoItem>>> ToDoViewController::toDosOfBusinessWithUUID(
    std::string_view uuid) const {
    // Returns nullopt when there is no company store or the uuid is not a business. A business
    // with no live to-dos gets an empty list.
    if (!services_.context || !services_.context->companies) return std::nullopt;
    auto business = services_.context->companies->companyWithUUID(uuid);
    if (!business || !business->isBusiness()) return std::nullopt;
    std::vector<std::shared_ptr<DXToDoItem>> list;
    for (const auto& t : toDos_) {
        if (t->isDeleted()) continue;
        auto owner = t->business();
        if (owner && owner->uuid() == uuid) list.push_back(t);
    }
    return list;
}

// ---- view state and filter --------------------------------------------------

void ToDoViewController::setSelectedClient(std::shared_ptr<DXCompany> client) {
    // Choosing the same client again keeps the selection. Otherwise the old selection belonged to
    // the other client and is cleared.
    if (client == selectedClient_) return;
    selectedClient_ = std::move(client);
    selectedToDos_.clear();
    notify(changedList);
    notify(changedSelection);
}

bool ToDoViewController::setCompletedScope(std::string_view scope) {
    // An unknown scope is logged and leaves the state unchanged. A valid but unchanged scope
    // returns true without notifying.
    if (!isCompletedScope(scope)) {
        services_.logger.log(std::string(todoviewtext::unknownScope) + std::string(scope));
        return false;
    }
    if (completedScope_ != scope) {
        completedScope_ = scope;
        notify(changedList);
    }
    return true;
}

bool ToDoViewController::setInvoicedScope(std::string_view scope) {
    if (!isInvoicedScope(scope)) {
        services_.logger.log(std::string(todoviewtext::unknownScope) + std::string(scope));
        return false;
    }
    if (invoicedScope_ != scope) {
        invoicedScope_ = scope;
        notify(changedList);
    }
    return true;
}

void ToDoViewController::setSearchStringScope(std::optional<std::string> text) {
    // An empty search field searches for nothing.
    if (text && text->empty()) text.reset();
    // After the reset, an empty field and no search compare equal, so clearing an already empty
    // field does nothing.
    if (text == searchStringScope_) return;
    searchStringScope_ = std::move(text);
    // The folded query is cached so that `filterMatches` folds only each to-do's name, not the
    // query each time.
    foldedSearch_ = searchStringScope_ ? folding_.fold(*searchStringScope_) : std::string();
    notify(changedList);
}

void ToDoViewController::restoreScopesFromSettings() {
    Settings& settings = services_.settings;
    settings.registerDefaults(defaultSettings());
    // A stored text that is no scope leaves the default in place.
    std::string completed = settings.stringForKey(settingkey::lastToDoCompletedScope);
    std::string invoiced = settings.stringForKey(settingkey::lastToDoInvoicedScope);
    // A stored value that is not a valid scope falls back to the same defaults that
    // `defaultSettings` registers.
    completedScope_ = isCompletedScope(completed) ? completed : todoviewtext::all;
    invoicedScope_ = isInvoicedScope(invoiced) ? invoiced : todoviewtext::notInvoiced;
    notify(changedList);
}

// Only the two scopes are stored. The client and the search are not.
void ToDoViewController::storeViewState() const {
    services_.settings.setValueForKey(settingkey::lastToDoCompletedScope, Value(completedScope_));
    services_.settings.setValueForKey(settingkey::lastToDoInvoicedScope, Value(invoicedScope_));
}

std::string ToDoViewController::filterPredicateFormat() const {
    std::string format = "todoOfClientUUID == %@ AND deletedOn == nil";
    if (completedScope_ == todoviewtext::completed) format += " AND isComplete == YES";
    if (completedScope_ == todoviewtext::notCompleted) format += " AND isComplete == NO";
    if (invoicedScope_ == todoviewtext::invoiced) format += " AND invoiceUUID != nil";
    if (invoicedScope_ == todoviewtext::notInvoiced) format += " AND invoiceUUID == nil";
    if (searchStringScope_) format += " AND name CONTAINS[cd] %@";
    return format;
}

bool ToDoViewController::filterMatches(const DXToDoItem& toDo) const {
    // With no client selected the predicate compares with nil, as it is written.
    std::optional<std::string> clientUUID;
    if (selectedClient_) clientUUID = selectedClient_->uuid();
    // Both sides are optional, so when no client is selected only to-dos without a client match.
    if (toDo.todoOfClientUUID() != clientUUID || toDo.deletedOn()) return false;
    if (completedScope_ == todoviewtext::completed && !toDo.isComplete()) return false;
    if (completedScope_ == todoviewtext::notCompleted && toDo.isComplete()) return false;
    if (invoicedScope_ == todoviewtext::invoiced && !toDo.isInvoiced()) return false;
    if (invoicedScope_ == todoviewtext::notInvoiced && toDo.isInvoiced()) return false;
    if (searchStringScope_) {
        // A to-do without a name never matches a search.
        if (!toDo.name()) return false;
        if (folding_.fold(*toDo.name()).find(foldedSearch_) == std::string::npos) return false;
    }
    return true;
}

std::vector<std::shared_ptr<DXToDoItem>> ToDoViewController::arrangedToDos() const {
    std::vector<std::shared_ptr<DXToDoItem>> list;
    for (const auto& t : toDos_)
        if (filterMatches(*t)) list.push_back(t);
    // Dated to-dos come before undated ones, and undated ones count as equal among themselves, so
    // the stable sort keeps list order for them. For example, due dates [none, 3, 1] come out as
    // [1, 3, none].
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        if (!a->dueDate() || !b->dueDate()) return a->dueDate().has_value() && !b->dueDate().has_value();
        return *a->dueDate() < *b->dueDate();
    });
    return list;
}

void ToDoViewController::setSelectedToDos(std::vector<std::shared_ptr<DXToDoItem>> selection) {
    // The selection is taken as given. It is not checked against the list or the filter.
    selectedToDos_ = std::move(selection);
    notify(changedSelection);
    notify(changedTimerButtons);
}

// ---- commands ---------------------------------------------------------------

void ToDoViewController::refuse(std::string_view logLine) {
    services_.logger.log(logLine);
    services_.ui.beep();
}

bool ToDoViewController::ask(const Alert& alert, std::string_view alertName) {
    // A `confirm` hook answers in place of the alert and receives the alert's name. Without it,
    // the first button (Delete) means yes.
    if (services_.confirm) return services_.confirm(alert, alertName);
    return services_.ui.runAlert(alert).buttonIndex == 0;
}

std::shared_ptr<DXToDoItem> ToDoViewController::createNewToDo() {
    if (!selectedClient_) {
        refuse(todoviewtext::noClientForNewToDo);
        return nullptr;
    }
    if (showMainView) showMainView(todoviewtext::toDosView);
    // The new to-do is neither complete nor invoiced, so scopes that would hide it are widened
    // first.
    if (completedScope_ == todoviewtext::completed) setCompletedScope(todoviewtext::all);
    if (invoicedScope_ == todoviewtext::invoiced) setInvoicedScope(todoviewtext::notInvoiced);
    if (!services_.ui.endEditing()) {
        refuse(todoviewtext::unableToEndEditing);
        return nullptr;
    }
    // A fresh uuid from the context and a creation time from the clock.
    auto toDo = std::make_shared<DXToDoItem>(newUUIDOf(services_.context), services_.clock.now());
    toDo->setContext(services_.context);
    toDo->setTodoOfClientUUID(selectedClient_->uuid());
    // A search the new name does not match would hide the to-do being created.
    if (searchStringScope_ && toDo->name() &&
        folding_.fold(*toDo->name()).find(foldedSearch_) == std::string::npos)
        setSearchStringScope(std::nullopt);
    addToDo(toDo);
    setSelectedToDos({toDo});
    // Asks the view to start editing the new to-do's name.
    notify(editName);
    return toDo;
}

std::vector<std::shared_ptr<DXToDoItem>> ToDoViewController::duplicateSelectedToDos() {
    // If any selected to-do is running a timer, nothing is duplicated at all.
    for (const auto& t : selectedToDos_)
        if (isBeingTimed(*t)) {
            services_.ui.runAlert(
                {todoviewtext::couldNotDuplicate, todoviewtext::couldNotDuplicateInformative, {todoviewtext::ok}});
            return {};
        }
    const Date now = services_.clock.now();
    std::vector<std::shared_ptr<DXToDoItem>> copies;
    for (const auto& t : selectedToDos_) {
        // Each copy gets the current time and loses its invoice link, so it can be invoiced again.
        auto c = t->copy(now);
        c->setInvoiceUUID(std::nullopt);
        addToDo(c);
        copies.push_back(c);
    }
    // An empty selection returns no copies and leaves the selection as it is.
    if (!copies.empty()) setSelectedToDos(copies);
    return copies;
}

void ToDoViewController::markSelectedToDosAsComplete() {
    // Iterates over a copy because each change notifies observers, which may change the selection.
    for (const auto& t : std::vector(selectedToDos_)) t->setIsComplete(true);
}

void ToDoViewController::markSelectedToDosAsNotComplete() {
    for (const auto& t : std::vector(selectedToDos_)) t->setIsComplete(false);
}

void ToDoViewController::deletedCurrentlySelectedToDos() {
    if (selectedToDos_.empty()) return;
    // The follow-up selection is chosen before anything is deleted. It is the visible entry just
    // before the first selected one, or, when that one is first, the first visible entry that
    // stays. For example, with visible [A,B,C,D], deleting {C} selects B and deleting {A,B}
    // selects C. When nothing would stay visible, or no selected to-do is visible, nothing is
    // selected afterwards.
    auto visible = arrangedToDos();
    std::shared_ptr<DXToDoItem> selectAfter;
    if (visible.size() > selectedToDos_.size()) {
        size_t first = visible.size();
        for (size_t i = 0; i < visible.size(); ++i)
            if (holds(selectedToDos_, visible[i].get())) {
                first = i;
                break;
            }
        if (first > 0 && first < visible.size()) {
            selectAfter = visible[first - 1];
        } else if (first == 0) {
            // The first entry goes: the next one that stays is selected instead.
            for (const auto& t : visible)
                if (!holds(selectedToDos_, t.get())) {
                    selectAfter = t;
                    break;
                }
        }
    }

    std::vector<std::shared_ptr<DXToDoItem>> taken;
    for (const auto& t : selectedToDos_) {
        std::string name = t->name().value_or("");
        Alert question{formatWithObjects(todoviewtext::deleteToDoQuestion, {name}),
                       formatWithObjects(todoviewtext::deleteToDoInformative, {name}),
                       {todoviewtext::deleteButton, todoviewtext::cancel},
                       true};
        // Each to-do is asked about separately, so cancelling one question still deletes the
        // others.
        if (ask(question, alertkey::deleteWarningForToDos)) taken.push_back(t);
    }
    if (taken.empty()) return;  // every question cancelled: nothing changes

    const Date now = services_.clock.now();
    for (const auto& t : taken) {
        // Its time so far is kept; a deleted to-do can no longer be selected to stop it.
        if (isBeingTimed(*t)) endTiming(t, now);
        t->setDeletedOn(now);
    }
    updateTimerState();
    setSelectedToDos(selectAfter ? std::vector{selectAfter} : std::vector<std::shared_ptr<DXToDoItem>>{});
}

void ToDoViewController::unmarkToDosAsNotBeingInvoicedForInvoiceUUID(std::string_view invoiceUUID) {
    // Deleted to-dos are included. Iterates over a copy because each change notifies observers.
    for (const auto& t : std::vector(toDos_.records()))
        if (t->invoiceUUID() == invoiceUUID) t->setInvoiceUUID(std::nullopt);
}

bool ToDoViewController::canCreateNewInvoiceWithSelectedToDos() const {
    // True for an empty selection.
    return std::none_of(selectedToDos_.begin(), selectedToDos_.end(),
                        [this](const auto& t) { return t->isInvoiced() || isBeingTimed(*t); });
}

std::shared_ptr<DXInvoice> ToDoViewController::createNewInvoiceWithSelectedToDos() {
    if (!canCreateNewInvoiceWithSelectedToDos()) {
        services_.ui.runAlert({todoviewtext::cannotInvoice, todoviewtext::cannotInvoiceInformative, {todoviewtext::ok}});
        return nullptr;
    }
    if (!selectedClient_ || !services_.invoices) {
        refuse(todoviewtext::noClientForNewInvoice);
        return nullptr;
    }
    DXCompany& client = *selectedClient_;
    const Date now = services_.clock.now();
    // The new-invoice recipe, numbered with today's date.
    auto invoice = services_.invoices->createNewInvoiceInstanceForClient(client, now);
    // The line items are only built once an invoice exists.
    if (!invoice) return nullptr;  // no number could be drawn; the invoice view said why

    // One line item per to-do. Only a to-do with time above zero becomes a time row priced at the
    // client's default hourly rate. For example, 5400 seconds gives a row of 5400 seconds at that
    // rate, and a to-do with none keeps the line item's own cost type.
    for (const auto& toDo : std::vector(selectedToDos_)) {
        auto row = std::make_shared<DXInvoiceLineItem>(newUUIDOf(services_.context), now);
        row->setLineItemDescription(toDo->name());
        row->setNote(toDo->note());
        row->setDatePerformed(toDo->datePerformed());
        if (toDo->timeInSeconds().value_or(0) > 0) {
            row->setTimeInSeconds(*toDo->timeInSeconds());
            row->setHourlyRate(client.defaultHourlyRate());
            row->setCostType(costtype::time);
        }
        row->setLineItemOfInvoiceUUID(invoice->uuid());
        invoice->addLineItem(row);
        // The link marks the to-do as invoiced, which hides it under the not-invoiced scope and
        // blocks it from being invoiced again.
        toDo->setInvoiceUUID(invoice->uuid());
    }

    // The invoice joins its list only after all its line items are attached.
    services_.invoices->addInvoice(invoice);
    if (showMainView) showMainView(todoviewtext::invoicesView);
    // The new invoice is the one selected in the invoice view, open for editing.
    services_.invoices->setSelectedInvoices({invoice});
    services_.invoices->editSelectedInvoice();
    notify(changedList);
    return invoice;
}

// ---- timers -----------------------------------------------------------------

bool ToDoViewController::isBeingTimed(const DXToDoItem& toDo) const { return holds(toDosBeingTimed_, &toDo); }

bool ToDoViewController::canStartTimerForSelectedToDos() const {
    // True when at least one selected to-do is idle. The start command skips those already
    // running.
    return std::any_of(selectedToDos_.begin(), selectedToDos_.end(),
                       [this](const auto& t) { return !isBeingTimed(*t); });
}

bool ToDoViewController::canStopTimerForSelectedToDos() const {
    // True when at least one selected to-do is running.
    return std::any_of(selectedToDos_.begin(), selectedToDos_.end(),
                       [this](const auto& t) { return isBeingTimed(*t); });
}

void ToDoViewController::updateTimerState() {
    bool running = !toDosBeingTimed_.empty();
    // `changedTimer` is sent only when timing flips between running and idle. The buttons are
    // refreshed on every call.
    if (running != timerRunning_) {
        timerRunning_ = running;
        notify(changedTimer);
    }
    notify(changedTimerButtons);
}

void ToDoViewController::endTiming(const std::shared_ptr<DXToDoItem>& toDo, std::optional<Date> addUntil) {
    // Passing no date only clears the start mark and adds no time.
    if (addUntil) toDo->incrementTime(*addUntil);
    toDo->setTimeInSecondsLastUpdatedOn(std::nullopt);
    std::erase(toDosBeingTimed_, toDo);
}

void ToDoViewController::startTimerForSelectedToDos() {
    if (!canStartTimerForSelectedToDos()) {
        refuse(todoviewtext::cannotStartTimer);
        return;
    }
    const Date now = services_.clock.now();
    // Each newly started to-do is marked with the same `now` and added once. Those already running
    // are left untouched.
    for (const auto& t : selectedToDos_) {
        if (isBeingTimed(*t)) continue;
        t->setTimeInSecondsLastUpdatedOn(now);
        toDosBeingTimed_.push_back(t);
    }
    updateTimerState();
}

void ToDoViewController::stopTimerForSelectedToDos() {
    if (!canStopTimerForSelectedToDos()) {
        refuse(todoviewtext::cannotStopTimer);
        return;
    }
    const Date now = services_.clock.now();
    // Iterates over a copy of the selection. Only the selected to-dos that are running are
    // stopped, each with time up to now.
    for (const auto& t : std::vector(selectedToDos_))
        if (isBeingTimed(*t)) endTiming(t, now);
    updateTimerState();
    notify(changedList);
}

void ToDoViewController::stopAllActiveTimers() {
    if (toDosBeingTimed_.empty() && !timerRunning_) return;
    const Date now = services_.clock.now();
    for (const auto& t : std::vector(toDosBeingTimed_)) endTiming(t, now);
    updateTimerState();
    notify(changedList);
}

void ToDoViewController::updateTimer() {
    const Date now = services_.clock.now();
    // Adds time up to now to every running to-do without stopping any of them.
    for (const auto& t : std::vector(toDosBeingTimed_)) t->incrementTime(now);
}

// ---- change tracking --------------------------------------------------------

void ToDoViewController::toDoDidChange(DXBaseObject& record, std::string_view key, const Value&) {
    if (key == "deletedOn" && record.deletedOn()) {
        // The cast holds because this hook is registered only for the to-do list.
        auto& toDo = static_cast<DXToDoItem&>(record);
        // Deleted another way than by the command (undo, key-value access): its
        // timer ends where it stands, and it leaves the selection with the list.
        if (isBeingTimed(toDo)) {
            auto it = std::find_if(toDosBeingTimed_.begin(), toDosBeingTimed_.end(),
                                   [&](const auto& t) { return t.get() == &toDo; });
            // No time is added here: the deletion did not come from the delete command, which
            // would have added it.
            endTiming(*it, std::nullopt);
            updateTimerState();
        }
        if (std::erase_if(selectedToDos_, [&](const auto& t) { return t.get() == &toDo; }) > 0)
            notify(changedSelection);
    }
    // Any change to any to-do redraws the list, not only deletions.
    notify(changedList);
}

}  // namespace vantalo
