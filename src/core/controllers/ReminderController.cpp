/*
 * Keeps the payment reminders of overdue invoices and produces their documents and a report of
 * overdue invoices by age. Reminder records live in a RecordList whose hooks set their context and
 * report changes as "reminders"; their table exists only once a reminder is saved, so loading and
 * clearing first check for it. remindInvoice checks the invoice and the requested level, then adds
 * a reminder with its business's terms, plus a separate charge transaction when there is a fee.
 * htmlRepresentation fills the business's reminder theme through the template engine;
 * pdfOfReminder prints that HTML and emailReminder writes the PDF to a private temporary file
 * before handing it to the mail program. overdueByAge groups a business's overdue invoices into
 * age buckets with totals.
 */
#include "controllers/ReminderController.h"

#include <algorithm>

#include "controllers/InvoiceMailing.h"
#include "controllers/InvoiceViewController.h"
#include "controllers/PageSetup.h"
#include "controllers/TransactionViewController.h"
#include "formats/CalendarDate.h"
#include "formats/DXCurrencyNumberFormatter.h"
#include "formats/DXDateFormatter.h"
#include "formats/UserFormatters.h"
#include "formats/strings.h"
#include "model/DXCompany.h"
#include "model/DXInvoice.h"
#include "model/DXTransaction.h"
#include "model/RecordContext.h"
#include "model/ReminderSettings.h"
#include "platform/Clock.h"
#include "platform/FileOps.h"
#include "platform/Logger.h"
#include "platform/MailHandoff.h"
#include "platform/Paths.h"
#include "platform/RandomSource.h"
#include "store/DXDatabase.h"
#include "templates/DXEscapeHTMLTemplateFilter.h"
#include "templates/DXTemplateBundle.h"
#include "templates/TemplateEngine.h"
#include "templates/TemplateErrorLogger.h"

namespace vantalo {

namespace text = remindercontrollertext;

namespace {
// Days since 1970-01-01 of a Gregorian date.
long daysFromCivil(int y, int m, int d) {
    // Shifting January and February to the end of the previous year puts the leap day last. Traced
    // for 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 -
    // 719468 gives 0.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Without a number, the text is empty.
std::string numberOf(const DXInvoice& invoice) { return invoice.invoiceNumber().value_or(""); }
}  // namespace

// Each reminder is given the shared record context when adopted, and every insert, removal or
// field change redraws "reminders".
ReminderController::ReminderController(Services services)
    : services_(services),
      list_(services.records.undoManager, services.records.finishedLoading, services.records.context.removedRecords,
            DXReminder::mapping(),
            {.insertAction = remindertext::createReminder,
             .removeAction = remindertext::deleteReminder,
             .adopt = [this](DXReminder& r) { r.setContext(&services_.records.context); },
             .release = {},
             .didInsert = [this](const std::shared_ptr<DXReminder>&) { notify("reminders"); },
             .didRemove = [this](const std::shared_ptr<DXReminder>&) { notify("reminders"); },
             .didChange = [this](DXReminder&, std::string_view, const Value&) { notify("reminders"); }}) {}

ReminderController::~ReminderController() {
    // The records are shared pointers that can outlive this controller, so their context pointer
    // is cleared before the services go away.
    for (const auto& r : list_.records()) r->setContext(nullptr);
}

void ReminderController::loadFromDB(DXDatabase& db, Date now) {
    const std::string exists = "select count(*) from sqlite_master where type = 'table' and name = '" +
                               std::string(DXReminder::table().name) + "'";
    // With no table nothing was ever saved, so the list is emptied rather than queried.
    if (db.intForQuery(exists) == 0) {
        list_.replace({});
        return;
    }
    const RecordContext* context = &services_.records.context;
    // The loader sets each reminder's context as it builds it, before the filter below asks for
    // its invoice.
    auto loaded = DXReminder::mapping().loadFromDB(db, now, [context](DXReminder& r) { r.setContext(context); },
                                                   context->random);
    // A reminder of an invoice that is not there any more is not shown.
    std::erase_if(loaded, [](const std::shared_ptr<DXReminder>& r) { return !r->invoice(); });
    list_.replace(std::move(loaded));
}

void ReminderController::clearStoredReminders(DXDatabase& db) {
    const std::string exists = "select count(*) from sqlite_master where type = 'table' and name = '" +
                               std::string(DXReminder::table().name) + "'";
    // Only the stored rows are deleted; the table and the in-memory list stay as they are.
    if (db.intForQuery(exists) > 0) db.executeUpdate("delete from " + std::string(DXReminder::table().name));
}

void ReminderController::saveChanges(DXDatabase& db, Date now, SaveJournal& journal) {
    if (list_.recordsNeedingSave() == 0) return;
    // The table is created the first time there is something to save.
    db.executeUpdate(DXReminder::createTableIfMissingStatement());
    list_.saveChanges(db, now, journal);
}

std::vector<std::shared_ptr<DXReminder>> ReminderController::remindersOfInvoiceWithUUID(std::string_view uuid) const {
    std::vector<std::shared_ptr<DXReminder>> found;
    // Deleted reminders are left out. The stable sort puts the oldest first and keeps the list's
    // order among equal dates.
    for (const auto& r : list_.records())
        if (!r->deletedOn() && r->reminderOfInvoiceUUID() && *r->reminderOfInvoiceUUID() == uuid) found.push_back(r);
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a->reminderDate() < b->reminderDate(); });
    return found;
}

int ReminderController::reminderLevelOfInvoice(const DXInvoice& invoice) const {
    int level = 0;
    // The highest level among the invoice's live reminders; 0 when it has none.
    for (const auto& r : remindersOfInvoiceWithUUID(invoice.uuid().view())) level = std::max(level, int(r->reminderLevel()));
    return level;
}

ReminderController::Outcome ReminderController::remindInvoice(const std::shared_ptr<DXInvoice>& invoice,
                                                              std::optional<int> level) {
    Outcome outcome;
    if (!invoice) return outcome;
    const std::string number = numberOf(*invoice);
    // Checks run in order and each sets a refusal: published, overdue, then level.
    if (!invoice->isPublished()) {
        outcome.refusal = formatWithObjects(text::notPublished, {number});
        return outcome;
    }
    if (!invoice->isOverdue()) {
        outcome.refusal = formatWithObjects(text::notOverdue, {number});
        return outcome;
    }
    // Without an explicit level, the next one is the current highest plus 1.
    const int next = level.value_or(reminderLevelOfInvoice(*invoice) + 1);
    // Only an automatic level past the highest gets the "last level" message; an explicit level
    // out of range, such as 0, gets noSuchLevel.
    if (!level && next > DXReminder::kHighestLevel) {
        outcome.refusal = formatWithObjects(text::lastLevel, {number});
        return outcome;
    }
    if (next < 1 || next > DXReminder::kHighestLevel) {
        outcome.refusal = text::noSuchLevel;
        return outcome;
    }
    auto business = invoice->business();
    auto client = invoice->client();
    // A missing business or client returns an empty outcome with no refusal.
    if (!business || !client) return outcome;

    const RecordContext& context = services_.records.context;
    const Date now = services_.records.clock.now();
    // The fee and the days until due come from the business's terms for this level.
    const reminderfield::Terms terms = reminderfield::termsOf(*business, next);
    auto reminder = std::make_shared<DXReminder>(context.newUUID(), now);
    reminder->setContext(&context);
    reminder->setReminderOfInvoiceUUID(std::string(invoice->uuid().view()));
    reminder->setReminderLevel(next);
    reminder->setReminderDate(now);
    reminder->setReminderFee(terms.fee);
    // The reminder is due that many calendar days from now in the user's zone.
    reminder->setReminderDueDate(addingCalendarDays(now, terms.dueDays, userLocaleOf(&context).time.timeZoneId));
    if (!terms.fee.isZero()) {
        // A free-standing charge: the invoice's own figures and status stay as they are.
        auto charge = std::make_shared<DXTransaction>(context.newUUID(), now);
        charge->setTransactionType("Charge");
        charge->setTransactionOfClientUUID(std::string(client->uuid().view()));
        charge->setTransactionDate(now);
        charge->setTransactionValue(terms.fee);
        charge->setTransactionNote(formatWithObjects(text::feeNote, {number, std::to_string(next)}));
        reminder->setReminderChargeUUID(std::string(charge->uuid().view()));
        // The charge is linked to the reminder by UUID and booked to the client through the
        // transactions controller.
        services_.transactions.addTransaction(charge);
    }
    // Appending through the list records the insert with the list's create action.
    list_.append(reminder);
    // The invoice view shows the level.
    if (context.didChangeValueForKey) context.didChangeValueForKey(*invoice, "reminderLevel");
    outcome.reminder = reminder;
    return outcome;
}

// Falls back to the default theme when the business's chosen theme is not found; returns null when
// neither exists.
const DXTemplateBundle* ReminderController::reminderThemeOf(const DXCompany& business) const {
    std::string name = business.sideField(reminderfield::theme).value_or(reminderfield::defaultTheme);
    if (const DXTemplateBundle* theme = services_.invoices.invoiceTemplatesWithName(name)) return theme;
    return services_.invoices.invoiceTemplatesWithName(reminderfield::defaultTheme);
}

std::optional<std::string> ReminderController::htmlRepresentation(const DXReminder& reminder,
                                                                  TemplateEngineDelegate* errors) {
    auto invoice = reminder.invoice();
    auto business = reminder.business();
    if (!invoice || !business) return std::nullopt;
    const DXTemplateBundle* theme = reminderThemeOf(*business);
    if (!theme || !theme->pathToBundle()) {
        services_.records.logger.log(formatWithObjects(
            text::noReminderTheme, {business->sideField(reminderfield::theme).value_or(reminderfield::defaultTheme)}));
        return std::nullopt;
    }
    TemplateErrorLogger logged(services_.records.logger);
    auto engine = TemplateEngine::create();
    engine->setDelegate(errors ? errors : &logged);
    engine->setClock(&services_.records.clock);
    engine->loadFilter(std::make_shared<DXEscapeHTMLTemplateFilter>());
    engine->setUserLocale(userLocaleOf(&services_.records.context));

    // The number comes from the hook if it is set, else from the context's random source, else it
    // is 0.
    long random = randomNumberForRendering ? randomNumberForRendering()
                  : services_.records.context.random ? long(services_.records.context.random->next())
                                                     : 0;
    // The double modulo keeps the value in 0 to 9999998 even for negative input: -5 becomes
    // 9999994.
    random = (random % 9999999 + 9999999) % 9999999;
    // The engine takes shared references, so the const reminder is handed over as a shared pointer
    // to itself.
    auto self = std::const_pointer_cast<DXReminder>(
        std::static_pointer_cast<const DXReminder>(reminder.shared_from_this()));
    // What is asked for now: the invoice's amount due and the fees of its reminders so far.
    Decimal fees;
    // Fees add up for this reminder's level and the ones below it. With level 1 charging 5 and
    // level 2 charging 10, rendering level 2 asks for 15 on top of the amount due. The charges are
    // separate transactions, so the amount due does not already hold them.
    for (const auto& r : remindersOfInvoiceWithUUID(invoice->uuid().view()))
        if (r->reminderLevel() <= reminder.reminderLevel()) fees = fees + r->reminderFee();
    const Decimal total = invoice->totalDue() + fees;
    const auto& currency = userCurrencyFormatter(userLocaleOf(&services_.records.context));
    engine->setObject("reminder", Value(ObjectRef(self)));
    engine->setObject("invoice", Value(ObjectRef(invoice)));
    engine->setObject("business", Value(ObjectRef(business)));
    engine->setObject("client", Value(ObjectRef(invoice->client())));
    engine->setObject("reminderFees", Value(fees));
    engine->setObject("reminderFeesUsingFormatter", Value(currency.stringFromDecimal(fees)));
    engine->setObject("reminderTotalUsingFormatter", Value(currency.stringFromDecimal(total)));
    engine->setObject("randomNumberString", Value(std::to_string(random)));
    engine->setObject("pathToBundle", Value(*theme->pathToBundle()));
    // A failed render returns none, which pdfOfReminder reports as not rendered.
    return engine->processTemplateInFileAtPath(theme->pathToTemplate(), nullptr);
}

PrintResult ReminderController::pdfOfReminder(const DXReminder& reminder, TemplateEngineDelegate* errors) {
    PrintResult result;
    if (!htmlPrinter) {
        result.error = "no HTML printer";
        return result;
    }
    auto html = htmlRepresentation(reminder, errors);
    if (!html) {
        result.error = "the reminder could not be rendered";
        return result;
    }
    // The printer is given the theme bundle and the logo cache as paths it may read, so the page's
    // assets load.
    std::vector<std::string> readable;
    if (auto business = reminder.business()) {
        if (const DXTemplateBundle* theme = reminderThemeOf(*business); theme && theme->pathToBundle())
            readable.push_back(*theme->pathToBundle());
        if (business->hasLogo()) readable.push_back(business->logoCachePath());
    }
    return htmlPrinter->printToPDF(
        {*html, readable},
        pageLayoutFromSettings(services_.settings, services_.records.context.userLocale().paper.localeName));
}

std::string ReminderController::recommendedFilenameForPDF(const DXReminder& reminder) {
    auto invoice = reminder.invoice();
    std::string number = invoice ? numberOf(*invoice) : std::string();
    // The name falls back from the invoice number to the invoice's UUID, then to the reminder's
    // UUID.
    if (number.empty()) number = invoice ? std::string(invoice->uuid().view()) : std::string(reminder.uuid().view());
    // Path separators become underscores, so level 2 of invoice "A/17" gives
    // "Reminder-2-A_17.pdf".
    std::replace(number.begin(), number.end(), '/', '_');
    std::replace(number.begin(), number.end(), ':', '_');
    return "Reminder-" + std::to_string(reminder.reminderLevel()) + "-" + number + ".pdf";
}

bool ReminderController::emailReminder(const DXReminder& reminder, std::string& error) {
    MailHandoff* handoff = services_.mailHandoff;
    if (!handoff) {
        error = "No mail program hand-off is available";
        return false;
    }
    PrintResult printed = pdfOfReminder(reminder);
    if (!printed.pdf) {
        error = printed.error;
        return false;
    }
    FileOps* files = services_.records.context.fileOps;
    const std::string path = services_.paths.temporaryFolder() + "/" + recommendedFilenameForPDF(reminder);
    // The temporary folder is shared: the PDF goes there only as a new file of our own.
    if (!files || !files->writePrivateFile(path, *printed.pdf, error)) return false;
    auto invoice = reminder.invoice();
    auto client = invoice ? invoice->client() : nullptr;
    auto business = reminder.business();
    const std::string script =
        mailScriptForMailProgram(handoff->defaultMailProgramLocation(), userMailScriptIsInstalled(services_.paths));
    MailRequest request{
        formatWithObjects(text::mailSubject,
                          {business ? business->displayName().value_or("") : "", invoice ? numberOf(*invoice) : ""}),
        client ? client->displayName().value_or("") : "",
        client ? client->emailAddress().value_or("") : "",
        path,
        {},
    };
    return handoff->mailInvoice(script, request, error);
}

int ReminderController::calendarDaysBetween(Date due, Date now, std::string_view timeZoneId) {
    const CalendarDate a = calendarDate(due, timeZoneId);
    const CalendarDate b = calendarDate(now, timeZoneId);
    // Counts calendar days in the zone, not 24-hour spans: due late one evening and now early the
    // next morning gives 1. Now before due gives a negative count.
    return int(daysFromCivil(b.year, b.month, b.day) - daysFromCivil(a.year, a.month, a.day));
}

OverdueByAge ReminderController::overdueByAge(const DXCompany& business, Date now) const {
    OverdueByAge result;
    const std::string& zone = userLocaleOf(&services_.records.context).time.timeZoneId;
    for (const auto& invoice : services_.invoices.invoices()) {
        if (invoice->isDeleted() || !invoice->isOverdue()) continue;
        auto owner = invoice->business();
        if (!owner || owner->uuid().view() != business.uuid().view()) continue;
        // Invoices due on receipt count from their sent date; others count from the due date, or
        // from the sent date when there is none.
        std::optional<Date> due = invoice->dueOnReceipt() ? invoice->sentDate() : invoice->dueDate();
        if (!due) due = invoice->sentDate();
        OverdueInvoice row;
        row.invoice = invoice;
        // Negative ages are clamped to 0, and an invoice with neither date counts as 0 days.
        row.daysOverdue = due ? std::max(0, calendarDaysBetween(*due, now, zone)) : 0;
        row.bucket = OverdueByAge::bucketOfDays(row.daysOverdue);
        row.amountDue = invoice->totalDue();
        row.reminderLevel = reminderLevelOfInvoice(*invoice);
        // Each row's amount goes into its bucket's total and into the grand total.
        result.bucketTotals[size_t(row.bucket)] = result.bucketTotals[size_t(row.bucket)] + row.amountDue;
        result.total = result.total + row.amountDue;
        result.invoices.push_back(std::move(row));
    }
    // The most overdue come first; equal ages are ordered by invoice number ascending.
    std::stable_sort(result.invoices.begin(), result.invoices.end(), [](const auto& a, const auto& b) {
        if (a.daysOverdue != b.daysOverdue) return a.daysOverdue > b.daysOverdue;
        return a.invoice->invoiceNumberAsNumber() < b.invoice->invoiceNumberAsNumber();
    });
    return result;
}

}  // namespace vantalo
