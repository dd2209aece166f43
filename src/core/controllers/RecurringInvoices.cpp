/*
 * Keeps the list of recurring schedules, makes the invoice copies that are due, and tells what the
 * schedules will bill later. Schedules live in a RecordList whose hooks give each one the records'
 * context and report every insert, removal or change as "schedules". A run collects the due
 * occurrences of all running schedules, sorts them by day and makes each copy through makeCopy,
 * which draws a number, moves the dates and adds the copy through the invoice controller. After
 * each copy is made, its schedule's made-through day is set to that occurrence, so the next run
 * starts after it. Copies waiting for mail carry a side-field flag until markMailed clears it.
 */
#include "controllers/RecurringInvoices.h"

#include <algorithm>

#include "controllers/InvoiceViewController.h"
#include "formats/strings.h"
#include "model/DXCompany.h"
#include "model/DXInvoice.h"
#include "model/EInvoiceFields.h"
#include "model/RecordContext.h"
#include "numbering/InvoiceNumbering.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/UndoManager.h"

namespace vantalo {

namespace text = recurringtext;

namespace {

// Unnumbered invoices are named by their UUID, so a problem line always names something.
std::string numberOf(const DXInvoice& invoice) { return invoice.invoiceNumber().value_or(invoice.uuid().str()); }

// The side fields holding days that a copy moves with its rows.
constexpr const char* kMovedDays[] = {einvoicefield::serviceDate, einvoicefield::servicePeriodStart,
                                      einvoicefield::servicePeriodEnd};

}  // namespace

// Every schedule the list adopts is pointed at the shared record context before it is used, and
// every insert, removal or field change is reported as "schedules".
RecurringInvoices::RecurringInvoices(RecordListServices services, InvoiceViewController& invoices)
    : services_(services),
      invoices_(invoices),
      schedules_(services.undoManager, services.finishedLoading, services.context.removedRecords,
                 DXRecurringSchedule::mapping(),
                 {.insertAction = text::makeInvoiceRecurring,
                  .removeAction = text::deleteSchedule,
                  .adopt = [this](DXRecurringSchedule& s) { s.setContext(&services_.context); },
                  .release = {},
                  .didInsert = [this](const auto&) { notify("schedules"); },
                  .didRemove = [this](const auto&) { notify("schedules"); },
                  .didChange = [this](DXRecurringSchedule&, std::string_view, const Value&) { notify("schedules"); }}) {}

void RecurringInvoices::Saveable::saveChanges(DXDatabase& db, Date now, SaveJournal& journal) {
    // Nothing to save skips both the table and the first-write callback.
    if (list_.recordsNeedingSave() == 0) return;
    // Creating the table is the save's first write when nothing else changed.
    if (journal.beforeFirstWrite) std::exchange(journal.beforeFirstWrite, nullptr)();
    // The table is created only once a schedule needs saving.
    recurringtable::ensure(db);
    list_.saveChanges(db, now, journal);
}

// Replaces the whole list at once and redraws; per the header, launch records are neither undone
// nor followed up.
void RecurringInvoices::setSchedules(std::vector<std::shared_ptr<DXRecurringSchedule>> schedules) {
    schedules_.replace(std::move(schedules));
    notify("schedules");
}

void RecurringInvoices::loadFromDB(DXDatabase& db, Date now) {
    setSchedules(DXRecurringSchedule::loadFromDB(db, now, &services_.context));
}

// A schedule counts for the business that owns its template invoice; schedules whose template or
// owner is gone appear under no business.
std::vector<std::shared_ptr<DXRecurringSchedule>> RecurringInvoices::schedulesOfBusiness(const DXCompany& business) const {
    std::vector<std::shared_ptr<DXRecurringSchedule>> list;
    for (const auto& schedule : schedules_.liveRecords()) {
        auto invoice = schedule->templateInvoice();
        auto owner = invoice ? invoice->business() : nullptr;
        if (owner && owner->uuid() == business.uuid()) list.push_back(schedule);
    }
    return list;
}

std::vector<std::shared_ptr<DXRecurringSchedule>> RecurringInvoices::schedulesOfInvoice(const DXInvoice& invoice) const {
    std::vector<std::shared_ptr<DXRecurringSchedule>> list;
    for (const auto& schedule : schedules_.liveRecords())
        if (schedule->templateUUID() == invoice.uuid().str()) list.push_back(schedule);
    return list;
}

const std::string& RecurringInvoices::timeZoneId() const { return services_.context.userLocale().time.timeZoneId; }

Date RecurringInvoices::now() const { return services_.clock.now(); }

CivilDay RecurringInvoices::today() const { return CivilDay::of(services_.clock.now(), timeZoneId()); }

// ---- commands -------------------------------------------------------------------

std::shared_ptr<DXRecurringSchedule> RecurringInvoices::makeInvoiceRecurring(const std::shared_ptr<DXInvoice>& invoice,
                                                                             const ScheduleRequest& request,
                                                                             std::string& error) {
    // The checks run in this order and each returns before any undo group opens, so a refused
    // request leaves no undo step.
    if (!invoice || invoice->isDeleted()) {
        error = "the invoice is deleted";
        return nullptr;
    }
    if (auto problem = request.rule.problem()) {
        error = *problem;
        return nullptr;
    }
    auto client = invoice->client();
    if (!client || client->isDeleted()) {
        error = "the invoice has no client";
        return nullptr;
    }
    // The grouping lives until return, so the append and the action name form one undo step.
    UndoManager::Grouping group(services_.undoManager);
    auto schedule = std::make_shared<DXRecurringSchedule>(services_.context.newUUID(), services_.clock.now());
    schedule->setTemplateUUID(invoice->uuid().str());
    schedule->setRule(request.rule);
    schedule->setPublishes(request.publishes);
    schedule->setMails(request.mails);
    schedules_.append(schedule);
    services_.undoManager.setActionName(text::makeInvoiceRecurring);
    return schedule;
}

void RecurringInvoices::pause(DXRecurringSchedule& schedule) {
    // Pausing an already paused schedule returns early and registers no empty undo step.
    if (schedule.isPaused()) return;
    UndoManager::Grouping group(services_.undoManager);
    schedule.setIsPaused(true);
    services_.undoManager.setActionName(text::pauseSchedule);
}

void RecurringInvoices::resume(DXRecurringSchedule& schedule) {
    if (!schedule.isPaused()) return;
    UndoManager::Grouping group(services_.undoManager);
    // Moving the made-through day up to yesterday skips the paused days but keeps today's
    // occurrence. With today at day number 500 and made-through at 480, it becomes 499 and the
    // next run makes 500 on. A made-through already at 499 or later is kept.
    const CivilDay yesterday = CivilDay::fromDayNumber(today().dayNumber() - 1);
    auto through = schedule.madeThrough();
    if (!through || *through < yesterday) schedule.setMadeThroughDay(yesterday.text());
    schedule.setIsPaused(false);
    services_.undoManager.setActionName(text::resumeSchedule);
}

void RecurringInvoices::remove(DXRecurringSchedule& schedule) {
    // Removal is a soft delete by stamp; an already removed schedule is left alone.
    if (schedule.deletedOn()) return;
    UndoManager::Grouping group(services_.undoManager);
    schedule.setDeletedOn(services_.clock.now());
    services_.undoManager.setActionName(text::deleteSchedule);
}

// ---- running --------------------------------------------------------------------

void RecurringInvoices::problem(RunResult& result, std::string line) {
    // Each problem is both logged and returned to the caller.
    services_.logger.log(line);
    result.problems.push_back(std::move(line));
}

std::optional<CivilDay> RecurringInvoices::nextOccurrence(const DXRecurringSchedule& schedule) const {
    auto rule = schedule.rule();
    if (!rule) return std::nullopt;
    // nextAfter yields a pair whose second part is the day; nothing comes back when the rule has
    // no later occurrence.
    auto next = rule->nextAfter(schedule.madeThrough());
    if (!next) return std::nullopt;
    return next->second;
}

RecurringInvoices::RunResult RecurringInvoices::runDueSchedules() {
    RunResult result;
    // Occurrences count through today in the user's time zone.
    const CivilDay through = today();
    struct Due {
        std::shared_ptr<DXRecurringSchedule> schedule;
        std::shared_ptr<DXInvoice> templateInvoice;
        RecurrenceRule rule;
        CivilDay day;
        size_t order;
    };
    std::vector<Due> due;
    size_t order = 0;
    for (const auto& schedule : schedules_.records()) {
        if (schedule->isDeleted() || schedule->isPaused()) continue;
        auto rule = schedule->rule();
        if (!rule) continue;
        auto invoice = schedule->templateInvoice();
        auto client = invoice ? invoice->client() : nullptr;
        // Collecting one more than the run's limit lets a single schedule that is far behind still
        // show up as stillDue. With 600 outstanding, 501 are taken, 500 made and 1 counted.
        auto days = rule->occurrencesBetween(schedule->madeThrough(), through, kCopiesPerRun + 1);
        if (days.empty()) continue;
        // A missing client is reported only when something is actually due, so an idle schedule
        // logs nothing.
        if (!client || client->isDeleted()) {
            problem(result, formatWithObjects(text::templateHasNoClient, {invoice ? numberOf(*invoice) : ""}));
            continue;
        }
        for (const auto& [k, day] : days) due.push_back({schedule, invoice, *rule, day, order++});
    }
    if (due.empty()) return result;
    // Oldest first across schedules, so numbers follow the days they bill.
    std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.day < b.day; });

    UndoManager::Grouping group(services_.undoManager);
    std::vector<const DXRecurringSchedule*> stopped;
    for (const Due& d : due) {
        // Once a schedule fails for a day, its later days are skipped too. Otherwise its
        // made-through day would move past the occurrence that was not made.
        if (std::find(stopped.begin(), stopped.end(), d.schedule.get()) != stopped.end()) continue;
        // Past the limit nothing more is made; the remaining collected occurrences are only
        // counted.
        if (result.made.size() >= kCopiesPerRun) {
            ++result.stillDue;
            continue;
        }
        auto copy = makeCopy(*d.schedule, *d.templateInvoice, d.rule, d.day, result);
        if (!copy) {
            stopped.push_back(d.schedule.get());
            continue;
        }
        // In the same save as the copy: a run cut short keeps both or neither.
        d.schedule->setMadeThroughDay(d.day.text());
        result.made.push_back({d.schedule, copy, d.day, copy->isPublished()});
    }
    // stillDue counts only collected occurrences, so a schedule capped at 501 adds at most one.
    if (result.stillDue) problem(result, formatWithObjects(text::moreToMake, {std::to_string(result.stillDue)}));
    if (!result.made.empty()) {
        services_.undoManager.setActionName(text::makeRecurringInvoices);
        notify("invoices");
    }
    return result;
}

std::shared_ptr<DXInvoice> RecurringInvoices::makeCopy(DXRecurringSchedule& schedule, DXInvoice& templateInvoice,
                                                       const RecurrenceRule& rule, CivilDay day, RunResult& result) {
    // The run has already checked that the template has a live client, so dereferencing it below
    // is valid.
    auto client = templateInvoice.client();
    const Date now = services_.clock.now();
    const std::string& zone = timeZoneId();
    // The copy's instant is its occurrence day at the run's time of day, so a missed day is still
    // booked on that day.
    const Date when = instantOnDay(day, now, zone);
    // The number is drawn for the occurrence's instant and against the numbers the client's
    // invoices already use.
    auto number = drawInvoiceNumber(*client, when, invoices_.invoiceNumbersInUse(*client, nullptr));
    if (!number) {
        problem(result, formatWithObjects(text::counterAtLargest, {numberOf(templateInvoice)}));
        return nullptr;
    }
    auto copy = templateInvoice.duplicate(now);
    copy->setStatus(invoicetext::open);
    copy->setSentDate(std::nullopt);
    copy->setDueDate(std::nullopt);
    copy->setInvoiceNumber(*number);

    // The rows move by the whole units from the template's day to this one.
    const CivilDay templateDay = CivilDay::of(templateInvoice.sentDate().value_or(templateInvoice.createdOn()), zone);
    // The shift is in whole units of the rule. A monthly rule whose template is dated three months
    // before the occurrence gives a shift of 3, so every date below moves by 3 months.
    const int64_t shift = unitsBetween(templateDay, day, rule.unit);
    // Row dates are instants and move in the user's zone; the side-field days are stored as day
    // text, parsed, moved and written back as text.
    for (const auto& row : copy->lineItems())
        if (auto performed = row->datePerformed())
            row->setDatePerformed(addingCalendarUnits(*performed, rule.unit, shift, zone));
    for (const char* key : kMovedDays)
        if (auto stored = copy->sideField(key))
            if (auto parsed = CivilDay::parse(*stored))
                copy->setSideField(key, addingUnits(*parsed, rule.unit, shift).text());
    // The copy records its schedule and occurrence day; any mail flag it carries is cleared here
    // and is set again below only for a mailing schedule.
    copy->setSideField(recurringfield::scheduleUUID, schedule.uuid().str());
    copy->setSideField(recurringfield::occurrence, day.text());
    copy->setSideField(recurringfield::mailPending, std::nullopt);
    invoices_.addInvoice(copy);

    if (schedule.publishes()) {
        // A copy whose figures fail the range check stays Open and is logged, but it is still
        // returned and counted as made.
        if (auto why = copy->figuresRangeProblem()) {
            problem(result, formatWithObjects(text::notPublished, {numberOf(*copy), *why}));
        } else {
            // It is published as sent on the occurrence's instant, with the due date the publish
            // sheet would propose for that instant.
            invoices_.publishInvoice(copy, when, invoices_.proposedDueDate(*copy, when), copy->dueOnReceipt());
        }
    }
    // Handed to the mail program after the run (by the application: it needs the desktop).
    if (schedule.mails()) copy->setSideField(recurringfield::mailPending, "1");
    return copy;
}

// Any live invoice with the flag is returned, whichever schedule set it.
std::vector<std::shared_ptr<DXInvoice>> RecurringInvoices::copiesAwaitingMail() const {
    std::vector<std::shared_ptr<DXInvoice>> list;
    for (const auto& invoice : invoices_.invoices())
        if (!invoice->isDeleted() && invoice->sideField(recurringfield::mailPending)) list.push_back(invoice);
    return list;
}

// Turning registration off around the change keeps it out of the undo stack while it is still
// saved.
void RecurringInvoices::markMailed(DXInvoice& invoice) {
    // Bookkeeping, not an edit to undo: saved, but no step of its own.
    services_.undoManager.disableUndoRegistration();
    invoice.setSideField(recurringfield::mailPending, std::nullopt);
    services_.undoManager.enableUndoRegistration();
}

std::vector<RecurringInvoices::Upcoming> RecurringInvoices::upcomingOccurrences(
    const std::vector<std::shared_ptr<DXRecurringSchedule>>& schedules, CivilDay from, CivilDay through) const {
    std::vector<Upcoming> list;
    for (const auto& schedule : schedules) {
        if (schedule->isDeleted() || schedule->isPaused()) continue;
        auto rule = schedule->rule();
        auto invoice = schedule->templateInvoice();
        if (!rule || !invoice) continue;
        // What is still to be made, from `from` on.
        std::optional<CivilDay> after = schedule->madeThrough();
        // Occurrences start after whichever is later: the made-through day or the day before
        // `from`. With `from` at 100 and made-through at 90, the start is 99, so day 100 on is
        // listed. With made-through at 120, listing starts at 121.
        const CivilDay dayBefore = CivilDay::fromDayNumber(from.dayNumber() - 1);
        if (!after || *after < dayBefore) after = dayBefore;
        // The template's current total stands for every listed occurrence.
        const Decimal amount = invoice->totalCost();
        // At most 10000 occurrences per schedule are listed.
        for (const auto& [k, day] : rule->occurrencesBetween(after, through, 10000))
            list.push_back({schedule, invoice, day, amount});
    }
    // A stable sort by day keeps the schedules' order among occurrences that fall on the same day.
    std::stable_sort(list.begin(), list.end(), [](const Upcoming& a, const Upcoming& b) { return a.day < b.day; });
    return list;
}

}  // namespace vantalo
