#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controllers/RecordListServices.h"
#include "formats/Decimal.h"
#include "model/DXReminder.h"
#include "platform/HtmlPrinter.h"
#include "store/RecordList.h"
#include "store/SaveableRecords.h"

namespace vantalo {

class DXCompany;
class DXInvoice;
class DXTemplateBundle;
class InvoiceViewController;
class MailHandoff;
class Paths;
class Settings;
class TemplateEngineDelegate;
class TransactionViewController;

namespace remindercontrollertext {
inline constexpr const char* notPublished = "Invoice %@ is not published; only a published invoice is reminded.";
inline constexpr const char* notOverdue = "Invoice %@ is not overdue.";
inline constexpr const char* lastLevel = "Invoice %@ has had its last reminder (level 3).";
inline constexpr const char* noSuchLevel = "A reminder's level is 1, 2 or 3.";
inline constexpr const char* feeNote = "Reminder fee, invoice %@ (level %@)";
inline constexpr const char* mailSubject = "Payment Reminder from %@ (%@)";
inline constexpr const char* noReminderTheme = "Could not find a reminder theme named '%@'.";
// The age buckets of overdue invoices, by days past their due date.
inline constexpr const char* bucketNames[] = {"0\u201330 days", "31\u201360 days", "61\u201390 days", ">90 days"};
}  // namespace remindercontrollertext

// An overdue invoice and how late it is, in calendar days of the user's time zone.
struct OverdueInvoice {
    std::shared_ptr<DXInvoice> invoice;
    int daysOverdue = 0;
    int bucket = 0;  // 0: 0–30 days, 1: 31–60, 2: 61–90, 3: more than 90
    Decimal amountDue;
    int reminderLevel = 0;  // the highest level sent; 0 for none
};

struct OverdueByAge {
    std::vector<OverdueInvoice> invoices;  // most overdue first, then by number
    std::array<Decimal, 4> bucketTotals{};
    Decimal total;
    static int bucketOfDays(int days) { return days <= 30 ? 0 : days <= 60 ? 1 : days <= 90 ? 2 : 3; }
};

// Owns the payment reminders: sends one (a record, and its fee booked as a charge
// on the client's balance, in the caller's undo group), prints it through a
// reminder theme, hands it to the mail program, and tells what is overdue by age.
class ReminderController : public SaveableRecords {
public:
    struct Services {
        RecordListServices records;
        InvoiceViewController& invoices;
        TransactionViewController& transactions;
        const Settings& settings;
        const Paths& paths;
        MailHandoff* mailHandoff = nullptr;
    };
    explicit ReminderController(Services services);
    ~ReminderController() override;
    ReminderController(const ReminderController&) = delete;
    ReminderController& operator=(const ReminderController&) = delete;

    RecordList<DXReminder>& reminderList() { return list_; }
    const std::vector<std::shared_ptr<DXReminder>>& reminderArray() const { return list_.records(); }
    // Reads the stored reminders; none when the store has no reminder table yet.
    void loadFromDB(DXDatabase& db, Date now);
    void setReminderArray(std::vector<std::shared_ptr<DXReminder>> reminders) { list_.replace(std::move(reminders)); }

    // Removes every stored reminder (the data generator replaces the whole data set).
    static void clearStoredReminders(DXDatabase& db);
    // SaveableRecords: the table is made by the first save that writes a reminder.
    size_t recordsNeedingSave() const override { return list_.recordsNeedingSave(); }
    void saveChanges(DXDatabase& db, Date now, SaveJournal& journal) override;

    // The live reminders of an invoice, oldest first; its highest level (0: none).
    std::vector<std::shared_ptr<DXReminder>> remindersOfInvoiceWithUUID(std::string_view uuid) const;
    int reminderLevelOfInvoice(const DXInvoice& invoice) const;

    // Reminds an overdue, published invoice at `level` (default: the next one).
    // The refusal says why nothing was made.
    struct Outcome {
        std::shared_ptr<DXReminder> reminder;
        std::string refusal;
    };
    Outcome remindInvoice(const std::shared_ptr<DXInvoice>& invoice, std::optional<int> level = std::nullopt);

    // The theme a business's reminders print with; null when it is not installed.
    const DXTemplateBundle* reminderThemeOf(const DXCompany& business) const;
    std::optional<std::string> htmlRepresentation(const DXReminder& reminder, TemplateEngineDelegate* errors = nullptr);
    HtmlPrinter* htmlPrinter = nullptr;
    PrintResult pdfOfReminder(const DXReminder& reminder, TemplateEngineDelegate* errors = nullptr);
    // "Reminder-<level>-<invoice number>.pdf", the number's "/" and ":" made "_".
    static std::string recommendedFilenameForPDF(const DXReminder& reminder);
    // Prints the reminder and hands the PDF to the mail program; false with `error`.
    bool emailReminder(const DXReminder& reminder, std::string& error);
    // Fixed random numbers in tests; none: the context's random source.
    std::function<long()> randomNumberForRendering;

    // The business's overdue invoices by age on `now`'s day.
    OverdueByAge overdueByAge(const DXCompany& business, Date now) const;
    // Calendar days from `due` to `now` in the zone (0 on the same day).
    static int calendarDaysBetween(Date due, Date now, std::string_view timeZoneId);

    // Told "reminders" after any change of the list (undo and redo included).
    void addChangeListener(std::function<void(std::string_view what)> listener) {
        listeners_.push_back(std::move(listener));
    }

private:
    void notify(std::string_view what) {
        for (const auto& listener : listeners_) listener(what);
    }
    std::vector<std::function<void(std::string_view)>> listeners_;
    Services services_;
    RecordList<DXReminder> list_;
};

}  // namespace vantalo
