#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/RecurrenceRule.h"
#include "store/DXBaseObject.h"
#include "store/RecordMapping.h"
#include "store/Schema.h"

namespace vantalo {

class DXDatabase;
class DXInvoice;
struct RecordContext;

namespace recurringtable {
// Schedules live in a table of their own beside the nine record tables: the
// schema version stays what older copies of the program check, which ignore the
// extra table. It is made by the first save that writes a schedule.
extern const TableSpec schedules;
bool exists(DXDatabase& db);
void ensure(DXDatabase& db);
// Removes every row (the data generator replaces the whole data set).
void clear(DXDatabase& db);
}  // namespace recurringtable

// The side fields a copy made by a schedule carries: which schedule and which
// occurrence (its day) it is.
namespace recurringfield {
inline constexpr const char* scheduleUUID = "recurringScheduleUUID";
inline constexpr const char* occurrence = "recurringOccurrence";
// The schedule mails its copies and this one was not handed to the mail program
// yet (the command-line tool leaves that to the application).
inline constexpr const char* mailPending = "recurringMailPending";
}  // namespace recurringfield

// A schedule that bills a copy of one invoice (its template) every N weeks,
// months or years from a start day, until an end day, for a number of copies or
// without end. Which occurrences are done is one day, `madeThroughDay`, saved in
// the same transaction as the copies it stands for: a run cut short keeps both
// or neither, so every occurrence is made once.
//
// | field            | holds                                                          |
// |------------------|----------------------------------------------------------------|
// | templateUUID     | the invoice copied                                             |
// | intervalCount    | N of "every N units", 1 to 999                                 |
// | intervalUnit     | "week", "month" or "year"                                      |
// | startDay         | the first occurrence, YYYY-MM-DD; it sets the day of the month |
// | untilDay         | none, or the last day an occurrence may fall on                |
// | occurrenceCount  | 0, or how many occurrences there are                           |
// | publishes, mails | whether a copy is published, then handed to the mail program  |
// | isPaused         | a paused schedule makes nothing                                |
// | madeThroughDay   | none, or the day through which every occurrence is done        |
class DXRecurringSchedule : public DXBaseObject {
public:
    explicit DXRecurringSchedule(std::string_view uuid, Date now = Date{});

    const std::optional<std::string>& templateUUID() const { return templateUUID_; }
    void setTemplateUUID(std::optional<std::string> v) { setObserved(templateUUID_, std::move(v), "templateUUID"); }
    int64_t intervalCount() const { return intervalCount_; }
    void setIntervalCount(int64_t v) { setObserved(intervalCount_, v, "intervalCount"); }
    const std::string& intervalUnit() const { return intervalUnit_; }
    void setIntervalUnit(std::string v) { setObserved(intervalUnit_, std::move(v), "intervalUnit"); }
    const std::string& startDay() const { return startDay_; }
    void setStartDay(std::string v) { setObserved(startDay_, std::move(v), "startDay"); }
    const std::optional<std::string>& untilDay() const { return untilDay_; }
    void setUntilDay(std::optional<std::string> v) { setObserved(untilDay_, std::move(v), "untilDay"); }
    int64_t occurrenceCount() const { return occurrenceCount_; }
    void setOccurrenceCount(int64_t v) { setObserved(occurrenceCount_, v, "occurrenceCount"); }
    bool publishes() const { return publishes_; }
    void setPublishes(bool v) { setObserved(publishes_, v, "publishes"); }
    bool mails() const { return mails_; }
    void setMails(bool v) { setObserved(mails_, v, "mails"); }
    bool isPaused() const { return isPaused_; }
    void setIsPaused(bool v) { setObserved(isPaused_, v, "isPaused"); }
    const std::optional<std::string>& madeThroughDay() const { return madeThroughDay_; }
    void setMadeThroughDay(std::optional<std::string> v) {
        setObserved(madeThroughDay_, std::move(v), "madeThroughDay");
    }

    // The stored fields as a rule; none when they do not make one (a damaged or
    // hand-edited row), which the schedule then never runs.
    std::optional<RecurrenceRule> rule() const;
    void setRule(const RecurrenceRule& rule);
    std::optional<CivilDay> madeThrough() const;
    // "every month from 2026-01-31", "every 2 weeks from … until …", "… , 12 times".
    std::string ruleDescription() const;

    // The template invoice (deleted ones too); none when missing.
    std::shared_ptr<DXInvoice> templateInvoice() const;
    // Deleted by its own mark, or with its template's client or business.
    bool isDeleted() const override;

    void setContext(const RecordContext* context) { context_ = context; }
    const RecordContext* context() const { return context_; }

    const PropertyTable& propertyTable() const override;
    const char* className() const override { return "DXRecurringSchedule"; }
    static const RecordMapping<DXRecurringSchedule>& mapping();
    // Every row, deleted ones too; none when the store has no such table.
    static std::vector<std::shared_ptr<DXRecurringSchedule>> loadFromDB(DXDatabase& db, Date now,
                                                                        const RecordContext* context);

private:
    std::optional<std::string> templateUUID_;
    int64_t intervalCount_ = 1;
    std::string intervalUnit_ = "month";
    std::string startDay_ = "1970-01-01";
    std::optional<std::string> untilDay_;
    int64_t occurrenceCount_ = 0;
    bool publishes_ = false;
    bool mails_ = false;
    bool isPaused_ = false;
    std::optional<std::string> madeThroughDay_;
    const RecordContext* context_ = nullptr;
};

}  // namespace vantalo
