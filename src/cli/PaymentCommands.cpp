/*
 * Implements the invoice remind and overdue list commands on top of the reminder controller. Both
 * read the parsed invocation from the CommandContext. remind makes the reminder at once but queues
 * its printing in c.output, to run after the command returns, and it may first render a PDF
 * through the dynamically loaded HTML printer. Amounts and days shown to people pass through
 * shared formatters, while JSON output uses decimal text and the same day text.
 */
#include "PaymentCommands.h"

#include <filesystem>

#include "CommandContext.h"
#include "HtmlPrinterLoader.h"
#include "Json.h"
#include "TerminalUserInterface.h"
#include "app/AppController.h"
#include "controllers/ReminderController.h"
#include "formats/DXCurrencyNumberFormatter.h"
#include "formats/DXDateFormatter.h"
#include "model/DXCompany.h"
#include "model/DXInvoice.h"
#include "platform/Clock.h"
#include "formats/strings.h"
#include "platform/FileOps.h"
#include "platform/HtmlPrinter.h"

namespace vantalo {

namespace fs = std::filesystem;

namespace {

std::string money(const Decimal& amount) {
    // The function-local static formatter is built once, on first use, and reused for every
    // amount.
    static const DXCurrencyNumberFormatter formatter;
    return formatter.stringFromDecimal(amount);
}

std::string day(std::optional<Date> date) {
    if (!date) return "-";
    static const DXDateFormatter formatter;
    return formatter.stringFromDate(*date);
}

}  // namespace

int invoiceRemind(CommandContext& c) {
    std::string which, pdf;
    std::optional<int> level;
    const auto& args = c.invocation.arguments;
    for (size_t i = 0; i < args.size(); ++i) {
        // Options take the next argument as their value and may come in any order. The first other
        // argument names the invoice, and any further one is refused.
        if (args[i] == "--level" || args[i] == "--pdf") {
            if (i + 1 >= args.size()) return fail(c, args[i] + " needs a value");
            const std::string& value = args[++i];
            if (args[i - 1] == "--pdf") {
                pdf = value;
            } else {
                if (value != "1" && value != "2" && value != "3") return fail(c, "--level is 1, 2 or 3");
                // The value was checked to be one of the digits 1 to 3, so subtracting '0' yields
                // 1, 2 or 3.
                level = value[0] - '0';
            }
        } else if (which.empty()) {
            which = args[i];
        } else {
            return fail(c, "unexpected argument '" + args[i] + "'");
        }
    }
    if (which.empty()) return fail(c, "which invoice?");
    std::error_code ec;
    // Refused before anything changes or the browser engine starts.
    if (!pdf.empty() && fs::exists(fs::symlink_status(pdf, ec)) && !c.invocation.yes)
        return fail(c, pdf + " exists; use --yes to replace it");
    auto invoice = findInvoice(c, which);
    if (!invoice) return CommandLineTool::failed;

    ReminderController& reminders = c.app->reminderController();
    ReminderController::Outcome outcome = reminders.remindInvoice(invoice, level);
    // A refusal from the controller is shown as given; when no reason is given, a generic message
    // is shown.
    if (!outcome.reminder) return fail(c, outcome.refusal.empty() ? "no reminder was made" : outcome.refusal);
    const auto reminder = outcome.reminder;

    if (!pdf.empty()) {
        std::string error;
        std::unique_ptr<HtmlPrinter> printer = loadHtmlPrinter(error);
        if (!printer) return fail(c, error);
        // The controller borrows the printer only for this call, and the pointer is cleared before
        // printer is destroyed at the end of the block.
        reminders.htmlPrinter = printer.get();
        PrintResult printed = reminders.pdfOfReminder(*reminder);
        reminders.htmlPrinter = nullptr;
        // Nothing is saved when the reminder cannot be printed.
        if (!printed.pdf) return fail(c, "could not make the reminder's PDF: " + printed.error);
        if (!c.app->services().files.writeFileAtomically(pdf, *printed.pdf, error))
            return fail(c, "could not write the PDF to " + pdf + ": " + error);
        // The "Wrote" notice goes to c.err, which keeps c.out for the reminder summary or its
        // JSON.
        c.err << "Wrote " << printableForTerminal(pdf) << "\n";
    }
    // The lambda holds c by reference and copies the reminder and invoice handles, so it can print
    // them when the queued output runs.
    c.output.push_back([&c, reminder, invoice] {
        if (c.invocation.json) {
            c.out << jsonText({{"invoice", invoice->invoiceNumber().value_or("")},
                               {"uuid", std::string(reminder->uuid().view())},
                               {"level", reminder->reminderLevel()},
                               {"date", day(reminder->reminderDate())},
                               {"fee", reminder->reminderFee().text()},
                               {"dueDate", day(reminder->reminderDueDate())}})
                  << "\n";
            return;
        }
        c.out << "Reminder " << reminder->reminderLevel() << " for invoice "
              << printableForTerminal(invoice->invoiceNumber().value_or("")) << ": fee "
              << money(reminder->reminderFee()) << ", due by " << day(reminder->reminderDueDate()) << "\n";
    });
    return CommandLineTool::ok;
}

int overdueList(CommandContext& c) {
    auto business = c.app->companyController().activeBusiness();
    if (!business) return fail(c, "there is no active business");
    // Ages are measured against the services clock.
    const OverdueByAge overdue =
        c.app->reminderController().overdueByAge(*business, c.app->services().clock.now());
    namespace text = remindercontrollertext;
    if (c.invocation.json) {
        nlohmann::json rows = nlohmann::json::array();
        for (const auto& row : overdue.invoices)
            rows.push_back({{"invoice", row.invoice->invoiceNumber().value_or("")},
                            {"client", row.invoice->invoiceOfClientName().value_or("")},
                            {"daysOverdue", row.daysOverdue},
                            {"age", text::bucketNames[row.bucket]},
                            {"amountDue", row.amountDue.text()},
                            {"reminderLevel", row.reminderLevel}});
        nlohmann::json buckets = nlohmann::json::array();
        // There are four age buckets, indexed 0 to 3 into both bucketNames and bucketTotals.
        for (int b = 0; b < 4; ++b)
            buckets.push_back({{"age", text::bucketNames[b]}, {"total", overdue.bucketTotals[size_t(b)].text()}});
        c.out << jsonText({{"invoices", rows}, {"buckets", buckets}, {"total", overdue.total.text()}}) << "\n";
        return CommandLineTool::ok;
    }
    std::vector<std::vector<std::string>> table{{"Invoice", "Client", "Days", "Age", "Due", "Reminder"}};
    // In the table a reminder level of 0 shows as "-", while the JSON keeps the number.
    for (const auto& row : overdue.invoices)
        table.push_back({printableForTerminal(row.invoice->invoiceNumber().value_or("")),
                         printableForTerminal(row.invoice->invoiceOfClientName().value_or("")),
                         std::to_string(row.daysOverdue), text::bucketNames[row.bucket], money(row.amountDue),
                         row.reminderLevel ? std::to_string(row.reminderLevel) : "-"});
    printTable(c.out, table);
    c.out << "\n";
    // A second table follows the invoices: each bucket's total, then the overall total.
    std::vector<std::vector<std::string>> totals;
    for (int b = 0; b < 4; ++b) totals.push_back({text::bucketNames[b], money(overdue.bucketTotals[size_t(b)])});
    totals.push_back({"Total", money(overdue.total)});
    printTable(c.out, totals);
    return CommandLineTool::ok;
}

}  // namespace vantalo
