/*
 * Implements the recurring list, add, pause, resume, delete and run commands over the
 * application's RecurringInvoices controller. Commands that change or create a schedule make the
 * change at once and queue their printing in c.output, so the output runs after the command
 * returns. showSchedules writes either a JSON array or a table from the same schedules.
 * findSchedule resolves the text a user gives, a schedule's uuid or its template invoice's number
 * or uuid, and reports failures itself, so callers only return failed.
 */
#include "RecurringCommands.h"

#include <ostream>

#include "CommandContext.h"
#include "Json.h"
#include "app/AppController.h"
#include "controllers/RecurringInvoices.h"
#include "formats/DXCurrencyNumberFormatter.h"
#include "model/DXCompany.h"
#include "model/DXInvoice.h"
#include "model/DXRecurringSchedule.h"

namespace vantalo {

namespace {

std::string amountText(const Decimal& amount) {
    static const DXCurrencyNumberFormatter formatter;
    return formatter.stringFromDecimal(amount);
}

std::string clientName(const DXInvoice& invoice) {
    auto client = invoice.client();
    // An invoice without a client shows as "-", and a client without a display name as "(no
    // name)".
    return client ? client->displayName().value_or("(no name)") : "-";
}

std::string numberOf(const DXInvoice& invoice) { return invoice.invoiceNumber().value_or("-"); }

std::optional<std::string> nextText(const RecurringInvoices& recurring, const DXRecurringSchedule& schedule) {
    auto next = recurring.nextOccurrence(schedule);
    // When there is no next occurrence the result is nullopt, shown as JSON null or as "next none"
    // in the table.
    return next ? std::optional<std::string>(next->text()) : std::nullopt;
}

nlohmann::json scheduleJson(const RecurringInvoices& recurring, const DXRecurringSchedule& schedule) {
    // Starts from the schedule's stored fields plus the derived ruleDescription, then adds the
    // template invoice's number and client and the next occurrence, each null when absent.
    nlohmann::json json = recordToJson(schedule, {"ruleDescription"});
    auto invoice = schedule.templateInvoice();
    json["templateInvoiceNumber"] = invoice ? nlohmann::json(numberOf(*invoice)) : nlohmann::json(nullptr);
    json["client"] = invoice ? nlohmann::json(clientName(*invoice)) : nlohmann::json(nullptr);
    auto next = nextText(recurring, schedule);
    json["nextOccurrence"] = next ? nlohmann::json(*next) : nlohmann::json(nullptr);
    return json;
}

void showSchedules(CommandContext& c, const std::vector<std::shared_ptr<DXRecurringSchedule>>& list) {
    const RecurringInvoices& recurring = c.app->recurringInvoices();
    if (c.invocation.json) {
        nlohmann::json array = nlohmann::json::array();
        for (const auto& schedule : list) array.push_back(scheduleJson(recurring, *schedule));
        c.out << jsonText(array) << "\n";
        return;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& schedule : list) {
        auto invoice = schedule->templateInvoice();
        // The state column always starts with paused or active, then adds publish and mail when
        // set, as in "active, publish, mail".
        std::string state = schedule->isPaused() ? "paused" : "active";
        if (schedule->publishes()) state += ", publish";
        if (schedule->mails()) state += ", mail";
        rows.push_back({schedule->uuid().str(), invoice ? numberOf(*invoice) : "-", invoice ? clientName(*invoice) : "-",
                        schedule->ruleDescription(), "next " + nextText(recurring, *schedule).value_or("none"), state});
    }
    printTable(c.out, rows);
}

void printSchedule(CommandContext& c, std::shared_ptr<DXRecurringSchedule> schedule) {
    // The schedule handle is copied into the lambda, so the lambda can still show it when the
    // queued output runs after this call.
    c.output.push_back([&c, schedule] { showSchedules(c, {schedule}); });
}

// A schedule by its uuid, else the one schedule of an invoice (by number or uuid).
std::shared_ptr<DXRecurringSchedule> findSchedule(CommandContext& c, const std::string& text) {
    RecurringInvoices& recurring = c.app->recurringInvoices();
    // A uuid match wins over any invoice match. A deleted schedule with that uuid is passed over,
    // and the text is then tried as an invoice.
    if (auto byUUID = recurring.scheduleWithUUID(text); byUUID && !byUUID->isDeleted()) return byUUID;
    auto business = c.app->companyController().activeBusiness();
    std::vector<std::shared_ptr<DXRecurringSchedule>> found;
    if (business)
        for (const auto& schedule : recurring.schedulesOfBusiness(*business)) {
            auto invoice = schedule->templateInvoice();
            if (invoice && (invoice->invoiceNumber() == text || invoice->uuid() == text)) found.push_back(schedule);
        }
    // Exactly one match is needed; no match and several matches each fail with their own message.
    // Without an active business nothing can match.
    if (found.size() == 1) return found.front();
    fail(c, found.empty() ? "no recurring schedule '" + text + "' (give its UUID or its invoice's number)"
                          : "invoice " + text + " has " + std::to_string(found.size()) +
                                " recurring schedules; give the schedule's UUID");
    return nullptr;
}

std::optional<CivilDay> dayArgument(CommandContext& c, const std::string& option, const std::string& text) {
    auto day = CivilDay::parse(text);
    // fail reports the error itself, so callers only return failed on nullopt.
    if (!day) fail(c, option + " takes a day as YYYY-MM-DD, got '" + text + "'");
    return day;
}

}  // namespace

int recurringList(CommandContext& c) {
    auto business = c.app->companyController().activeBusiness();
    std::vector<std::shared_ptr<DXRecurringSchedule>> list;
    if (business) list = c.app->recurringInvoices().schedulesOfBusiness(*business);
    showSchedules(c, list);
    return CommandLineTool::ok;
}

int recurringAdd(CommandContext& c) {
    const auto& args = c.invocation.arguments;
    std::string which;
    std::optional<std::string> every, start, until, count;
    bool publish = false, mail = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Each of these options takes the next argument. The chained conditional picks which
        // optional receives it, and a repeated option overwrites the earlier value.
        if (a == "--every" || a == "--start" || a == "--until" || a == "--count") {
            if (i + 1 >= args.size()) return fail(c, a + " needs a value");
            (a == "--every" ? every : a == "--start" ? start : a == "--until" ? until : count) = args[++i];
        } else if (a == "--publish") {
            publish = true;
        } else if (a == "--mail") {
            mail = true;
        } else if (which.empty() && (a.empty() || a[0] != '-')) {
            // A positional argument must not start with '-', so an unknown option such as --weekly
            // is refused rather than taken as the invoice.
            which = a;
        } else {
            return fail(c, "unexpected argument '" + a + "'");
        }
    }
    if (which.empty()) return fail(c, "an invoice is needed");
    if (!every) return fail(c, "--every is needed (1m, 2w, 1y)");
    if (until && count) return fail(c, "give --until or --count, not both");

    RecurringInvoices::ScheduleRequest request;
    std::string error;
    auto parsed = parseEvery(*every, error);
    if (!parsed) return fail(c, error);
    request.rule.interval = parsed->first;
    request.rule.unit = parsed->second;
    // Without --start the rule begins today, as RecurringInvoices reckons it.
    request.rule.start = c.app->recurringInvoices().today();
    if (start) {
        auto day = dayArgument(c, "--start", *start);
        if (!day) return CommandLineTool::failed;
        request.rule.start = *day;
    }
    if (until) {
        request.rule.until = dayArgument(c, "--until", *until);
        if (!request.rule.until) return CommandLineTool::failed;
    }
    if (count) {
        auto k = Value(*count).toInteger();
        // Text that is not a whole number, values below 1 and values above kLargestCount are all
        // refused, and the message names the accepted range.
        if (!k || *k < 1 || *k > RecurrenceRule::kLargestCount)
            return fail(c, "--count takes a whole number from 1 to " + std::to_string(RecurrenceRule::kLargestCount) +
                               ", got '" + *count + "'");
        request.rule.count = *k;
    }
    request.publishes = publish;
    request.mails = mail;

    auto invoice = findInvoice(c, which);
    if (!invoice) return CommandLineTool::failed;
    // A mistyped year would make (and maybe publish) a copy for every day since.
    constexpr size_t kMissedWithoutQuestion = 12;
    // occurrencesBetween is asked for at most 13 occurrences up to today, so it only tells whether
    // more than 12 would be made, and a start far in the past stays cheap. A weekly rule started
    // two years ago returns 13 and is refused without --yes.
    const size_t missed =
        request.rule.occurrencesBetween(std::nullopt, c.app->recurringInvoices().today(), kMissedWithoutQuestion + 1)
            .size();
    if (missed > kMissedWithoutQuestion && !c.invocation.yes)
        return fail(c, "the start " + request.rule.start.text() + " is so long ago that the next run makes more than " +
                           std::to_string(kMissedWithoutQuestion) + " invoices at once (use --yes to confirm)");
    // The question about missed runs comes before any schedule is made, so a refusal leaves the
    // invoice as it was.
    auto schedule = c.app->recurringInvoices().makeInvoiceRecurring(invoice, request, error);
    if (!schedule) return fail(c, "invoice " + which + " was not made recurring: " + error);
    printSchedule(c, schedule);
    return CommandLineTool::ok;
}

int recurringPause(CommandContext& c) {
    // The schedule is named by the first argument; other arguments are not read.
    auto schedule = findSchedule(c, c.invocation.arguments[0]);
    if (!schedule) return CommandLineTool::failed;
    c.app->recurringInvoices().pause(*schedule);
    printSchedule(c, schedule);
    return CommandLineTool::ok;
}

int recurringResume(CommandContext& c) {
    auto schedule = findSchedule(c, c.invocation.arguments[0]);
    if (!schedule) return CommandLineTool::failed;
    c.app->recurringInvoices().resume(*schedule);
    printSchedule(c, schedule);
    return CommandLineTool::ok;
}

int recurringDelete(CommandContext& c) {
    auto schedule = findSchedule(c, c.invocation.arguments[0]);
    if (!schedule) return CommandLineTool::failed;
    c.app->recurringInvoices().remove(*schedule);
    c.output.push_back([&c, schedule] {
        // After removal, the JSON still shows the whole schedule as it now stands; the text form
        // prints only its uuid.
        if (c.invocation.json)
            c.out << jsonText(scheduleJson(c.app->recurringInvoices(), *schedule)) << "\n";
        else
            c.out << "deleted " << schedule->uuid().str() << "\n";
    });
    return CommandLineTool::ok;
}

int recurringRun(CommandContext& c) {
    // The run result goes into a shared_ptr so the queued printer can hold it after this function
    // returns.
    auto result = std::make_shared<RecurringInvoices::RunResult>(c.app->recurringInvoices().runDueSchedules());
    // Problems are written to c.err at once, as warnings, and do not change the exit status.
    for (const auto& line : result->problems) c.err << "vantalo-cli: warning: " << line << "\n";
    c.output.push_back([&c, result] {
        if (c.invocation.json) {
            nlohmann::json array = nlohmann::json::array();
            for (const auto& made : result->made)
                array.push_back({{"schedule", made.schedule->uuid().str()},
                                 {"occurrence", made.occurrence.text()},
                                 {"invoice", made.invoice->uuid().str()},
                                 {"invoiceNumber", numberOf(*made.invoice)},
                                 {"status", made.invoice->status()},
                                 {"totalCost", made.invoice->totalCost().text()}});
            // stillDue appears only in the JSON output.
            c.out << jsonText({{"made", array}, {"stillDue", result->stillDue}}) << "\n";
            return;
        }
        std::vector<std::vector<std::string>> rows;
        for (const auto& made : result->made)
            rows.push_back({made.occurrence.text(), numberOf(*made.invoice), clientName(*made.invoice),
                            made.invoice->status(), amountText(made.invoice->totalCost())});
        printTable(c.out, rows);
        // The summary line uses the singular only for exactly one invoice: "1 invoice made", "3
        // invoices made".
        c.out << result->made.size() << (result->made.size() == 1 ? " invoice" : " invoices") << " made\n";
    });
    return CommandLineTool::ok;
}

}  // namespace vantalo
