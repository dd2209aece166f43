#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controllers/RecordListServices.h"
#include "formats/Decimal.h"
#include "model/DXRecurringSchedule.h"
#include "store/RecordList.h"
#include "store/SaveableRecords.h"

namespace vantalo {

class DXCompany;
class DXInvoice;
class InvoiceViewController;

namespace recurringtext {
inline constexpr const char* makeRecurringInvoices = "Make Recurring Invoices";
inline constexpr const char* makeInvoiceRecurring = "Make Invoice Recurring";
inline constexpr const char* deleteSchedule = "Delete Recurring Schedule";
inline constexpr const char* pauseSchedule = "Pause Recurring Schedule";
inline constexpr const char* resumeSchedule = "Resume Recurring Schedule";
inline constexpr const char* editSchedule = "Edit Recurring Schedule";
// Our own log lines.
inline constexpr const char* notPublished = "Recurring invoice %@ was left open: %@";
inline constexpr const char* templateHasNoClient = "The recurring schedule of invoice %@ makes nothing: its client is missing";
inline constexpr const char* counterAtLargest =
    "The recurring schedule of invoice %@ made nothing: a next invoice number is at its largest value";
inline constexpr const char* moreToMake = "%@ more recurring invoices are due; the next run makes them";
}  // namespace recurringtext

// The recurring schedules: owns their list, makes the due copies of their
// template invoices (at the application's launch, every hour, and by the tool's
// `recurring run`), and tells what they will bill.
//
// A copy of occurrence day D is the template as `duplicate` makes it (the next
// number of the client's scheme, drawn for D), Open, with its rows' dates and
// its service dates moved by the whole units from the template's date to D. Its
// dates are D's: made on D itself it carries the run's time; made later for a
// missed D, D at the run's time of day, so the books show it where it belongs.
// A publishing schedule publishes it sent on that date (due as the publish sheet
// proposes), which books its charge on D.
class RecurringInvoices {
public:
    RecurringInvoices(RecordListServices services, InvoiceViewController& invoices);
    RecurringInvoices(const RecurringInvoices&) = delete;
    RecurringInvoices& operator=(const RecurringInvoices&) = delete;

    RecordList<DXRecurringSchedule>& scheduleList() { return schedules_; }
    const std::vector<std::shared_ptr<DXRecurringSchedule>>& schedules() const { return schedules_.records(); }
    // The live schedules, and those of one business's clients.
    std::vector<std::shared_ptr<DXRecurringSchedule>> liveSchedules() const { return schedules_.liveRecords(); }
    std::vector<std::shared_ptr<DXRecurringSchedule>> schedulesOfBusiness(const DXCompany& business) const;
    std::shared_ptr<DXRecurringSchedule> scheduleWithUUID(std::string_view uuid) const {
        return schedules_.recordWithUUID(uuid);
    }
    // The live schedules whose template is this invoice.
    std::vector<std::shared_ptr<DXRecurringSchedule>> schedulesOfInvoice(const DXInvoice& invoice) const;
    // The launch's records; neither undone nor followed up.
    void setSchedules(std::vector<std::shared_ptr<DXRecurringSchedule>> schedules);
    void loadFromDB(DXDatabase& db, Date now);
    // What the save walks: the list, behind the table's creation.
    SaveableRecords& saveable() { return saveable_; }

    // ---- commands (each one undo group) --------------------------------------

    struct ScheduleRequest {
        RecurrenceRule rule;
        bool publishes = false;
        bool mails = false;
    };
    // A new schedule of the invoice; none, with `error` set, when the rule cannot
    // be used or the invoice has no live client.
    std::shared_ptr<DXRecurringSchedule> makeInvoiceRecurring(const std::shared_ptr<DXInvoice>& invoice,
                                                              const ScheduleRequest& request, std::string& error);
    void pause(DXRecurringSchedule& schedule);
    // Occurrences that fell while the schedule was paused are not made: it goes on
    // with the first one from today.
    void resume(DXRecurringSchedule& schedule);
    void remove(DXRecurringSchedule& schedule);

    // ---- running -------------------------------------------------------------

    struct MadeCopy {
        std::shared_ptr<DXRecurringSchedule> schedule;
        std::shared_ptr<DXInvoice> invoice;
        CivilDay occurrence;
        bool published = false;
    };
    struct RunResult {
        std::vector<MadeCopy> made;
        std::vector<std::string> problems;  // also logged
        size_t stillDue = 0;                // past the run's limit; the next run makes them
    };
    // Makes every due copy (occurrences through today in the user's zone), oldest
    // first, in one undo group named "Make Recurring Invoices". At most
    // `kCopiesPerRun` copies: a schedule started long ago catches up over runs.
    static constexpr size_t kCopiesPerRun = 500;
    RunResult runDueSchedules();

    // The next occurrence a run would make, none once the schedule has ended.
    std::optional<CivilDay> nextOccurrence(const DXRecurringSchedule& schedule) const;
    // The copies of schedules that mail and that the mail program did not get yet.
    std::vector<std::shared_ptr<DXInvoice>> copiesAwaitingMail() const;
    void markMailed(DXInvoice& invoice);

    // What the live, running schedules will bill from `from` through `through`:
    // one entry per occurrence, at its template's total today.
    struct Upcoming {
        std::shared_ptr<DXRecurringSchedule> schedule;
        std::shared_ptr<DXInvoice> templateInvoice;
        CivilDay day;
        Decimal amount;
    };
    std::vector<Upcoming> upcomingOccurrences(const std::vector<std::shared_ptr<DXRecurringSchedule>>& schedules,
                                              CivilDay from, CivilDay through) const;

    CivilDay today() const;
    Date now() const;
    const std::string& timeZoneId() const;

    // Tells the shell what to redraw: "schedules", "invoices".
    std::function<void(std::string_view what)> onChange;

private:
    class Saveable : public SaveableRecords {
    public:
        explicit Saveable(RecordList<DXRecurringSchedule>& list) : list_(list) {}
        size_t recordsNeedingSave() const override { return list_.recordsNeedingSave(); }
        void saveChanges(DXDatabase& db, Date now, SaveJournal& journal) override;

    private:
        RecordList<DXRecurringSchedule>& list_;
    };

    // The copy of `schedule`'s template for occurrence `day`; none (with a
    // problem) when no number can be drawn.
    std::shared_ptr<DXInvoice> makeCopy(DXRecurringSchedule& schedule, DXInvoice& templateInvoice,
                                        const RecurrenceRule& rule, CivilDay day, RunResult& result);
    void problem(RunResult& result, std::string line);
    void notify(std::string_view what) {
        if (onChange) onChange(what);
    }

    RecordListServices services_;
    InvoiceViewController& invoices_;
    RecordList<DXRecurringSchedule> schedules_;
    Saveable saveable_{schedules_};
};

}  // namespace vantalo
