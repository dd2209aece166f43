/*
 * Keeps recurring schedules in their own SQLite table and converts the stored text and integer
 * fields to a RecurrenceRule and back. The recurringtable helpers check for the table, create it
 * and empty it; ensure must run before a schedule row is written, and loadFromDB returns nothing
 * while the table is missing. rule() validates the fields again on every call, so setRule or any
 * single setter takes effect at once. A schedule reaches its template invoice through the
 * RecordContext given at load, and isDeleted depends on that lookup. The property table and the
 * row mapping are each built once and shared by every instance.
 */
#include "model/DXRecurringSchedule.h"

#include "model/DXInvoice.h"
#include "model/RecordContext.h"
#include "store/DXDatabase.h"

namespace vantalo {

namespace recurringtable {
namespace {
// mapping() names these same columns, so a column added here is only read or written once a
// matching M::column entry exists there too.
constexpr ColumnSpec columns[] = {
    {"uuid", "text"},           {"deletedOn", "real"},       {"createdOn", "real"},
    {"updatedOn", "real"},      {"templateUUID", "text"},    {"intervalCount", "integer"},
    {"intervalUnit", "text"},   {"startDay", "text"},        {"untilDay", "text"},
    {"occurrenceCount", "integer"}, {"publishes", "integer"}, {"mails", "integer"},
    {"isPaused", "integer"},    {"madeThroughDay", "text"},
};
}  // namespace

const TableSpec schedules{"recurring_schedules", columns};

// sqlite_master is SQLite's catalogue of tables, so the count is 0 or 1.
bool exists(DXDatabase& db) {
    return db.intForQuery("select count(*) from sqlite_master where type = 'table' and name = 'recurring_schedules'") >
           0;
}

void ensure(DXDatabase& db) {
    // Returning early when the table exists keeps the uuid index statement from running a second
    // time.
    if (exists(db)) return;
    std::string create = schedules.createStatement();
    // The insert position is the length of "create table " (13 characters), which turns the
    // statement into "create table if not exists recurring_schedules …". This relies on
    // createStatement starting with exactly that lowercase prefix.
    create.insert(std::string_view("create table ").size(), "if not exists ");
    db.executeUpdate(create);
    db.executeUpdate(schedules.uuidIndexStatement());
}

// Only rows go. The table and its index stay, and a store without the table is left untouched.
void clear(DXDatabase& db) {
    if (exists(db)) db.executeUpdate("delete from recurring_schedules");
}
}  // namespace recurringtable

DXRecurringSchedule::DXRecurringSchedule(std::string_view uuid, Date now) : DXBaseObject(uuid, now) {}

std::optional<RecurrenceRule> DXRecurringSchedule::rule() const {
    RecurrenceRule rule;
    auto unit = recurrenceUnitNamed(intervalUnit_);
    auto start = CivilDay::parse(startDay_);
    // Every stored field must parse, or no rule is returned. For example, intervalCount 0 or an
    // unknown unit name both give none. The range check comes before the narrowing to int on the
    // next line.
    if (!unit || !start || intervalCount_ < 1 || intervalCount_ > RecurrenceRule::kLargestInterval) return std::nullopt;
    rule.interval = int(intervalCount_);
    rule.unit = *unit;
    rule.start = *start;
    if (untilDay_) {
        rule.until = CivilDay::parse(*untilDay_);
        // An untilDay that fails to parse rejects the whole rule rather than dropping the end
        // limit.
        if (!rule.until) return std::nullopt;
    }
    if (occurrenceCount_ != 0) rule.count = occurrenceCount_;
    // problem() has the final say on combinations of fields that each parse on their own.
    if (rule.problem()) return std::nullopt;
    return rule;
}

// Each field goes through its observed setter, so each change is reported on its own. An absent
// until clears untilDay, and an absent count stores 0, which rule() reads back as no count.
// madeThroughDay is left as it is.
void DXRecurringSchedule::setRule(const RecurrenceRule& rule) {
    setIntervalCount(rule.interval);
    setIntervalUnit(std::string(recurrenceUnitName(rule.unit)));
    setStartDay(rule.start.text());
    setUntilDay(rule.until ? std::optional<std::string>(rule.until->text()) : std::nullopt);
    setOccurrenceCount(rule.count.value_or(0));
}

std::optional<CivilDay> DXRecurringSchedule::madeThrough() const {
    // This gives none both when no day is stored and when the stored text does not parse.
    return madeThroughDay_ ? CivilDay::parse(*madeThroughDay_) : std::nullopt;
}

std::string DXRecurringSchedule::ruleDescription() const {
    auto r = rule();
    if (!r) return "(not a valid schedule)";
    std::string text = everyText(r->interval, r->unit) + " from " + r->start.text();
    if (r->until) text += " until " + r->until->text();
    // For a count of 12 this appends ", 12 times"; a count of 1 gives ", 1 time".
    if (r->count) text += ", " + std::to_string(*r->count) + (*r->count == 1 ? " time" : " times");
    return text;
}

std::shared_ptr<DXInvoice> DXRecurringSchedule::templateInvoice() const {
    // This returns null when there is no template uuid, no context, or a context without an
    // invoice store.
    if (!templateUUID_ || !context_ || !context_->invoices) return nullptr;
    return context_->invoices->invoiceWithUUID(*templateUUID_);
}

bool DXRecurringSchedule::isDeleted() const {
    if (deletedOn_) return true;
    auto invoice = templateInvoice();
    // Unlike a reminder, a schedule whose template cannot be found counts as deleted.
    return !invoice || invoice->isDeleted();
}

const PropertyTable& DXRecurringSchedule::propertyTable() const {
    static const PropertyTable table = [] {
        using R = DXRecurringSchedule;
        PropertyTable t;
        t.inherit(basePropertyTable());
        t.property<R>("templateUUID", &R::templateUUID, &R::setTemplateUUID);
        t.property<R>("intervalCount", &R::intervalCount, &R::setIntervalCount);
        t.property<R>("intervalUnit", &R::intervalUnit, &R::setIntervalUnit);
        t.property<R>("startDay", &R::startDay, &R::setStartDay);
        t.property<R>("untilDay", &R::untilDay, &R::setUntilDay);
        t.property<R>("occurrenceCount", &R::occurrenceCount, &R::setOccurrenceCount);
        t.property<R>("publishes", &R::publishes, &R::setPublishes);
        t.property<R>("mails", &R::mails, &R::setMails);
        t.property<R>("isPaused", &R::isPaused, &R::setIsPaused);
        t.property<R>("madeThroughDay", &R::madeThroughDay, &R::setMadeThroughDay);
        t.derived<R>("ruleDescription", &R::ruleDescription);
        return t;
    }();
    return table;
}

const RecordMapping<DXRecurringSchedule>& DXRecurringSchedule::mapping() {
    using R = DXRecurringSchedule;
    using M = RecordMapping<DXRecurringSchedule>;
    static const M m(recurringtable::schedules,
                     {M::column("uuid", &R::uuid_), M::column("deletedOn", &R::deletedOn_),
                      M::column("createdOn", &R::createdOn_), M::column("updatedOn", &R::updatedOn_),
                      M::column("templateUUID", &R::templateUUID_), M::column("intervalCount", &R::intervalCount_),
                      M::column("intervalUnit", &R::intervalUnit_), M::column("startDay", &R::startDay_),
                      M::column("untilDay", &R::untilDay_), M::column("occurrenceCount", &R::occurrenceCount_),
                      M::column("publishes", &R::publishes_), M::column("mails", &R::mails_),
                      M::column("isPaused", &R::isPaused_), M::column("madeThroughDay", &R::madeThroughDay_)});
    return m;
}

std::vector<std::shared_ptr<DXRecurringSchedule>> DXRecurringSchedule::loadFromDB(DXDatabase& db, Date now,
                                                                                   const RecordContext* context) {
    // Each loaded schedule is given the context, and the context's random source is passed on, or
    // null when there is no context.
    if (!recurringtable::exists(db)) return {};
    return mapping().loadFromDB(db, now, [context](DXRecurringSchedule& r) { r.setContext(context); },
                                context ? context->random : nullptr);
}

}  // namespace vantalo
