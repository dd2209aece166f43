#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/Decimal.h"
#include "store/DXBaseObject.h"
#include "store/RecordMapping.h"

namespace vantalo {

class DXCompany;
class DXToDoItem;
struct RecordContext;

namespace todotext {
inline constexpr const char* newToDoName = "New ToDo Item";
inline constexpr const char* noteIcon = "TableNote.png";
inline constexpr const char* noNoteIcon = "TableNoteTransparent.png";
inline constexpr const char* invoicedIcon = "checkmark.tiff";
}  // namespace todotext

// Whether a to-do's timer runs: answered by the to-do list, which holds the set
// of timed to-dos.
class ToDoTimerLookup {
public:
    virtual ~ToDoTimerLookup() = default;
    virtual bool isBeingTimed(const DXToDoItem& toDo) const = 0;
};

// A piece of work for a client, with the time spent on it.
class DXToDoItem : public DXBaseObject {
public:
    DXToDoItem(std::string_view uuid, Date now);

    // Stored fields. Observed setters tell the owner; the rest are plain.
    const std::optional<std::string>& name() const { return name_; }
    void setName(std::optional<std::string> v) { setObserved(name_, std::move(v), "name"); }
    std::optional<Date> dueDate() const { return dueDate_.get(); }
    void setDueDate(std::optional<Date> v) { setObserved(dueDate_, v, "dueDate"); }
    std::optional<Date> datePerformed() const { return datePerformed_.get(); }
    void setDatePerformed(std::optional<Date> v) { setObserved(datePerformed_, v, "datePerformed"); }
    bool isComplete() const { return isComplete_; }
    void setIsComplete(bool v) { setObserved(isComplete_, v, "isComplete"); }
    const std::optional<std::string>& todoOfClientUUID() const { return todoOfClientUUID_.get(); }
    void setTodoOfClientUUID(std::optional<std::string> v) { todoOfClientUUID_ = std::move(v); }
    const std::optional<std::string>& note() const { return note_; }
    void setNote(std::optional<std::string> v) { setObserved(note_, std::move(v), "note"); }
    const std::optional<std::string>& invoiceUUID() const { return invoiceUUID_.get(); }
    void setInvoiceUUID(std::optional<std::string> v) { setObserved(invoiceUUID_, std::move(v), "invoiceUUID"); }
    const std::optional<int32_t>& timeInSeconds() const { return timeInSeconds_; }
    void setTimeInSeconds(std::optional<int32_t> v) { setObserved(timeInSeconds_, v, "timeInSeconds"); }

    // In memory only: when the running timer last added time; none when not timed.
    std::optional<Date> timeInSecondsLastUpdatedOn() const { return timeInSecondsLastUpdatedOn_.get(); }
    void setTimeInSecondsLastUpdatedOn(std::optional<Date> v) { timeInSecondsLastUpdatedOn_ = v; }
    // Adds the whole seconds since the last update to timeInSeconds (none counts
    // as 0, the total stops at the 32-bit limit). The fraction left over stays in
    // timeInSecondsLastUpdatedOn for the next tick, so neither late ticks nor
    // rounding lose time. A clock that went back restarts the measure from now.
    void incrementTime(Date now);

    // Relations, found through the context.
    std::shared_ptr<DXCompany> client() const;
    std::shared_ptr<DXCompany> business() const;
    std::optional<std::string> todoOfClientName() const;
    std::optional<std::string> todoOfBusinessName() const;
    // Deleted by its own mark or with its client.
    bool isDeleted() const override;

    // Derived values.
    bool isInvoiced() const { return invoiceUUID_.has_value(); }
    bool isBeingTimed() const { return timers_ && timers_->isBeingTimed(*this); }
    std::string timeAsHoursInDecimalFormat() const;
    Decimal timeAsHours() const;
    std::string dueDateUsingFormatter() const;
    std::string datePerformedUsingFormatter() const;
    std::string hasNoteIcon() const;
    std::optional<std::string> isInvoicedIcon() const;

    // A new record with a new uuid and the fields the user sees copied; not yet
    // in the store, no deletion mark, created `now`.
    std::shared_ptr<DXToDoItem> copy(Date now) const;

    void setContext(const RecordContext* context) { context_ = context; }
    const RecordContext* context() const { return context_; }
    void setTimerLookup(const ToDoTimerLookup* timers) { timers_ = timers; }

    const PropertyTable& propertyTable() const override;
    const char* className() const override { return "DXToDoItem"; }
    static const RecordMapping<DXToDoItem>& mapping();
    static std::string newTableSQLiteCommand();

    // Every row, deleted ones too; a stored time of 0 or less loads as none.
    static std::vector<std::shared_ptr<DXToDoItem>> loadToDosFromDB(DXDatabase& db, Date now,
                                                                    const RecordContext* context);

private:
    std::optional<std::string> name_ = std::string(todotext::newToDoName);
    OptionalDate dueDate_;
    OptionalDate datePerformed_;
    bool isComplete_ = false;
    SparseText todoOfClientUUID_;
    std::optional<std::string> note_;
    SparseText invoiceUUID_;
    std::optional<int32_t> timeInSeconds_;
    OptionalDate timeInSecondsLastUpdatedOn_;

    const RecordContext* context_ = nullptr;
    const ToDoTimerLookup* timers_ = nullptr;
};

}  // namespace vantalo
