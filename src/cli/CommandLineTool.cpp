/*
 * Parses vantalo-cli's command line, finds the command in a table of group and name entries,
 * checks its argument count, and runs its handler with a CommandContext. Commands marked None run
 * with settings and the terminal interface alone. Other commands launch an AppController,
 * read-only or normal, and run inside one undo group. Write commands then save the store and
 * synchronize the settings. Handlers queue what they show in context.output; those closures run
 * only when the command ends ok, after any save, so printed records show saved fields. Shared
 * helpers find records by UUID or name, apply KEY=VALUE fields with a range check, and print
 * padded tables or JSON.
 */
#include "CommandLineTool.h"

#include <unicode/locid.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>

#include "BackupCommands.h"
#include "CommandContext.h"
#include "EInvoiceCommands.h"
#include "PaymentCommands.h"
#include "ExchangeCommands.h"
#include "FieldAssignments.h"
#include "RenderCommands.h"
#include "Json.h"
#include "RecurringCommands.h"
#include "ReportCommands.h"
#include "TemplateRendering.h"
#include "QtSettings.h"
#include "TerminalUserInterface.h"
#include "app/AppController.h"
#include "controllers/ExpenseViewController.h"
#include "controllers/InvoiceViewController.h"
#include "controllers/ToDoViewController.h"
#include "controllers/TransactionViewController.h"
#include "model/DXExpense.h"
#include "model/DXExpenseCategory.h"
#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"
#include "model/DXToDoItem.h"
#include "model/DXTransaction.h"
#include "numbering/SchemeEditing.h"
#include "formats/DXCurrencyNumberFormatter.h"
#include "formats/FormatterLocale.h"
#include "formats/strings.h"
#include "VCardAddressBook.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "templates/DXCurrencyTemplateFilter.h"
#include "templates/DXDecimalMathTemplateMarker.h"
#include "templates/DXIncomeFromMonthYear.h"
#include "templates/TemplateEngine.h"
#include "templates/TemplateErrorLogger.h"
#include "EnvironmentPaths.h"
#include "PosixFileOps.h"
#include "SystemClock.h"
#include "SystemRandom.h"

namespace vantalo {

namespace {

// Writes log lines to standard error as they are ("Template error: …").
class PlainLogger : public Logger {
public:
    explicit PlainLogger(std::ostream& err) : err_(err) {}
    // Each line is passed through printableForTerminal before it is written, so stored text with
    // control characters cannot reach the terminal as they are.
    void log(std::string_view line) override { err_ << printableForTerminal(line) << "\n"; }

private:
    std::ostream& err_;
};

// The store's own log lines go to the system log as usual, unless they matter here.
class QuietLogger : public Logger {
public:
    // Keeps every line in memory instead of printing it. runCommand hands one to the address book
    // and to AppServices.
    void log(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

constexpr const char* kToolName = "vantalo-cli";
constexpr const char* kSettingsNotWritten =
    "the settings file could not be written (is the configuration folder writable?)";

// Prefers the settings object's own reason; an empty reason gives the generic text that suggests
// checking the configuration folder.
std::string settingsNotWritten(const Settings& settings) {
    std::string problem = settings.synchronizeProblem();
    return problem.empty() ? kSettingsNotWritten : "the settings file could not be written: " + problem;
}

}  // namespace

// One row of the command table. run matches group, then name; the handler runs only when the
// argument count lies between the minimum and the maximum.
struct CommandLineTool::Command {
    // None runs with no AppController. Read launches the store read-only and never saves. Write
    // launches normally and saves after a handler returns ok.
    enum class Data { None, Read, Write };
    std::string group;     // "business"
    std::string name;      // "list"; empty for a one-word command
    std::string synopsis;  // the arguments
    std::string help;
    Data data = Data::Read;
    size_t minimumArguments = 0;
    size_t maximumArguments = 0;  // SIZE_MAX: any number
    std::function<int(CommandContext&)> run;
    // Commands that read or write depending on their arguments.
    size_t writesFromArguments = SIZE_MAX;  // with at least this many arguments the command writes
};

namespace {

using Command = CommandLineTool::Command;
// The largest size_t, used as a maximum argument count that no argument list can exceed.
constexpr size_t kAny = SIZE_MAX;

}  // namespace

// Answers failed, so a handler can report and stop in one `return fail(...)`.
int fail(CommandContext& c, const std::string& message) {
    c.err << kToolName << ": " << printableForTerminal(message) << "\n";
    return CommandLineTool::failed;
}

// Prints rows with columns padded to their widest cell; stored text reaches the
// terminal without its control characters.
void printTable(std::ostream& out, const std::vector<std::vector<std::string>>& table) {
    // Padded by characters, not bytes: "Zürich" or "0–30 days" takes as many columns as it shows.
    auto columns = [](const std::string& text) {
        // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), which is one per
        // code point. "Zürich" is 7 bytes but counts as 6.
        return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    };
    // A cleaned copy, so widths are measured on the text that is actually printed.
    auto rows = table;
    for (auto& row : rows)
        for (auto& cell : row) cell = printableForTerminal(cell);
    // A row longer than every earlier row adds columns; widths holds the largest count seen in
    // each column.
    std::vector<size_t> widths;
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i) {
            if (widths.size() <= i) widths.push_back(0);
            widths[i] = std::max(widths[i], columns(row[i]));
        }
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            out << row[i];
            // The last cell of a row gets no padding. Other cells are padded to their column's
            // width plus two spaces: in a column 5 wide, "ab" is followed by 5 spaces.
            if (i + 1 < row.size()) out << std::string(widths[i] - columns(row[i]) + 2, ' ');
        }
        out << "\n";
    }
}

namespace {

// A company without a display name shows as "(no name)".
std::string nameOf(const DXCompany& c) { return c.displayName().value_or("(no name)"); }

// A company by UUID, else by exact display name among the candidates; a name
// shared by several is refused.
std::shared_ptr<DXCompany> findCompany(CommandContext& c, const std::vector<std::shared_ptr<DXCompany>>& candidates,
                                       const std::string& text, const char* what) {
    // A UUID counts only if it belongs to a company among the candidates, so a business's UUID
    // never selects a client.
    if (auto byUUID = c.app->companyController().companyWithUUID(text))
        if (std::find(candidates.begin(), candidates.end(), byUUID) != candidates.end()) return byUUID;
    std::vector<std::shared_ptr<DXCompany>> named;
    for (const auto& company : candidates)
        if (company->displayName() == text) named.push_back(company);
    // Names are compared exactly. One match is returned; none, or more than one, is reported with
    // the count.
    if (named.size() == 1) return named.front();
    if (named.empty())
        fail(c, std::string("no ") + what + " named '" + text + "'");
    else
        fail(c, std::to_string(named.size()) + " " + what + "s are named '" + text + "'; use the UUID");
    // Null only after fail has printed the reason, so callers return failed without a second
    // message.
    return nullptr;
}

std::shared_ptr<DXCompany> findBusiness(CommandContext& c, const std::string& text) {
    return findCompany(c, c.app->companyController().businessEditorList(), text, "business");
}

// Every company that is neither a business nor deleted, taken from the whole data set.
std::vector<std::shared_ptr<DXCompany>> liveClients(AppController& app) {
    std::vector<std::shared_ptr<DXCompany>> list;
    for (const auto& company : app.companyController().companies())
        if (!company->isBusiness() && !company->isDeleted()) list.push_back(company);
    return list;
}

std::shared_ptr<DXCompany> findClient(CommandContext& c, const std::string& text) {
    return findCompany(c, liveClients(*c.app), text, "client");
}

// Costs and invoice figures must stay exact: a value that would round or overflow
// one is refused, naming the figure.
RecordCheck figuresCheck(DXBaseObject& record) {
    // The line-item case is tested first, so it wins over the DXCost case for any record that
    // matches both. A row inside an invoice is checked through the whole invoice's figures; a row
    // without one is checked on its own cost.
    if (auto* row = dynamic_cast<DXInvoiceLineItem*>(&record))
        return [row]() -> std::optional<std::string> {
            if (auto invoice = row->invoice()) return invoice->figuresRangeProblem();
            return row->costRangeProblem();
        };
    if (auto* cost = dynamic_cast<DXCost*>(&record)) return [cost] { return cost->costRangeProblem(); };
    if (auto* invoice = dynamic_cast<DXInvoice*>(&record)) return [invoice] { return invoice->figuresRangeProblem(); };
    // Other records get no figures check.
    return nullptr;
}

// Both steps fill error when they refuse: splitting for a malformed argument, applying for an
// unknown key, an unparsable value or a failed figures check. Either way one message is printed.
bool applyFields(CommandContext& c, DXBaseObject& record, const std::vector<std::string>& arguments) {
    std::string error;
    auto assignments = splitAssignments(arguments, error);
    if (!assignments || !applyAssignments(record, record.propertyTable(), *assignments, error, figuresCheck(record))) {
        fail(c, error);
        return false;
    }
    return true;
}

// Clients also get clientBalance, as text, or JSON null when there is no balance.
nlohmann::json companyJson(const DXCompany& company) {
    nlohmann::json json = recordToJson(company);
    if (company.isClient()) {
        auto balance = company.clientBalance();
        json["clientBalance"] = balance ? nlohmann::json(balance->text()) : nlohmann::json(nullptr);
    }
    return json;
}

// Passed to recordToJson together with each invoice, beside the stored fields.
const std::vector<std::string> kInvoiceFigures = {"subtotalCost", "taxable1", "taxable2", "tax1Cost", "tax2Cost",
                                                  "totalCost",    "totalPaid", "depositPaid", "totalDue", "isPaid",
                                                  "isOverdue"};

nlohmann::json invoiceJson(const DXInvoice& invoice) {
    nlohmann::json json = recordToJson(invoice, kInvoiceFigures);
    nlohmann::json rows = nlohmann::json::array();
    for (const auto& row : invoice.lineItems()) rows.push_back(recordToJson(*row, {"cost"}));
    json["lineItems"] = rows;
    return json;
}

std::string amountText(const Decimal& amount) {
    // Built on the first call and reused for every amount the process prints.
    static const DXCurrencyNumberFormatter formatter;
    return formatter.stringFromDecimal(amount);
}

// Byte and list values are left out of the table. A missing value shows as "-", and dates are
// shown in local time.
void showCompany(CommandContext& c, const DXCompany& company) {
    if (c.invocation.json) {
        c.out << jsonText(companyJson(company)) << "\n";
        return;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& key : company.keys()) {
        Value v = company.valueForKey(key);
        if (v.kind() == Value::Kind::Bytes || v.kind() == Value::Kind::List) continue;
        std::string text = v.isNone() ? "-" : v.kind() == Value::Kind::Date ? localDateTimeText(*v.dateValue())
                                                                              : v.description();
        rows.push_back({key, text});
    }
    if (company.isClient())
        if (auto balance = company.clientBalance()) rows.push_back({"clientBalance", amountText(*balance)});
    printTable(c.out, rows);
}

// With markActive, the active business gets "*" in the first column and every other row a space,
// so the columns stay aligned.
void showCompanies(CommandContext& c, const std::vector<std::shared_ptr<DXCompany>>& list, bool markActive) {
    if (c.invocation.json) {
        nlohmann::json array = nlohmann::json::array();
        for (const auto& company : list) array.push_back(companyJson(*company));
        c.out << jsonText(array) << "\n";
        return;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& company : list) {
        std::string mark = markActive && company == c.app->companyController().activeBusiness() ? "*" : " ";
        rows.push_back({mark, company->uuid(), nameOf(*company)});
    }
    printTable(c.out, rows);
}

// Defers the printing until runCommand's finish step. The closure holds c by reference and company
// by shared_ptr, so it must run while the context still exists; runCommand's context outlives it.
void printCompany(CommandContext& c, std::shared_ptr<DXCompany> company) {
    c.output.push_back([&c, company] { showCompany(c, *company); });
}

void printCompanies(CommandContext& c, std::vector<std::shared_ptr<DXCompany>> list, bool markActive) {
    c.output.push_back([&c, list, markActive] { showCompanies(c, list, markActive); });
}

// ---- commands ---------------------------------------------------------------

int statusCommand(CommandContext& c) {
    // Reads only: the data folder, the store path, the count of businesses, the count of live
    // clients, and the active business, if any.
    AppController& app = *c.app;
    auto business = app.companyController().activeBusiness();
    size_t clients = liveClients(app).size();
    if (c.invocation.json) {
        nlohmann::json status = {{"dataFolder", app.services().paths.applicationSupportFolder()},
                                 {"store", app.storePath()},
                                 {"businesses", app.companyController().businessEditorList().size()},
                                 {"clients", clients},
                                 {"activeBusiness", business ? recordToJson(*business) : nlohmann::json(nullptr)}};
        c.out << jsonText(status) << "\n";
        return CommandLineTool::ok;
    }
    printTable(c.out, {{"Data folder", app.services().paths.applicationSupportFolder()},
                       {"Store", app.storePath()},
                       {"Businesses", std::to_string(app.companyController().businessEditorList().size())},
                       {"Clients", std::to_string(clients)},
                       {"Active business", business ? nameOf(*business) + " (" + business->uuid() + ")" : "none"}});
    return CommandLineTool::ok;
}

int businessList(CommandContext& c) {
    printCompanies(c, c.app->companyController().businessEditorList(), true);
    return CommandLineTool::ok;
}

int businessAdd(CommandContext& c) {
    // The company name is set after creation; the new record reaches the store when runCommand
    // saves it.
    auto business = c.app->companyController().createNewBusiness();
    business->setCompanyName(c.invocation.arguments[0]);
    printCompany(c, business);
    return CommandLineTool::ok;
}

// The active business lives in the settings, so they are synchronized here. A failure fails the
// command, and runCommand then saves nothing.
int businessUse(CommandContext& c) {
    auto business = findBusiness(c, c.invocation.arguments[0]);
    if (!business) return CommandLineTool::failed;
    c.app->companyController().setActiveBusiness(business);
    if (!c.settings.synchronize()) return fail(c, settingsNotWritten(c.settings));
    printCompany(c, business);
    return CommandLineTool::ok;
}

int businessSet(CommandContext& c) {
    auto business = findBusiness(c, c.invocation.arguments[0]);
    if (!business) return CommandLineTool::failed;
    // Everything after the business is taken as KEY=VALUE; the table requires at least one.
    std::vector<std::string> fields(c.invocation.arguments.begin() + 1, c.invocation.arguments.end());
    if (!applyFields(c, *business, fields)) return CommandLineTool::failed;
    printCompany(c, business);
    return CommandLineTool::ok;
}

int clientList(CommandContext& c) {
    auto groups = c.app->companyController().clientList();
    if (c.invocation.json) {
        // JSON gives active clients first, then inactive ones, in one array without marking which
        // is which; the text table marks each row.
        std::vector<std::shared_ptr<DXCompany>> all = groups.active;
        all.insert(all.end(), groups.inactive.begin(), groups.inactive.end());
        printCompanies(c, all, false);
        return CommandLineTool::ok;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& client : groups.active) rows.push_back({"active", client->uuid(), nameOf(*client)});
    for (const auto& client : groups.inactive) rows.push_back({"inactive", client->uuid(), nameOf(*client)});
    printTable(c.out, rows);
    return CommandLineTool::ok;
}

int clientAdd(CommandContext& c) {
    auto client = c.app->companyController().createNewClient();
    if (!client) return fail(c, "there is no active business to add a client to");
    client->setCompanyName(c.invocation.arguments[0]);
    std::vector<std::string> fields(c.invocation.arguments.begin() + 1, c.invocation.arguments.end());
    if (!applyFields(c, *client, fields)) return CommandLineTool::failed;
    printCompany(c, client);
    return CommandLineTool::ok;
}

int clientSet(CommandContext& c) {
    auto client = findClient(c, c.invocation.arguments[0]);
    if (!client) return CommandLineTool::failed;
    std::vector<std::string> fields(c.invocation.arguments.begin() + 1, c.invocation.arguments.end());
    if (!applyFields(c, *client, fields)) return CommandLineTool::failed;
    printCompany(c, client);
    return CommandLineTool::ok;
}

int clientDelete(CommandContext& c) {
    auto client = findClient(c, c.invocation.arguments[0]);
    if (!client) return CommandLineTool::failed;
    // Deletion goes through the controller's selection and its source-list action, which may ask
    // first. deletedOn still unset afterwards means nothing was deleted. If the question was
    // refused, runCommand prints the refusal; otherwise the failure is named here.
    c.app->companyController().selectedClients = {client};
    c.app->companyController().deletedCurrentlySelectedClientsInSourceList();
    if (!client->deletedOn()) return c.ui.refusedQuestion ? CommandLineTool::failed : fail(c, "the client was not deleted");
    printCompany(c, client);
    return CommandLineTool::ok;
}

int settingsGet(CommandContext& c) {
    // Registering the defaults first makes an unset key read as its default instead of none.
    c.settings.registerDefaults(AppController::defaultSettings());
    Value v = c.settings.valueForKey(c.invocation.arguments[0]);
    if (c.invocation.json)
        c.out << jsonText(toJson(v)) << "\n";
    else
        c.out << printableForTerminal(v.isNone()                               ? std::string()
                                      : v.kind() == Value::Kind::Dictionary ? jsonText(toJson(v), -1)
                                                                            : v.description())
              << "\n";
    return CommandLineTool::ok;
}

int settingsSet(CommandContext& c) {
    c.settings.registerDefaults(AppController::defaultSettings());
    const std::string& key = c.invocation.arguments[0];
    const std::string& text = c.invocation.arguments[1];
    // A known key takes the kind of its default; an unknown one is kept as text.
    Value current = c.settings.valueForKey(key);
    Value value(text);
    // The branch is chosen by the kind of the current value. For a bool setting, "yes" fails
    // because only 0, 1, true or false convert.
    if (current.boolValue()) {
        auto b = value.toBool();
        if (!b) return fail(c, key + ": '" + text + "' is not 0, 1, true or false");
        value = Value(*b);
    } else if (current.doubleValue()) {
        // The number settings are the printer margins: a length on the page.
        auto d = value.toDouble();
        // Rejects text that is not a number, and also infinity and NaN.
        if (!d || !std::isfinite(*d)) return fail(c, key + ": '" + text + "' is not a number");
        if (*d < 0) return fail(c, key + ": '" + text + "' is negative; a margin is 0 or more");
        value = Value(*d);
    } else if (current.integerValue()) {
        // The whole-number settings are counts and ages of backups.
        auto n = value.toInteger();
        if (!n || *n < 0) return fail(c, key + ": '" + text + "' is not a whole number, 0 or more");
        value = Value(*n);
    } else if (current.dictionaryValue()) {
        std::string error;
        auto parsed = valueFromJson(text, error);
        if (!parsed || !parsed->dictionaryValue()) return fail(c, key + " takes a JSON object");
        value = *parsed;
    }
    // This command has Data::None, so the settings file is the only thing written.
    c.settings.setValueForKey(key, value);
    if (!c.settings.synchronize()) return fail(c, settingsNotWritten(c.settings));
    return CommandLineTool::ok;
}

// `--vars FILE` names the variables file. The first other argument is the template, and any
// further argument is refused.
int templateRender(CommandContext& c) {
    std::string file;
    std::string varsFile;
    const auto& args = c.invocation.arguments;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--vars" && i + 1 < args.size())
            varsFile = args[++i];
        else if (file.empty())
            file = args[i];
        else
            return fail(c, "unexpected argument '" + args[i] + "'");
    }
    if (file.empty()) return fail(c, "a template file is needed");
    return renderTemplateFile(file, varsFile, c.out, c.err);
}

// Read-only with one argument; with a SCHEME it runs as a write, since writesFromArguments is 2,
// and the scheme is parsed from text. The printed scheme is read when the output runs, after the
// save.
int businessScheme(CommandContext& c) {
    auto business = findBusiness(c, c.invocation.arguments[0]);
    if (!business) return CommandLineTool::failed;
    if (c.invocation.arguments.size() > 1) {
        business->setInvoiceNumberSchemeMutableArray(schemeFromString(c.invocation.arguments[1]));
    }
    c.output.push_back([&c, business] {
        std::string scheme = business->invoiceNumberSchemeString();
        if (c.invocation.json)
            c.out << jsonText(nlohmann::json({{"business", business->uuid()}, {"scheme", scheme}})) << "\n";
        else
            c.out << printableForTerminal(scheme) << "\n";
    });
    return CommandLineTool::ok;
}

// With no START, the controller's own default is used; a given START must be a whole number, 0 or
// more.
int businessRenumber(CommandContext& c) {
    auto business = findBusiness(c, c.invocation.arguments[0]);
    if (!business) return CommandLineTool::failed;
    std::optional<int64_t> start;
    if (c.invocation.arguments.size() > 1) {
        start = Value(c.invocation.arguments[1]).toInteger();
        if (!start || *start < 0) return fail(c, "START must be a whole number, 0 or more");
    }
    // The controller renumbers the selected business, so the selection is set first. A refusal is
    // reported with the question's text.
    c.app->companyController().businessEditorSelection = {business};
    if (!c.app->companyController().regenerateInvoiceNumbers(start))
        return fail(c, "the invoices were not renumbered: " + c.ui.lastMessage + " (use --yes to confirm)");
    printCompany(c, business);
    return CommandLineTool::ok;
}

int clientBalance(CommandContext& c) {
    auto client = findClient(c, c.invocation.arguments[0]);
    if (!client) return CommandLineTool::failed;
    if (!c.invocation.json) {
        // Text output is printed at once, since this read-only command saves nothing. A client
        // without a balance shows a zero amount.
        c.out << printableForTerminal(nameOf(*client)) << "  " << amountText(client->clientBalance().value_or(Decimal())) << "\n";
        return CommandLineTool::ok;
    }
    // JSON goes through printCompany, whose companyJson already carries clientBalance.
    printCompany(c, client);
    return CommandLineTool::ok;
}

int transactionList(CommandContext& c) {
    auto client = findClient(c, c.invocation.arguments[0]);
    if (!client) return CommandLineTool::failed;
    std::vector<std::shared_ptr<DXTransaction>> list;
    // Only the client's transactions that are not deleted are kept.
    for (const auto& t : c.app->transactionController().transactionArray())
        if (!t->isDeleted() && t->transactionOfClientUUID() == client->uuid()) list.push_back(t);
    // Newest first, as the Balance Sheet shows them.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a->transactionDate() > b->transactionDate(); });
    // stable_sort keeps transactions that share a date in the controller's order.
    if (c.invocation.json) {
        nlohmann::json array = nlohmann::json::array();
        for (const auto& t : list) array.push_back(recordToJson(*t));
        c.out << jsonText(array) << "\n";
        return CommandLineTool::ok;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& t : list)
        rows.push_back({localDayText(t->transactionDate()), t->transactionType(),
                        amountText(t->transactionValue()), t->transactionNote().value_or("")});
    printTable(c.out, rows);
    return CommandLineTool::ok;
}

// An invoice by UUID, else by its number among the active business's invoices.
}  // namespace

// A UUID that names a deleted invoice is passed over and the text is tried as a number. Numbers
// are searched only among the active business's invoices, so with no active business only a UUID
// can match.
std::shared_ptr<DXInvoice> findInvoice(CommandContext& c, const std::string& text) {
    InvoiceViewController& invoices = c.app->invoiceController();
    if (auto byUUID = invoices.invoiceWithUUID(text); byUUID && !byUUID->isDeleted()) return byUUID;
    auto business = c.app->companyController().activeBusiness();
    std::vector<std::shared_ptr<DXInvoice>> numbered;
    if (business)
        for (const auto& invoice : invoices.invoicesOfBusinessWithUUID(business->uuid()).value_or(
                 std::vector<std::shared_ptr<DXInvoice>>{}))
            if (!invoice->isDeleted() && invoice->invoiceNumber() == text) numbered.push_back(invoice);
    if (numbered.size() == 1) return numbered.front();
    // Reports no match or the count of duplicates; the null return tells the caller the message
    // was already printed.
    fail(c, numbered.empty() ? "no invoice numbered '" + text + "' in the active business"
                             : std::to_string(numbered.size()) + " invoices are numbered '" + text + "'; use the UUID");
    return nullptr;
}

namespace {

// Text output is three tables separated by blank lines: the heading, the rows with their cost, and
// the figures from subtotal to amount due.
void showInvoice(CommandContext& c, const DXInvoice& invoice) {
    if (c.invocation.json) {
        c.out << jsonText(invoiceJson(invoice)) << "\n";
        return;
    }
    // An invoice without a client looks up an empty UUID and shows "-".
    auto client = c.app->companyController().companyWithUUID(invoice.invoiceOfClientUUID().value_or(""));
    std::vector<std::vector<std::string>> rows = {
        {"Invoice", invoice.invoiceNumber().value_or("-")},
        {"UUID", invoice.uuid()},
        {"Client", client ? nameOf(*client) : "-"},
        {"Status", invoice.status()},
    };
    printTable(c.out, rows);
    c.out << "\n";
    std::vector<std::vector<std::string>> items;
    for (const auto& row : invoice.lineItems())
        items.push_back({row->lineItemDescription().value_or(""), amountText(row->cost())});
    printTable(c.out, items);
    c.out << "\n";
    printTable(c.out, {{"Subtotal", amountText(invoice.subtotalCost())},
                       {"Tax 1", amountText(invoice.tax1Cost())},
                       {"Tax 2", amountText(invoice.tax2Cost())},
                       {"Total", amountText(invoice.totalCost())},
                       {"Paid", amountText(invoice.totalPaid())},
                       {"Due", amountText(invoice.totalDue())}});
}

void printInvoice(CommandContext& c, std::shared_ptr<DXInvoice> invoice) {
    c.output.push_back([&c, invoice] { showInvoice(c, *invoice); });
}

// With a CLIENT argument, lists that client's invoices; otherwise the active business's; with
// neither, the list stays empty. value_or keeps the empty list when the controller returns none.
int invoiceList(CommandContext& c) {
    std::vector<std::shared_ptr<DXInvoice>> list;
    if (!c.invocation.arguments.empty()) {
        auto client = findClient(c, c.invocation.arguments[0]);
        if (!client) return CommandLineTool::failed;
        list = c.app->invoiceController().invoicesOfClientWithUUID(client->uuid()).value_or(list);
    } else if (auto business = c.app->companyController().activeBusiness()) {
        list = c.app->invoiceController().invoicesOfBusinessWithUUID(business->uuid()).value_or(list);
    }
    // Deleted invoices are dropped from both JSON and text output.
    std::erase_if(list, [](const auto& invoice) { return invoice->isDeleted(); });
    if (c.invocation.json) {
        nlohmann::json array = nlohmann::json::array();
        for (const auto& invoice : list) array.push_back(invoiceJson(*invoice));
        c.out << jsonText(array) << "\n";
        return CommandLineTool::ok;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& invoice : list) {
        auto client = c.app->companyController().companyWithUUID(invoice->invoiceOfClientUUID().value_or(""));
        rows.push_back({invoice->invoiceNumber().value_or("-"), invoice->status(), client ? nameOf(*client) : "-",
                        amountText(invoice->totalCost()), amountText(invoice->totalDue()), invoice->uuid()});
    }
    printTable(c.out, rows);
    return CommandLineTool::ok;
}

int invoiceShow(CommandContext& c) {
    auto invoice = findInvoice(c, c.invocation.arguments[0]);
    if (!invoice) return CommandLineTool::failed;
    printInvoice(c, invoice);
    return CommandLineTool::ok;
}

// Selects an invoice (and its client) as the invoice view would before a command.
InvoiceViewController& selectInvoice(CommandContext& c, const std::shared_ptr<DXInvoice>& invoice) {
    if (auto client = c.app->companyController().companyWithUUID(invoice->invoiceOfClientUUID().value_or("")))
        c.app->companyController().selectedClients = {client};
    InvoiceViewController& invoices = c.app->invoiceController();
    invoices.setSelectedInvoices({invoice});
    return invoices;
}

// An empty list when first lies beyond the last argument.
std::vector<std::string> argumentsAfter(const CommandContext& c, size_t first) {
    const auto& a = c.invocation.arguments;
    return first < a.size() ? std::vector<std::string>(a.begin() + long(first), a.end()) : std::vector<std::string>{};
}

// Sheet values given as KEY=VALUE: only the named keys, each parsed as its kind.
bool readSheetValues(CommandContext& c, const std::vector<std::string>& arguments,
                     const std::map<std::string, Value::Kind>& keys, std::map<std::string, Value>& values) {
    std::string error;
    auto assignments = splitAssignments(arguments, error);
    if (!assignments) {
        fail(c, error);
        return false;
    }
    for (const auto& a : *assignments) {
        auto kind = keys.find(a.key);
        if (kind == keys.end()) {
            fail(c, "unknown key " + a.key);
            return false;
        }
        PropertyTable::Property p;
        p.name = a.key;
        p.kind = kind->second;
        p.optional = true;
        auto v = valueForField(p, a.text, error);
        if (!v) {
            fail(c, error);
            return false;
        }
        values[a.key] = *v;
    }
    return true;
}

int invoiceNew(CommandContext& c) {
    auto client = findClient(c, c.invocation.arguments[0]);
    if (!client) return CommandLineTool::failed;
    c.app->companyController().selectedClients = {client};
    // The controller creates the invoice for the selected client, so the client is selected first.
    auto invoice = c.app->invoiceController().createNewInvoice();
    if (!invoice) return fail(c, "the invoice could not be created");
    printInvoice(c, invoice);
    return CommandLineTool::ok;
}

int invoiceItem(CommandContext& c) {
    auto invoice = findInvoice(c, c.invocation.arguments[0]);
    if (!invoice) return CommandLineTool::failed;
    // The invoice is opened for editing before the row is created, and the sheet is closed only
    // after the fields apply.
    InvoiceViewController& invoices = selectInvoice(c, invoice);
    invoices.editSelectedInvoice();
    auto row = invoices.createNewInvoiceLineItem();
    if (!row) return fail(c, "the line item could not be created");
    if (!applyFields(c, *row, argumentsAfter(c, 1))) return CommandLineTool::failed;
    invoices.endEditInvoiceSheet();
    printInvoice(c, invoice);
    return CommandLineTool::ok;
}

int invoiceSet(CommandContext& c) {
    auto invoice = findInvoice(c, c.invocation.arguments[0]);
    if (!invoice) return CommandLineTool::failed;
    if (!applyFields(c, *invoice, argumentsAfter(c, 1))) return CommandLineTool::failed;
    printInvoice(c, invoice);
    return CommandLineTool::ok;
}

int invoicePublish(CommandContext& c) {
    auto invoice = findInvoice(c, c.invocation.arguments[0]);
    if (!invoice) return CommandLineTool::failed;
    std::map<std::string, Value> values;
    // Parsed before anything is selected, so a bad key fails before any controller state changes.
    if (!readSheetValues(c, argumentsAfter(c, 1),
                         {{"sentDateForPublish", Value::Kind::Date},
                          {"dueDateForPublish", Value::Kind::Date},
                          {"dueOnReceiptForPublish", Value::Kind::Bool}},
                         values))
        return CommandLineTool::failed;
    InvoiceViewController& invoices = selectInvoice(c, invoice);
    auto step = invoices.publishSelectedInvoice();
    // FollowUpActionsOffered means the invoice is past publishing; anything other than SheetOpened
    // means it cannot be published.
    if (step == InvoiceViewController::PublishStep::FollowUpActionsOffered)
        return fail(c, "invoice " + invoice->invoiceNumber().value_or(invoice->uuid()) + " is already " +
                           invoice->status());
    if (step != InvoiceViewController::PublishStep::SheetOpened) return fail(c, "the invoice cannot be published");
    // A sent date must have a value; a due date given as none clears the sheet's due date.
    if (values.count("sentDateForPublish")) {
        auto d = values["sentDateForPublish"].dateValue();
        if (!d) return fail(c, "sentDateForPublish cannot be none");
        invoices.setSentDateForPublish(*d);
    }
    if (values.count("dueDateForPublish")) {
        auto d = values["dueDateForPublish"].dateValue();
        invoices.publishSheet.dueDateForPublish = d ? std::optional<Date>(*d) : std::nullopt;
    }
    if (values.count("dueOnReceiptForPublish"))
        invoices.publishSheet.dueOnReceiptForPublish = values["dueOnReceiptForPublish"].toBool().value_or(false);
    // The sheet's fields are set first, then its OK action books the charge.
    if (!invoices.publishSelectedInvoiceOKButtonClicked()) return fail(c, "the invoice was not published");
    printInvoice(c, invoice);
    return CommandLineTool::ok;
}

int invoicePay(CommandContext& c) {
    auto invoice = findInvoice(c, c.invocation.arguments[0]);
    if (!invoice) return CommandLineTool::failed;
    std::map<std::string, Value> values;
    if (!readSheetValues(c, argumentsAfter(c, 1),
                         {{"paymentAmount", Value::Kind::Decimal},
                          {"paymentDate", Value::Kind::Date},
                          {"paymentNote", Value::Kind::Text}},
                         values))
        return CommandLineTool::failed;
    InvoiceViewController& invoices = selectInvoice(c, invoice);
    // The payment sheet is opened first; amount, date and note that are not given keep what the
    // sheet starts with.
    if (!invoices.addPayment()) return fail(c, "a payment cannot be added to this invoice");
    if (values.count("paymentAmount")) {
        auto amount = values["paymentAmount"].decimalValue();
        if (!amount) return fail(c, "paymentAmount cannot be none");
        invoices.paymentSheet.paymentAmount = *amount;
    }
    if (values.count("paymentDate")) {
        auto d = values["paymentDate"].dateValue();
        if (!d) return fail(c, "paymentDate cannot be none");
        invoices.paymentSheet.paymentDate = *d;
    }
    if (values.count("paymentNote")) {
        auto note = values["paymentNote"].textValue();
        // A note given as none clears the sheet's note.
        invoices.paymentSheet.paymentNote = note ? std::optional<std::string>(*note) : std::nullopt;
    }
    if (!invoices.addPaymentOKButtonClicked()) return fail(c, "the payment was not recorded");
    printInvoice(c, invoice);
    return CommandLineTool::ok;
}

int invoiceDuplicate(CommandContext& c) {
    auto invoice = findInvoice(c, c.invocation.arguments[0]);
    if (!invoice) return CommandLineTool::failed;
    // The copy comes from the selected invoice, and the copy is what gets printed.
    auto copy = selectInvoice(c, invoice).duplicateSelectedInvoice();
    if (!copy) return fail(c, "the invoice could not be duplicated");
    printInvoice(c, copy);
    return CommandLineTool::ok;
}

int invoiceDelete(CommandContext& c) {
    bool decrement = false;
    std::string which;
    // --decrement may come before or after the invoice; a second invoice argument is refused.
    for (const auto& a : c.invocation.arguments) {
        if (a == "--decrement")
            decrement = true;
        else if (which.empty())
            which = a;
        else
            return fail(c, "unexpected argument '" + a + "'");
    }
    if (which.empty()) return fail(c, "an invoice is needed");
    auto invoice = findInvoice(c, which);
    if (!invoice) return CommandLineTool::failed;
    // --yes confirms the deletion; --decrement chooses to lower the counters with it.
    if (decrement && c.invocation.yes)
        c.ui.presetAnswers[invoicequestion::deleteInvoice] = invoicecontrollertext::deleteAndDecrement;
    // The decrement question is always preset, from the flag, so it never waits at the terminal.
    c.ui.presetAnswers[invoicequestion::decrementInvoiceNumbers] =
        decrement ? invoicecontrollertext::decrement : invoicecontrollertext::keepNumbers;
    auto deleted = selectInvoice(c, invoice).deletedCurrentlySelectedInvoices();
    // Null means no deletion. A refused question is reported by runCommand; any other cause is
    // reported here.
    if (!deleted) return c.ui.refusedQuestion ? CommandLineTool::failed : fail(c, "the invoice was not deleted");
    printInvoice(c, deleted);
    return CommandLineTool::ok;
}

// Each row holds UUID, name, done or open, "invoiced" when the to-do has an invoice, and the time
// in seconds (0 when none).
void showToDos(CommandContext& c, const std::vector<std::shared_ptr<DXToDoItem>>& list) {
    if (c.invocation.json) {
        nlohmann::json array = nlohmann::json::array();
        for (const auto& t : list) array.push_back(recordToJson(*t));
        c.out << jsonText(array) << "\n";
        return;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& t : list)
        rows.push_back({t->uuid(), t->name().value_or(""), t->isComplete() ? "done" : "open",
                        t->invoiceUUID() ? "invoiced" : "", std::to_string(t->timeInSeconds().value_or(0)) + " s"});
    printTable(c.out, rows);
}

int todoList(CommandContext& c) {
    auto client = findClient(c, c.invocation.arguments[0]);
    if (!client) return CommandLineTool::failed;
    auto list = c.app->toDoViewController().toDosOfClientWithUUID(client->uuid());
    std::erase_if(list, [](const auto& t) { return t->isDeleted(); });
    showToDos(c, list);
    return CommandLineTool::ok;
}

int todoAdd(CommandContext& c) {
    auto client = findClient(c, c.invocation.arguments[0]);
    if (!client) return CommandLineTool::failed;
    ToDoViewController& toDos = c.app->toDoViewController();
    // The new to-do belongs to the selected client; the NAME argument becomes its name and later
    // arguments are fields.
    toDos.setSelectedClient(client);
    auto toDo = toDos.createNewToDo();
    if (!toDo) return fail(c, "the to-do could not be created");
    toDo->setName(c.invocation.arguments[1]);
    if (!applyFields(c, *toDo, argumentsAfter(c, 2))) return CommandLineTool::failed;
    c.output.push_back([&c, toDo] {
        if (c.invocation.json)
            c.out << jsonText(recordToJson(*toDo)) << "\n";
        else
            showToDos(c, {toDo});
    });
    return CommandLineTool::ok;
}

int todoInvoice(CommandContext& c) {
    ToDoViewController& toDos = c.app->toDoViewController();
    std::vector<std::shared_ptr<DXToDoItem>> selection;
    // Every argument must name a to-do that exists and is not deleted, or nothing is made.
    for (const auto& uuid : c.invocation.arguments) {
        auto toDo = toDos.toDoWithUUID(uuid);
        if (!toDo || toDo->isDeleted()) return fail(c, "no to-do " + uuid);
        selection.push_back(toDo);
    }
    // The table requires at least one argument, so front() exists. Every to-do must have the first
    // one's client.
    auto clientUUID = selection.front()->todoOfClientUUID().value_or("");
    for (const auto& t : selection)
        if (t->todoOfClientUUID() != clientUUID) return fail(c, "the to-dos belong to different clients");
    auto client = c.app->companyController().companyWithUUID(clientUUID);
    if (!client) return fail(c, "the to-dos have no client");
    toDos.setSelectedClient(client);
    toDos.setSelectedToDos(selection);
    auto invoice = toDos.createNewInvoiceWithSelectedToDos();
    if (!invoice) return fail(c, "no invoice was made");
    printInvoice(c, invoice);
    return CommandLineTool::ok;
}

// A category of the active business, by UUID or exact name.
std::shared_ptr<DXExpenseCategory> findCategory(CommandContext& c, const std::string& text) {
    auto categories = c.app->expenseController().expenseCategoriesOfActiveBusiness();
    std::vector<std::shared_ptr<DXExpenseCategory>> named;
    for (const auto& category : categories) {
        if (category->uuid() == text) return category;
        if (category->name() == text) named.push_back(category);
    }
    if (named.size() == 1) return named.front();
    fail(c, named.empty() ? "no expense category named '" + text + "' in the active business"
                          : std::to_string(named.size()) + " expense categories are named '" + text + "'; use the UUID");
    return nullptr;
}

int categoryList(CommandContext& c) {
    auto categories = c.app->expenseController().expenseCategoriesOfActiveBusiness();
    if (c.invocation.json) {
        nlohmann::json array = nlohmann::json::array();
        for (const auto& category : categories) array.push_back(recordToJson(*category));
        c.out << jsonText(array) << "\n";
        return CommandLineTool::ok;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& category : categories) rows.push_back({category->uuid(), category->name().value_or("")});
    printTable(c.out, rows);
    return CommandLineTool::ok;
}

int categoryAdd(CommandContext& c) {
    auto category = c.app->expenseController().createNewExpenseCategory();
    if (!category) return fail(c, "there is no active business to add a category to");
    category->setName(c.invocation.arguments[0]);
    c.output.push_back([&c, category] {
        if (c.invocation.json)
            c.out << jsonText(recordToJson(*category)) << "\n";
        else
            printTable(c.out, {{category->uuid(), category->name().value_or("")}});
    });
    return CommandLineTool::ok;
}

void showExpenses(CommandContext& c, const std::vector<std::shared_ptr<DXExpense>>& list) {
    if (c.invocation.json) {
        nlohmann::json array = nlohmann::json::array();
        for (const auto& e : list) array.push_back(recordToJson(*e, {"cost"}));
        c.out << jsonText(array) << "\n";
        return;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& e : list) {
        auto category = c.app->expenseController().expenseCategoryWithUUID(e->categoryUUID().value_or(""));
        rows.push_back({localDayText(e->date()),
                        category ? category->name().value_or("") : "-", amountText(e->cost()),
                        e->note().value_or("")});
    }
    printTable(c.out, rows);
}

int expenseList(CommandContext& c) {
    auto business = c.app->companyController().activeBusiness();
    std::vector<std::shared_ptr<DXExpense>> list;
    if (business) list = c.app->expenseController().expensesForBusinessUUID(business->uuid());
    std::erase_if(list, [](const auto& e) { return e->isDeleted(); });
    showExpenses(c, list);
    return CommandLineTool::ok;
}

int expenseAdd(CommandContext& c) {
    auto category = findCategory(c, c.invocation.arguments[0]);
    if (!category) return CommandLineTool::failed;
    ExpenseViewController& expenses = c.app->expenseController();
    // The new expense goes into the selected category, so the category is set first.
    expenses.selectedExpenseCategories = {category};
    auto expense = expenses.createNewExpense();
    if (!expense) return fail(c, "the expense could not be created");
    if (!applyFields(c, *expense, argumentsAfter(c, 1))) return CommandLineTool::failed;
    c.output.push_back([&c, expense] { showExpenses(c, {expense}); });
    return CommandLineTool::ok;
}

// Built anew on each call. Entry order is the order of the help text and of matching in run, where
// the first entry that fits wins. Fields are group, name, synopsis, help, data, minimum, maximum,
// handler and, optionally, writesFromArguments.
std::vector<Command> commandTable() {
    using D = Command::Data;
    return {
        {"status", "", "", "Shows the data folder, the store and the active business.", D::Read, 0, 0, statusCommand},
        {"backup", "list", "", "Lists the store's backups, newest first, with date, size and a full check.", D::None, 0,
         0, backupList},
        {"backup", "restore", "NAME",
         "Puts a backup in place of the store; the current store is kept beside it under a new name.", D::None, 1, 1,
         backupRestore},
        {"business", "list", "", "Lists the businesses; * marks the active one.", D::Read, 0, 0, businessList},
        {"business", "add", "NAME", "Creates a business.", D::Write, 1, 1, businessAdd},
        {"business", "use", "BUSINESS", "Makes a business the active one.", D::Write, 1, 1, businessUse},
        {"business", "set", "BUSINESS KEY=VALUE...", "Sets stored fields of a business.", D::Write, 2, kAny,
         businessSet},
        {"business", "scheme", "BUSINESS [SCHEME]",
         "Prints the invoice number scheme, or sets it from text such as INV-{{nextBusinessInvoiceNumber2}}-%y.",
         D::Read, 1, 2, businessScheme, 2},
        {"business", "renumber", "BUSINESS [START]",
         "Renumbers the business's invoices from START (default 1001) in creation order.", D::Write, 1, 2,
         businessRenumber},
        {"client", "list", "", "Lists the clients of the active business.", D::Read, 0, 0, clientList},
        {"client", "add", "NAME [KEY=VALUE...]", "Creates a client of the active business.", D::Write, 1, kAny,
         clientAdd},
        {"client", "set", "CLIENT KEY=VALUE...", "Sets stored fields of a client.", D::Write, 2, kAny, clientSet},
        {"client", "balance", "CLIENT", "Prints a client's balance (payments minus charges).", D::Read, 1, 1,
         clientBalance},
        {"client", "delete", "CLIENT", "Deletes a client (asks first; --yes confirms).", D::Write, 1, 1, clientDelete},
        {"invoice", "list", "[CLIENT]", "Lists the invoices of a client, or of the active business.", D::Read, 0, 1,
         invoiceList},
        {"invoice", "new", "CLIENT", "Creates an invoice for a client from its defaults.", D::Write, 1, 1, invoiceNew},
        {"invoice", "item", "INVOICE [KEY=VALUE...]", "Adds a line item to an invoice.", D::Write, 1, kAny,
         invoiceItem},
        {"invoice", "set", "INVOICE KEY=VALUE...", "Sets stored fields of an invoice.", D::Write, 2, kAny, invoiceSet},
        {"invoice", "show", "INVOICE", "Shows an invoice with its rows and figures.", D::Read, 1, 1, invoiceShow},
        {"invoice", "html", "INVOICE [--out FILE]", "Renders an invoice through its theme to HTML.", D::Read, 1, 3,
         invoiceHtml},
        {"invoice", "pdf", "INVOICE [--out FILE]",
         "Renders an invoice to PDF (default: its number as the file name; --yes replaces a file).", D::Read, 1, 3,
         invoicePdf},
        {"invoice", "check", "INVOICE [--format F]",
         "Checks what an e-invoice in the client's format (or F) needs; lists each missing or contradictory datum.",
         D::Read, 1, 3, invoiceCheck},
        {"invoice", "einvoice", "INVOICE [--format facturx|xrechnung|ubl|xrechnung-ubl] [--out FILE] [--xml]",
         "Writes the invoice as an electronic invoice in the client's format or the one named: Factur-X as a PDF/A-3 "
         "carrying its XML (--xml: the XML alone), the others as EN 16931 XML.",
         D::Read, 1, 6, invoiceEInvoice},
        {"invoice", "publish", "INVOICE [KEY=VALUE...]",
         "Publishes an invoice: books the charge (keys sentDateForPublish, dueDateForPublish, "
         "dueOnReceiptForPublish).",
         D::Write, 1, kAny, invoicePublish},
        {"invoice", "pay", "INVOICE [KEY=VALUE...]",
         "Records a payment, by default of the amount due (keys paymentAmount, paymentDate, paymentNote).", D::Write,
         1, kAny, invoicePay},
        {"invoice", "duplicate", "INVOICE", "Duplicates an invoice with a new number.", D::Write, 1, 1,
         invoiceDuplicate},
        {"invoice", "delete", "INVOICE [--decrement]",
         "Deletes an invoice (asks first; --yes confirms); --decrement lowers both counters.", D::Write, 1, 2,
         invoiceDelete},
        {"recurring", "list", "", "Lists the active business's recurring invoice schedules with their next day.",
         D::Read, 0, 0, recurringList},
        {"recurring", "add", "INVOICE --every 1m|2w|1y [--start DAY] [--until DAY | --count K] [--publish] [--mail]",
         "Makes an invoice the template of a schedule: a copy every N weeks, months or years from DAY (default "
         "today, YYYY-MM-DD), until a day or for K copies; --publish publishes each copy, --mail hands it to the mail "
         "program (the application does that). A start that leaves more than 12 copies due needs --yes.",
         D::Write, 1, 11, recurringAdd},
        {"recurring", "pause", "SCHEDULE", "Pauses a schedule (its UUID, or its invoice's number).", D::Write, 1, 1,
         recurringPause},
        {"recurring", "resume", "SCHEDULE",
         "Resumes a paused schedule from today on; days that fell in the pause are not billed.", D::Write, 1, 1,
         recurringResume},
        {"recurring", "delete", "SCHEDULE", "Deletes a schedule; the invoices it made stay.", D::Write, 1, 1,
         recurringDelete},
        {"recurring", "run", "",
         "Makes every due recurring invoice, each missed day once (for a timer); prints what it made.", D::Write, 0,
         0, recurringRun},
        {"invoice", "remind", "INVOICE [--level K] [--pdf FILE]",
         "Sends a payment reminder for an overdue invoice (the next level, or K of 1 to 3): books its fee as a charge "
         "and sets a new due date from the business's reminder terms; --pdf prints it (--yes replaces a file).",
         D::Write, 1, 5, invoiceRemind},
        {"overdue", "list", "", "Lists the active business's overdue invoices by age (0-30, 31-60, 61-90, >90 days).",
         D::Read, 0, 0, overdueList},
        {"transaction", "list", "CLIENT", "Lists a client's charges and payments.", D::Read, 1, 1, transactionList},
        {"expense", "list", "", "Lists the active business's expenses.", D::Read, 0, 0, expenseList},
        {"expense", "add", "CATEGORY [KEY=VALUE...]", "Records an expense in a category of the active business.",
         D::Write, 1, kAny, expenseAdd},
        {"category", "list", "", "Lists the active business's expense categories.", D::Read, 0, 0, categoryList},
        {"category", "add", "NAME", "Creates an expense category for the active business.", D::Write, 1, 1,
         categoryAdd},
        {"todo", "list", "CLIENT", "Lists a client's to-dos.", D::Read, 1, 1, todoList},
        {"todo", "add", "CLIENT NAME [KEY=VALUE...]", "Creates a to-do for a client.", D::Write, 2, kAny, todoAdd},
        {"todo", "invoice", "TODO...", "Makes one invoice of to-dos of one client.", D::Write, 1, kAny, todoInvoice},
        {"settings", "get", "KEY", "Prints a user setting.", D::None, 1, 1, settingsGet},
        {"settings", "set", "KEY VALUE", "Sets a user setting.", D::None, 2, 2, settingsSet},
        {"theme", "list", "", "Lists the invoice themes and report templates.", D::Read, 0, 0, themeList},
        {"theme", "install", "PATH", "Installs an invoice theme or report template folder (asks; --yes confirms).",
         D::Write, 1, 1, themeInstall},
        {"report", "list", "", "Lists the active business's reports.", D::Read, 0, 0, reportList},
        {"report", "run", "NAME [--from DATE] [--to DATE] [--html FILE | --pdf FILE]",
         "Renders a report of the active business to HTML (standard output unless --html names a file) or to PDF "
         "(--pdf; --yes replaces an existing file).", D::Read, 1,
         7, reportRun},
        {"report", "add", "TEMPLATE",
         "Adds a report of a report template to the active business (one per template name).", D::Write, 1, 1,
         reportAdd},
        {"report", "new", "", "Adds a report without a template to the active business; it shows by its UUID.",
         D::Write, 0, 0, reportNew},
        {"report", "delete", "NAME",
         "Deletes a report for every business and moves its template aside (asks first; --yes confirms); the "
         "default reports are kept.",
         D::Write, 1, 1, reportDelete},
        {"template", "render", "FILE [--vars FILE.json]", "Renders a template to standard output.", D::None, 1, 3,
         templateRender},
        {"export", "csv", "DIR",
         "Writes every record kind as a CSV file into DIR (asks before overwriting; --yes confirms).", D::Read, 1, 1,
         exportCsvCommand},
        {"sample", "business", "",
         "Creates the sample business \u201CHarborview Web Design\u201D and makes it active (asks first; --yes confirms).",
         D::Write, 0, 0, sampleBusinessCommand},
        {"sample", "clients", "", "Adds eleven random clients to the active business.", D::Write, 0, 0,
         sampleClientsCommand},
        {"sample", "todos", "[CLIENT]", "Adds twenty-six random to-dos for a client (for no client without one).",
         D::Write, 0, 1, sampleToDosCommand},
        {"generate", "",
         "--businesses N [--clients N] [--todos N] [--invoices N] [--items N] [--categories N] [--expenses N] "
         "[--tax1 LABEL:RATE] [--tax2 LABEL:RATE]",
         "Replaces the data set with numbered records: clients per business, to-dos and published, paid invoices "
         "per client, items per invoice, categories and expenses per business (a folder holding data needs --yes).",
         D::Write, 0, kAny, generateCommand},
        {"import", "tabulet", "[--store FILE] [--prefs FILE]",
         "Imports the books of Tabulet: its store (default $XDG_DATA_HOME/Tabulet/Tabulet.sqlite) and preference "
         "file (default in $XDG_CONFIG_HOME/Tabulet/); asks first, --yes confirms.",
         D::Write, 0, 4, importTabuletCommand},
    };
}

// Example: group "invoice", name "show", synopsis "INVOICE" gives "invoice show INVOICE"; an empty
// name or synopsis adds nothing.
std::string commandWords(const Command& command) {
    std::string line = command.group;
    if (!command.name.empty()) line += " " + command.name;
    if (!command.synopsis.empty()) line += " " + command.synopsis;
    return line;
}

std::string usageLine(const Command& command) {
    return std::string(kToolName) + " [--data-dir DIR] [--yes] [--json] " + commandWords(command);
}

}  // namespace

// A null settings pointer makes runCommand create its own QtSettings for each run.
CommandLineTool::CommandLineTool(Streams streams, Settings* settings)
    : streams_(streams), settingsOverride_(settings) {}

CommandLineTool::~CommandLineTool() = default;

// An empty group prints the options and every command; a group prints only its own commands. The
// exit status text is printed either way.
int CommandLineTool::printHelp(const std::string& group) {
    std::ostream& out = streams_.out;
    if (group.empty()) {
        out << "Usage: " << kToolName << " [--data-dir DIR] [--yes] [--json] COMMAND ...\n\n"
            << "Options:\n"
            << "  --data-dir DIR  the data folder (default: $VANTALO_HOME, else ~/.local/share/Vantalo)\n"
            << "  --yes           confirm the questions a command asks\n"
            << "  --json          print one JSON document\n"
            << "  --version       print the version and stop\n\nCommands:\n";
    }
    for (const auto& command : commandTable()) {
        if (!group.empty() && command.group != group) continue;
        out << "  " << commandWords(command) << "\n      " << command.help << "\n";
    }
    out << "\nExit status: 0 ok, 1 refused or failed, 2 usage.\n";
    return ok;
}

// Checks every argument for UTF-8 except the one right after --data-dir. Options before the
// command word are parsed first. The first word that is not an option is the group, and the next
// word may be the command's name.
int CommandLineTool::run(const std::vector<std::string>& arguments) {
    // Text enters the store only as well-formed UTF-8; a folder name may be any bytes.
    for (size_t k = 0; k < arguments.size(); ++k) {
        if (k > 0 && arguments[k - 1] == "--data-dir") continue;
        if (!isValidUTF8(arguments[k])) {
            streams_.err << kToolName << ": argument " << k + 1 << " is not valid UTF-8 text\n";
            return usage;
        }
    }
    Invocation invocation;
    size_t i = 0;
    for (; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--json") {
            invocation.json = true;
        } else if (a == "--yes") {
            invocation.yes = true;
        } else if (a == "--data-dir") {
            if (++i >= arguments.size()) {
                streams_.err << kToolName << ": --data-dir needs a folder\n";
                return usage;
            }
            invocation.dataDir = arguments[i];
            // An empty name would quietly mean the default folder.
            std::error_code ec;
            // A path that does not exist yet is accepted; an existing file that is not a folder is
            // refused.
            if (invocation.dataDir.empty() || (std::filesystem::exists(invocation.dataDir, ec) &&
                                               !std::filesystem::is_directory(invocation.dataDir, ec))) {
                streams_.err << kToolName << ": --data-dir needs a folder, got '"
                             << printableForTerminal(invocation.dataDir) << "'\n";
                return usage;
            }
        } else if (a == "--help" || a == "-h") {
            return printHelp("");
        } else if (!a.empty() && a[0] == '-') {
            streams_.err << kToolName << ": unknown option " << printableForTerminal(a) << "\n";
            return usage;
        } else {
            break;
        }
    }
    // With no command word, the help is printed and the usage status returned.
    if (i >= arguments.size()) {
        printHelp("");
        return usage;
    }
    const std::string& group = arguments[i];
    std::string name = i + 1 < arguments.size() ? arguments[i + 1] : std::string();
    if (name == "--help" || name == "-h") return printHelp(group);

    const auto table = commandTable();
    // Entries with an empty name match on the group alone, and their arguments start right after
    // it. For named entries the second word must match, and arguments start after both words.
    for (const auto& command : table) {
        if (command.group != group) continue;
        size_t first = i + 1;
        if (!command.name.empty()) {
            if (command.name != name) continue;
            first = i + 2;
        }
        // --json and --yes are accepted after the command as well. --help anywhere there prints
        // this command's usage instead of running it.
        for (size_t k = first; k < arguments.size(); ++k) {
            if (arguments[k] == "--help" || arguments[k] == "-h") {
                streams_.out << "Usage: " << usageLine(command) << "\n" << command.help << "\n";
                return ok;
            }
            if (arguments[k] == "--json")
                invocation.json = true;
            else if (arguments[k] == "--yes")
                invocation.yes = true;
            else
                invocation.arguments.push_back(arguments[k]);
        }
        if (invocation.arguments.size() < command.minimumArguments ||
            invocation.arguments.size() > command.maximumArguments) {
            streams_.err << "Usage: " << usageLine(command) << "\n";
            return usage;
        }
        return runCommand(command, invocation);
    }
    streams_.err << kToolName << ": unknown command '" << printableForTerminal(group + (name.empty() ? "" : " " + name))
                 << "'\n";
    // A known group with an unknown name shows that group's commands; an unknown group shows them
    // all.
    printHelp(std::any_of(table.begin(), table.end(), [&](const Command& c) { return c.group == group; }) ? group : "");
    return usage;
}

namespace {

// Freeing a large data set record by record is a tenth of a reading command's
// time; when the process ends next, the system takes the memory back at once.
// The writer lock is let go here all the same, and a build that checks for
// leaks frees everything as usual.
struct LeftAtExit {
    // The destructor runs before owned's own destructor, because leftAtExit is declared after
    // owned in runCommand.
    std::unique_ptr<AppController>& app;
    bool processExits;
    ~LeftAtExit() {
#if !defined(__SANITIZE_ADDRESS__)
        if (!processExits || !app) return;
        // After the lock is released, release() gives up ownership, so owned's destructor then
        // finds it null and frees nothing.
        app->lifecycle().releaseWriterLock();
        (void)app.release();
#endif
    }
};

}  // namespace

// Settings and the terminal interface are made for every command; an AppController is made only
// for commands that need data.
int CommandLineTool::runCommand(const Command& command, Invocation& invocation) {
    std::unique_ptr<Settings> ownSettings;
    Settings* settings = settingsOverride_;
    if (!settings) {
        ownSettings = std::make_unique<QtSettings>();
        settings = ownSettings.get();
    }
    TerminalUserInterface ui(streams_.in, streams_.err, invocation.yes, streams_.inputIsTerminal);
    CommandContext context{invocation, streams_.out, streams_.err, *settings, nullptr, ui, {}};
    // Queued output runs only on ok, so a failed command prints no records, only its error.
    auto finish = [&context](int result) {
        if (result == ok)
            for (auto& show : context.output) show();
        return result;
    };
    // Data::None: no store is launched or saved, and the handler works on settings or files alone.
    if (command.data == Command::Data::None) return finish(command.run(context));

    EnvironmentPaths paths(invocation.dataDir);
    SystemClock clock;
    SystemRandom random;
    QuietLogger log;
    PosixFileOps files;
    // The address book and the other services are declared before owned, so they outlive the
    // controller that refers to them.
    auto addressBook = VCardAddressBook::fromSettings(*settings, &log);
    auto owned = std::make_unique<AppController>(
        AppServices{*settings, ui, paths, clock, random, log, files, addressBook.get(), nullptr});
    AppController& app = *owned;
    const LeftAtExit leftAtExit{owned, processExitsAfterRun_};
    context.app = &app;
    Command::Data data = command.data;
    // Enough arguments turn a reading command into a write, which changes both the launch mode and
    // whether a save follows.
    if (invocation.arguments.size() >= command.writesFromArguments) data = Command::Data::Write;
    auto mode = data == Command::Data::Write ? AppController::LaunchMode::Normal : AppController::LaunchMode::ReadOnly;
    // A series of short runs: a backup before the first write, when the newest is old enough.
    app.lifecycle().backupPolicy = BackupPolicy::BeforeFirstWriteWhenDue;
    LaunchResult launched = app.launch(mode);
    if (!launched.ok()) {
        streams_.err << kToolName << ": " << printableForTerminal(launched.message, TerminalText::Message) << "\n";
        // A damaged store that has a good backup gets the exact restore command to run.
        if (launched.storeDamaged && launched.newestGoodBackup)
            streams_.err << kToolName << ": to go back to it, run: " << kToolName << " backup restore \""
                         << printableForTerminal(*launched.newestGoodBackup)
                         << "\" (the damaged store is kept beside it under a new name)\n";
        return failed;
    }

    UndoManager& undo = app.undoManager();
    // One undo group around the handler, so all its changes form a single step.
    undo.beginUndoGrouping();
    int result = command.run(context);
    undo.endUndoGrouping();
    // Checked after the handler whatever it returned: a question left unconfirmed fails the
    // command, and nothing is saved.
    if (ui.refusedQuestion) {
        streams_.err << kToolName << ": refused without confirmation: " << printableForTerminal(ui.lastMessage)
                     << " (use --yes to confirm)\n";
        return failed;
    }
    // A failed command or a read ends here without saving, and an ok read still prints its output.
    if (result != ok || data != Command::Data::Write) return finish(result);
    // Cleared so that any informative text found afterwards came from the save.
    ui.lastInformative.clear();
    if (!app.save()) {
        const DataLifecycle& lifecycle = app.lifecycle();
        if (lifecycle.backupFailedItsCheck) {
            streams_.err << kToolName << ": the store was not changed: the backup made before writing "
                         << printableForTerminal(lifecycle.backupProblem.value_or("failed its check"))
                         << ", so the store itself may be damaged; `" << kToolName
                         << " backup list` shows the backups that pass a full check\n";
            return failed;
        }
        // The save's alert may have been confirmed by --yes or gone unasked without a
        // terminal: what SQLite said is printed here in any case.
        std::string why = ui.lastInformative;
        // Without an alert text, every recorded save error is listed as "code: message", joined by
        // "; ".
        if (why.empty())
            for (const auto& error : lifecycle.lastSaveErrors)
                why += (why.empty() ? "" : "; ") + std::to_string(error.code) + ": " + error.message;
        streams_.err << kToolName << ": the store could not be saved; nothing was changed";
        if (!why.empty()) streams_.err << ": " << printableForTerminal(why);
        streams_.err << "\n";
        return failed;
    }
    // The change is in the store; only the safety copy before it is missing.
    if (const auto& problem = app.lifecycle().backupProblem)
        streams_.err << kToolName << ": warning: the change was saved, but the backup made before it "
                     << printableForTerminal(*problem) << "; no usable backup of this moment was kept\n";
    // The data is saved by now: a settings file that cannot be written loses only
    // what the settings remember (the active business, a preference), so the command
    // succeeded and says what is missing; failing it would invite a retry that does
    // the change twice.
    if (!settings->synchronize())
        streams_.err << kToolName << ": warning: the change was saved, but " << printableForTerminal(settingsNotWritten(*settings))
                     << "; the settings it made (such as the active business) are not kept\n";
    // Output runs only now, after the store and settings are written, so it shows what was saved.
    return finish(ok);
}

}  // namespace vantalo
