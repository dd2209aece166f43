/*
 * Command-line handlers for the report view: they list, run, add, create and delete reports of the
 * active business. Reports are looked up through the report view controller, by UUID first and
 * then by exact name. printReports prints them as a table or as JSON. `report run` renders either
 * HTML, to standard output or a file, or a PDF through a browser-engine printer lent to the
 * controller for one call. Add and new defer their printing by pushing a closure onto the
 * context's output list.
 */
#include "ReportCommands.h"

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "CommandContext.h"
#include "FieldAssignments.h"
#include "HtmlPrinterLoader.h"
#include "Json.h"
#include "TerminalUserInterface.h"
#include "app/AppController.h"
#include "controllers/ReportViewController.h"
#include "model/DXCompany.h"
#include "model/DXReport.h"
#include "formats/strings.h"
#include "platform/Logger.h"
#include "templates/TemplateErrorLogger.h"

namespace vantalo {

namespace {

// Template errors go to standard error as "Template error: …" lines.
class StreamLogger : public Logger {
public:
    explicit StreamLogger(std::ostream& err) : err_(err) {}
    // Each logged line is made printable for the terminal before it is written.
    void log(std::string_view line) override { err_ << printableForTerminal(line) << "\n"; }

private:
    std::ostream& err_;
};

// A report of the active business by UUID, else by name.
std::shared_ptr<DXReport> findReport(CommandContext& c, const std::string& text) {
    // UUIDs are tried first across all shown reports, so a UUID match wins over a report whose
    // name equals that text.
    auto shown = c.app->reportViewController().shownReports();
    for (const auto& report : shown)
        if (report->uuid() == text) return report;
    std::vector<std::shared_ptr<DXReport>> named;
    for (const auto& report : shown)
        if (report->reportName() == text) named.push_back(report);
    // Exactly one name match is needed. Two reports sharing a name fail with a count, for example
    // "2 reports are named 'X'; use the UUID".
    if (named.size() == 1) return named.front();
    if (named.empty())
        fail(c, "the active business has no report named '" + text + "'");
    else
        fail(c, std::to_string(named.size()) + " reports are named '" + text + "'; use the UUID");
    return nullptr;
}

void printReports(CommandContext& c, const std::vector<std::shared_ptr<DXReport>>& reports) {
    if (c.invocation.json) {
        nlohmann::json array = nlohmann::json::array();
        for (const auto& r : reports)
            array.push_back(recordToJson(*r, {"reportName", "derivedName", "reportTemplateShortDescription"}));
        c.out << jsonText(array) << "\n";
        return;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& r : reports)
        rows.push_back({r->uuid(), r->derivedName(), r->reportTemplateShortDescription().value_or("")});
    printTable(c.out, rows);
}

int writeReportPDF(CommandContext& c, DXReport& report, const std::string& path) {
    std::string error;
    std::unique_ptr<HtmlPrinter> printer = loadHtmlPrinter(error);
    if (!printer) return fail(c, error);
    ReportViewController& reports = c.app->reportViewController();
    // The printer is lent only for this call. The pointer is cleared before `printer` is destroyed
    // when the function returns.
    reports.htmlPrinter = printer.get();
    const bool saved = reports.saveReportAsPDF(report, path, error);
    reports.htmlPrinter = nullptr;
    if (!saved) return fail(c, "could not make the PDF: " + error);
    c.err << "Wrote " << printableForTerminal(path) << "\n";
    return CommandLineTool::ok;
}

}  // namespace

int reportList(CommandContext& c) {
    printReports(c, c.app->reportViewController().shownReports());
    return CommandLineTool::ok;
}

int reportRun(CommandContext& c) {
    const auto& args = c.invocation.arguments;
    std::string name, htmlFile, pdfFile;
    std::optional<Date> from, to;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option given as the last word has no value. It falls through to the '--' branch and
        // fails as "unknown option or missing value".
        bool hasValue = i + 1 < args.size();
        if ((a == "--from" || a == "--to") && hasValue) {
            auto date = parseLocalDate(args[++i]);
            if (!date) return fail(c, "'" + args[i] + "' is no date (YYYY-MM-DD)");
            (a == "--from" ? from : to) = date;
        } else if (a == "--html" && hasValue) {
            htmlFile = args[++i];
        } else if (a == "--pdf" && hasValue) {
            pdfFile = args[++i];
        } else if (a.rfind("--", 0) == 0) {
            return fail(c, "unknown option or missing value: " + a);
        } else if (name.empty()) {
            name = a;
        } else {
            return fail(c, "unexpected argument '" + a + "'");
        }
    }
    if (name.empty()) return fail(c, "a report name is needed");
    // One run yields one output, either HTML or PDF, never both.
    if (!htmlFile.empty() && !pdfFile.empty()) return fail(c, "--html and --pdf cannot be given together");
    std::error_code ec;
    // Refused before the browser engine starts, not after.
    if (!pdfFile.empty() && std::filesystem::exists(std::filesystem::symlink_status(pdfFile, ec)) && !c.invocation.yes)
        return fail(c, pdfFile + " exists; use --yes to replace it");
    auto report = findReport(c, name);
    if (!report) return CommandLineTool::failed;
    // The range given here is this run's; a reading command never saves it.
    if (from || to) {
        report->setStartDate(from);
        report->setEndDate(to);
    }
    // The PDF path does not use the template error counter. Its failures come from the
    // controller's error string.
    if (!pdfFile.empty()) return writeReportPDF(c, *report, pdfFile);
    // As `template render`: what was rendered is written, each template error
    // (a budget run out included) is told, and the run then fails.
    StreamLogger log(c.err);
    TemplateErrorLogger errors(log);
    std::string html = c.app->reportViewController().htmlRepresentation(*report, &errors);
    // Example: a single template error still lets the produced HTML be written, but the command
    // returns failed.
    const int result = errors.errorCount() > 0 ? CommandLineTool::failed : CommandLineTool::ok;
    if (htmlFile.empty()) {
        c.out << html;
        return result;
    }
    // The file is opened in binary mode and truncated. A failed open or a failed write both show
    // up as a failed flush.
    std::ofstream out(htmlFile, std::ios::binary | std::ios::trunc);
    out << html;
    if (!out.flush()) return fail(c, "cannot write " + htmlFile);
    return result;
}

int reportAdd(CommandContext& c) {
    ReportViewController& reports = c.app->reportViewController();
    const std::string& name = c.invocation.arguments[0];
    const DXTemplateBundle* bundle = reports.reportTemplatesWithName(name);
    if (!bundle) return fail(c, "no report template named '" + name + "'");
    auto business = c.app->companyController().activeBusiness();
    if (!business) return fail(c, "there is no active business");
    // A second report of one name would make `report run NAME` ambiguous.
    for (const auto& report : reports.shownReports())
        if (report->reportName() == name)
            return fail(c, "the active business already has a report named '" + name + "'");
    auto report = reports.createReportFromTemplateBundle(*bundle, *business);
    // Printing is deferred to the context's output list. The closure keeps the report alive
    // through its shared pointer and refers to `c`, which must outlive it.
    c.output.push_back([&c, report] { printReports(c, {report}); });
    return CommandLineTool::ok;
}

int reportNew(CommandContext& c) {
    auto report = c.app->reportViewController().createNewReport();
    // A null report is taken here to mean there is no active business.
    if (!report) return fail(c, "there is no active business");
    c.output.push_back([&c, report] { printReports(c, {report}); });
    return CommandLineTool::ok;
}

int reportDelete(CommandContext& c) {
    auto report = findReport(c, c.invocation.arguments[0]);
    if (!report) return CommandLineTool::failed;
    ReportViewController& reports = c.app->reportViewController();
    // The controller deletes its current selection, so this one report is selected first. An empty
    // result means nothing was deleted.
    reports.selectedReports = {report};
    auto deleted = reports.deletedCurrentlySelectedReportInSourceList();
    if (deleted.empty()) {
        // After an empty result, a default report gets its own message. A refused confirmation
        // returns failed with no further line from here, and any other case gets a generic
        // message.
        if (ReportViewController::isDefaultReport(report->reportName()))
            return fail(c, "default report " + report->reportName().value_or("") + " can not be removed");
        return c.ui.refusedQuestion ? CommandLineTool::failed : fail(c, "the report was not deleted");
    }
    printReports(c, deleted);
    return CommandLineTool::ok;
}

}  // namespace vantalo
