/*
 * Implements a to-do record: a running timer that adds whole elapsed seconds to a 32-bit total,
 * lookups of its client and that client's business, locale-formatted display strings, copying, and
 * the property table and column mapping. Relations and formatting all read context_.
 * loadToDosFromDB sets it on each row through the mapping's per-row hook, and without it client()
 * and business() return null. Deletion follows the client, so a to-do can read as deleted without
 * itself changing.
 */
#include "model/DXToDoItem.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "formats/DXDateFormatter.h"
#include "formats/DXDecimalNumberFormatter.h"
#include "formats/UserFormatters.h"
#include "model/DXCompany.h"
#include "model/RecordContext.h"
#include "store/Schema.h"

namespace vantalo {

DXToDoItem::DXToDoItem(std::string_view uuid, Date now) : DXBaseObject(uuid, now) {}

void DXToDoItem::incrementTime(Date now) {
    // With no mark there is nothing to measure, and the stored total is left as it is.
    if (!timeInSecondsLastUpdatedOn_) return;  // not timed
    double elapsed = now.secondsSince(*timeInSecondsLastUpdatedOn_);
    // Rounding may leave the mark up to half a second ahead of now; a clock set
    // back further than that restarts the measure rather than taking time away.
    if (!std::isfinite(elapsed) || elapsed < -0.5) {
        timeInSecondsLastUpdatedOn_ = now;
        return;
    }
    // Rounding to the nearest second means a tick 0.4 s after the mark adds nothing, and the next
    // tick measures again from the same mark.
    double whole = std::round(elapsed);
    // Elapsed values between -0.5 and 0.5 stop here, so a mark left slightly ahead by an earlier
    // rounding is kept.
    if (whole < 1) return;
    constexpr int64_t limit = std::numeric_limits<int32_t>::max();
    int64_t before = timeInSeconds_.value_or(0);
    // Capping before the conversion keeps a huge elapsed value within int64_t. For example, 1e12
    // seconds adds 2147483647.
    int64_t added = whole >= double(limit) ? limit : int64_t(whole);
    // Summed in 64 bits, so this cannot overflow. For example, 2147483000 + 1000 = 2147484000 is
    // over the limit, and the total becomes 2147483647.
    int64_t total = before + added > limit ? limit : before + added;
    // The mark moves before the observed setter runs, so anything it notifies already reads the
    // new mark. After 1.6 s, the rounded 2 s puts the mark 0.4 s past now.
    timeInSecondsLastUpdatedOn_ = timeInSecondsLastUpdatedOn_->addingSeconds(double(added));
    setTimeInSeconds(int32_t(total));
}

std::shared_ptr<DXCompany> DXToDoItem::client() const {
    // Needs a client uuid, a context and its company lookup. A uuid that matches no company also
    // yields null.
    if (!todoOfClientUUID_ || !context_ || !context_->companies) return nullptr;
    return context_->companies->companyWithUUID(*todoOfClientUUID_);
}

std::shared_ptr<DXCompany> DXToDoItem::business() const {
    auto owner = client();
    // The business is found only through the client's clientOfBusinessUUID, so a to-do without a
    // found client has no business.
    if (!owner || !owner->clientOfBusinessUUID() || !context_ || !context_->companies) return nullptr;
    return context_->companies->companyWithUUID(*owner->clientOfBusinessUUID());
}

std::optional<std::string> DXToDoItem::todoOfClientName() const {
    auto owner = client();
    return owner ? owner->displayName() : std::nullopt;
}

std::optional<std::string> DXToDoItem::todoOfBusinessName() const {
    auto owner = business();
    return owner ? owner->displayName() : std::nullopt;
}

bool DXToDoItem::isDeleted() const {
    if (deletedOn_) return true;
    auto owner = client();
    return owner && owner->isDeleted();
}

std::string DXToDoItem::timeAsHoursInDecimalFormat() const {
    // Seconds over 3600, with none counted as 0. For example, 5400 s gives 1.5.
    Decimal hours = Decimal(int64_t(timeInSeconds_.value_or(0))) / Decimal(3600);
    return userHoursFormatter(userLocaleOf(context_)).stringFromDecimal(hours);
}

Decimal DXToDoItem::timeAsHours() const {
    const auto& formatter = userHoursFormatter(userLocaleOf(context_));
    Decimal hours = Decimal(int64_t(timeInSeconds_.value_or(0))) / Decimal(3600);
    // Formats and then parses again, so the number matches what the user sees. For example, 1000 s
    // is 0.2777…, which a two-place formatter shows and returns as 0.28.
    auto parsed = formatter.parse(formatter.stringFromDecimal(hours));
    // If the formatted text does not parse back, it falls back to two places.
    return parsed.ok ? parsed.value : hours.rounded(2);
}

std::string DXToDoItem::dueDateUsingFormatter() const { return userDateFormatter(userLocaleOf(context_)).stringFromDate(dueDate_); }

std::string DXToDoItem::datePerformedUsingFormatter() const {
    return userDateFormatter(userLocaleOf(context_)).stringFromDate(datePerformed_);
}

std::string DXToDoItem::hasNoteIcon() const {
    // An empty note gets the same icon as no note.
    return note_ && !note_->empty() ? todotext::noteIcon : todotext::noNoteIcon;
}

std::optional<std::string> DXToDoItem::isInvoicedIcon() const {
    if (!isInvoiced()) return std::nullopt;
    return std::string(todotext::invoicedIcon);
}

std::shared_ptr<DXToDoItem> DXToDoItem::copy(Date now) const {
    auto c = std::make_shared<DXToDoItem>(newUUIDOf(context_), now);
    // These flags make the copy save as a new row and count as changed for sync.
    c->hasBeenInsertedIntoDB_ = false;
    c->hasChangedSinceSave_ = true;
    c->hasChangedSinceSync_ = true;
    c->name_ = name_;
    c->dueDate_ = dueDate_;
    c->datePerformed_ = datePerformed_;
    c->isComplete_ = isComplete_;
    c->todoOfClientUUID_ = todoOfClientUUID_;
    c->note_ = note_;
    c->invoiceUUID_ = invoiceUUID_;
    c->timeInSeconds_ = timeInSeconds_;
    // The timer mark is copied but timers_ is not, so isBeingTimed() is false on the copy until
    // setTimerLookup is called.
    c->timeInSecondsLastUpdatedOn_ = timeInSecondsLastUpdatedOn_;
    c->context_ = context_;
    return c;
}

const PropertyTable& DXToDoItem::propertyTable() const {
    // Built once on first use and shared by every to-do. The lambda captures nothing and works
    // only through member pointers.
    static const PropertyTable table = [] {
        using T = DXToDoItem;
        PropertyTable t;
        // Base properties are added before this class's own.
        t.inherit(basePropertyTable());
        t.property<T>("name", &T::name, &T::setName);
        t.property<T>("dueDate", &T::dueDate, &T::setDueDate);
        t.property<T>("datePerformed", &T::datePerformed, &T::setDatePerformed);
        t.property<T>("isComplete", &T::isComplete, &T::setIsComplete);
        t.property<T>("todoOfClientUUID", &T::todoOfClientUUID, &T::setTodoOfClientUUID);
        t.property<T>("note", &T::note, &T::setNote);
        t.property<T>("invoiceUUID", &T::invoiceUUID, &T::setInvoiceUUID);
        // Taken as a 64-bit number and held to the 32-bit range, as a timer tick
        // and loading hold it, rather than wrapped.
        t.property<T>(
            "timeInSeconds",
            [](const T& r) -> std::optional<int64_t> {
                if (!r.timeInSeconds_) return std::nullopt;
                return int64_t(*r.timeInSeconds_);
            },
            [](T& r, std::optional<int64_t> v) {
                // None clears the total rather than setting it to 0.
                if (!v) return r.setTimeInSeconds(std::nullopt);
                using L = std::numeric_limits<int32_t>;
                // For example, 5000000000 is stored as 2147483647 and -5000000000 as the int32
                // minimum. Negative values can be set here, though loading turns them into none.
                r.setTimeInSeconds(int32_t(std::clamp<int64_t>(*v, L::min(), L::max())));
            });
        // Exposed as a property but absent from the column mapping, so it lives only in memory.
        t.property<T>("timeInSecondsLastUpdatedOn", &T::timeInSecondsLastUpdatedOn,
                      &T::setTimeInSecondsLastUpdatedOn);

        t.derived<T>("isDeleted", &T::isDeleted);
        // Wraps the company in an ObjectRef, which is null when no client is found.
        t.derived<T>("client", [](const T& r) -> Value { return Value(ObjectRef(r.client())); });
        t.derived<T>("business", [](const T& r) -> Value { return Value(ObjectRef(r.business())); });
        t.derived<T>("todoOfClientName", &T::todoOfClientName);
        t.derived<T>("todoOfBusinessName", &T::todoOfBusinessName);
        t.derived<T>("isInvoiced", &T::isInvoiced);
        t.derived<T>("isBeingTimed", &T::isBeingTimed);
        t.derived<T>("timeAsHoursInDecimalFormat", &T::timeAsHoursInDecimalFormat);
        t.derived<T>("timeAsHours", &T::timeAsHours);
        t.derived<T>("dueDateUsingFormatter", &T::dueDateUsingFormatter);
        t.derived<T>("datePerformedUsingFormatter", &T::datePerformedUsingFormatter);
        t.derived<T>("hasNoteIcon", &T::hasNoteIcon);
        t.derived<T>("isInvoicedIcon", &T::isInvoicedIcon);
        return t;
    }();
    return table;
}

const RecordMapping<DXToDoItem>& DXToDoItem::mapping() {
    using T = DXToDoItem;
    using M = RecordMapping<DXToDoItem>;
    // Has no column for the timer mark, so every loaded to-do starts untimed.
    static const M m(schema::todos,
                     {M::column("uuid", &T::uuid_),
                      M::column("deletedOn", &T::deletedOn_),
                      M::column("name", &T::name_),
                      M::column("dueDate", &T::dueDate_),
                      M::column("isComplete", &T::isComplete_),
                      M::column("todoOfClientUUID", &T::todoOfClientUUID_),
                      M::column("note", &T::note_),
                      M::column("invoiceUUID", &T::invoiceUUID_),
                      // Only a time above 0 is a time; a value beyond 32 bits stops at the limit.
                      M::Field{"timeInSeconds", [](const T& r) { return Value(r.timeInSeconds_); },
                               [](T& r, const SqlResultSet& rs, int i) {
                                   int64_t stored = rs.longLongIntForColumnIndex(i);
                                   constexpr int64_t limit = std::numeric_limits<int32_t>::max();
                                   // For example, a stored 3000000000 loads as 2147483647, while 0
                                   // or -5 leave the field as none.
                                   if (stored > 0) r.timeInSeconds_ = int32_t(stored > limit ? limit : stored);
                               }},
                      M::column("datePerformed", &T::datePerformed_),
                      M::column("createdOn", &T::createdOn_),
                      M::column("updatedOn", &T::updatedOn_)});
    return m;
}

std::string DXToDoItem::newTableSQLiteCommand() { return schema::todos.createStatement(); }

std::vector<std::shared_ptr<DXToDoItem>> DXToDoItem::loadToDosFromDB(DXDatabase& db, Date now,
                                                                     const RecordContext* context) {
    // Each loaded row gets the context before it is returned. The context's random source, or null
    // when there is no context, goes to the loader.
    return mapping().loadFromDB(db, now, [context](DXToDoItem& r) { r.setContext(context); },
                                     context ? context->random : nullptr);
}

}  // namespace vantalo
