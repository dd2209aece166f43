/*
 * Tests the report view controller inside a launched application built by ReportWorld. Each test
 * either writes template bundles into the user's report folder or uses the built-in ones, calls
 * loadReportTemplates so every business gets a report for each template, and finds reports by name
 * per business. From there the tests cover saving and reading back through a second read-only
 * AppController, undoable edits, and the delete command run as one undo group. They also cover
 * derived names and PDF file names, and which data sets a template's HTML receives. A template
 * bundle must exist on disk before loadReportTemplates runs, or no report is made for it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ReportWorld.h"
#include "controllers/ReportViewController.h"
#include "model/DXReport.h"
#include "store/LocalStore.h"
#include "support/StoreFile.h"
#include "fakes/MemoryLogger.h"
#include "SystemRandom.h"

namespace vantalo {
namespace {

namespace fs = std::filesystem;
using test::utc;

// A report template of the user's own, in the user's report folder.
void writeUserTemplate(const fs::path& folder, const std::string& name, const std::string& dataSet,
                       const std::string& html) {
    // The bundle is a folder named after the report plus the extension, e.g. "Mine" becomes
    // "Mine.VOReportTemplate"; the delete tests look for this exact folder name in the user and
    // backup folders.
    fs::path bundle = folder / (name + ".VOReportTemplate");
    fs::create_directories(bundle);
    // RequiredDataSet carries the caller's dataSet text unchanged, which is what the data set
    // tests vary; the description is fixed because no test reads it for user templates.
    std::ofstream(bundle / "Info.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>RequiredDataSet</key><string>)" << dataSet << R"(</string>
<key>ShortDescription</key><string>Made by hand</string>
</dict></plist>
)";
    // The tests later check for template.html to tell whether the whole bundle was moved, restored
    // or left alone.
    std::ofstream(bundle / "template.html") << html;
}

// Fixture helpers that read reports through the controller for one business at a time.
class ReportViewControllerTest : public test::ReportWorld {
protected:
    ReportViewController& reports() { return app.reportViewController(); }
    fs::path userFolder() { return reportTemplatesFolder(paths); }
    fs::path backup() { return backupFolder(paths); }
    std::vector<std::string> namesOf(const DXCompany& company) {
        std::vector<std::string> names;
        for (const auto& r : reports().reportsOfBusinessWithUUID(company.uuid()).value_or(
                 std::vector<std::shared_ptr<DXReport>>{}))
            names.push_back(r->reportName().value_or("<none>"));
        std::sort(names.begin(), names.end());
        return names;
    }
    // Returns the first report with that name, or nullptr, which the tests use to mean no such
    // report exists for that business.
    std::shared_ptr<DXReport> reportNamed(const DXCompany& company, const std::string& name) {
        for (const auto& r : reports().reportsOfBusinessWithUUID(company.uuid()).value_or(
                 std::vector<std::shared_ptr<DXReport>>{}))
            if (r->reportName() == name) return r;
        return nullptr;
    }
    // Runs the delete command on one report, as the shell does: one undo group.
    std::vector<std::shared_ptr<DXReport>> deleteReport(const std::shared_ptr<DXReport>& report) {
        // The selection must be set before the command runs, since the command reads
        // selectedReports.
        reports().selectedReports = {report};
        // Wrapping the command in one group makes a single undo reverse everything it did: both
        // businesses' deletions and the template move.
        app.undoManager().beginUndoGrouping();
        auto deleted = reports().deletedCurrentlySelectedReportInSourceList();
        app.undoManager().endUndoGrouping();
        // An empty result means the command was refused or cancelled.
        return deleted;
    }
};

// Kept in std::sort order because namesOf sorts; "Expense Details" comes before "Expenses Per
// Category" because a space sorts before "s". A new built-in template must be inserted at its
// sorted place.
const std::vector<std::string> kBuiltIn = {"Expense Details",         "Expenses Per Category", "Invoices by Client",
                                           "Monthly Income",          "Overdue by Age", "Paid Invoices by Location",
                                           "Recurring Income",
                                           "Taxes Invoiced",          "To Dos by Client",      "Transactions by Client",
                                           "Unpaid Invoices"};

TEST_F(ReportViewControllerTest, EveryBusinessGetsOneReportPerTemplateSavedAndReadBack) {
    EXPECT_EQ(namesOf(*business), kBuiltIn);
    auto second = app.companyController().createNewBusiness();
    EXPECT_EQ(namesOf(*second), kBuiltIn) << "a new business gets its reports at once";
    reports().loadReportTemplates();
    EXPECT_EQ(namesOf(*business), kBuiltIn) << "rebuilding the list adds none twice";
    // A client's UUID yields an empty optional, not an empty list.
    EXPECT_FALSE(reports().reportsOfBusinessWithUUID(defaultClient()->uuid())) << "a client has no reports";

    auto income = reportNamed(*business, "Monthly Income");
    income->setStartDate(utc(2024, 1, 1));
    income->setShouldUseDateRange(false);
    ASSERT_TRUE(app.save());
    // Reads the store file directly with SQL, so the check does not depend on the controller's
    // in-memory copy.
    EXPECT_EQ(test::firstCell(storePath(paths), "SELECT reportName FROM reports WHERE uuid = '" + income->uuid() + "'")
                  .text.value_or("<null>"),
              "Monthly Income")
        << "the name column repeats the template";

    // A second controller with its own logger and UI reads the same paths, so everything it finds
    // came from the saved store.
    MemoryLogger log2;
    test::ScriptedUserInterface ui2;
    AppController reader{AppServices{settings, ui2, paths, clock, random, log2, files}};
    ASSERT_TRUE(reader.launch(AppController::LaunchMode::ReadOnly).ok());
    auto again = reader.reportViewController().reportsOfBusinessWithUUID(business->uuid());
    ASSERT_TRUE(again);
    // An equal count shows that loading templates at launch did not add a second report beside
    // each saved one.
    EXPECT_EQ(again->size(), kBuiltIn.size()) << "the saved reports came back; none was made twice";
    auto it = std::find_if(again->begin(), again->end(), [&](const auto& r) { return r->uuid() == income->uuid(); });
    ASSERT_NE(it, again->end());
    EXPECT_EQ((*it)->startDate(), utc(2024, 1, 1));
    // The end date was never set and must still be empty after the round trip.
    EXPECT_FALSE((*it)->endDate());
    EXPECT_FALSE((*it)->shouldUseDateRange());
    EXPECT_TRUE((*it)->shouldDeriveName());
    EXPECT_EQ((*it)->reportTemplateShortDescription(),
              "Payments received in each month, as a bar chart and a table with the total.");
}

TEST_F(ReportViewControllerTest, EditsAreUndoableAndMarkTheReportChanged) {
    auto report = reportNamed(*business, "Monthly Income");
    // Saving first makes hasChangedSinceSave start false, so the next check proves the edit itself
    // set it.
    ASSERT_TRUE(app.save());
    EXPECT_FALSE(report->hasChangedSinceSave());
    report->setEndDate(utc(2024, 2, 1));
    EXPECT_TRUE(report->hasChangedSinceSave());
    app.undoManager().undo();
    EXPECT_FALSE(report->endDate());
    EXPECT_EQ(app.undoManager().redoActionName(), "Edit");
}

TEST_F(ReportViewControllerTest, DefaultReportsAreRefusedWithoutAQuestion) {
    // Only these four are refused; "Expense Details" is also built in but can be deleted, as a
    // later test shows.
    for (const char* name : {"Monthly Income", "Expenses Per Category", "Taxes Invoiced", "Unpaid Invoices"}) {
        SCOPED_TRACE(name);
        // Cleared each time round so index 0 is always this report's alert.
        ui.alerts.clear();
        auto report = reportNamed(*business, name);
        EXPECT_TRUE(deleteReport(report).empty());
        ASSERT_EQ(ui.alerts.size(), 1u);
        EXPECT_EQ(ui.alerts[0].messageText, std::string("Unable to Delete Report ") + name);
        EXPECT_EQ(ui.alerts[0].informativeText, std::string("Default report ") + name + " can not be removed.");
        // A single "Ok" button means the refusal asks nothing.
        EXPECT_EQ(ui.alerts[0].buttons, std::vector<std::string>{"Ok"});
        EXPECT_FALSE(report->deletedOn());
    }
}

TEST_F(ReportViewControllerTest, DeletingAUserReportDeletesItForEveryBusinessMovesItsTemplateAsideAndUndoBringsBoth) {
    // The template is written before the second business exists, and loadReportTemplates then
    // gives "Mine" to both businesses.
    writeUserTemplate(userFolder(), "Mine", "invoices", "<p>mine</p>");
    auto second = app.companyController().createNewBusiness();
    reports().loadReportTemplates();
    auto mine = reportNamed(*business, "Mine"), theirs = reportNamed(*second, "Mine");
    ASSERT_TRUE(mine && theirs);
    // Something of the same name in the backup folder goes to the trash first.
    fs::create_directories(backup() / "Mine.VOReportTemplate");
    std::vector<std::string> trashed;
    // Records the path it is given and deletes it instead of using the real trash; returning true
    // reports success.
    reports().moveToTrash = [&](const std::string& path) {
        trashed.push_back(path);
        fs::remove_all(path);
        return true;
    };

    // Scripts button index 1 for the first question, which is Cancel.
    ui.answer(1);  // Cancel
    EXPECT_TRUE(deleteReport(mine).empty());
    EXPECT_FALSE(mine->deletedOn());
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, "Delete Report Mine?");
    EXPECT_EQ(ui.alerts[0].informativeText, "Are you sure you want to delete the report Mine?");
    EXPECT_TRUE(ui.alerts[0].showsSuppressionButton);

    auto deleted = deleteReport(mine);
    // One confirmation deletes the report of every business that uses the template, here two.
    EXPECT_EQ(deleted.size(), 2u);
    EXPECT_TRUE(mine->deletedOn() && theirs->deletedOn());
    // The second business's report must not trash the folder the first one just moved into the
    // backup folder.
    EXPECT_EQ(trashed, std::vector<std::string>{(backup() / "Mine.VOReportTemplate").string()})
        << "only the stale copy: the second business's report must not trash the template just moved";
    EXPECT_FALSE(fs::exists(userFolder() / "Mine.VOReportTemplate"));
    EXPECT_TRUE(fs::exists(backup() / "Mine.VOReportTemplate" / "template.html"));
    reports().loadReportTemplates();
    // A template in the backup folder no longer counts as a user template.
    EXPECT_FALSE(reportNamed(*business, "Mine")) << "a template moved aside makes no new report";

    // One undo restores both reports and moves the bundle back. The stale copy that went to the
    // trash is not recreated, so the backup folder is empty again.
    app.undoManager().undo();
    EXPECT_FALSE(mine->deletedOn());
    EXPECT_FALSE(theirs->deletedOn());
    EXPECT_TRUE(fs::exists(userFolder() / "Mine.VOReportTemplate" / "template.html"));
    EXPECT_FALSE(fs::exists(backup() / "Mine.VOReportTemplate"));

    app.undoManager().redo();
    EXPECT_TRUE(mine->deletedOn() && theirs->deletedOn());
    EXPECT_TRUE(fs::exists(backup() / "Mine.VOReportTemplate" / "template.html"));
}

TEST_F(ReportViewControllerTest, DeletingABuiltInReportHidesItsTemplateAndNeverTouchesTheApplicationsFiles) {
    auto report = reportNamed(*business, "Expense Details");
    fs::path builtIn = builtInTemplateFolder(paths, bundletext::reportExtension);
    // Guards the precondition: the built-in bundle is shipped in the application's template
    // folder.
    ASSERT_TRUE(fs::exists(builtIn / "Expense Details.VOReportTemplate"));
    ASSERT_EQ(deleteReport(report).size(), 1u);
    EXPECT_TRUE(fs::exists(builtIn / "Expense Details.VOReportTemplate" / "template.html"));
    // Nothing is copied to the backup folder for a built-in template; it is hidden instead.
    EXPECT_FALSE(fs::exists(backup() / "Expense Details.VOReportTemplate"));
    reports().loadReportTemplates();
    EXPECT_FALSE(reportNamed(*business, "Expense Details")) << "not made again at the next launch";
    auto second = app.companyController().createNewBusiness();
    EXPECT_FALSE(reportNamed(*second, "Expense Details"));

    // Undo runs newest first, so the business created last must be undone before the deletion.
    app.undoManager().undo();  // the new business
    app.undoManager().undo();  // the deletion
    EXPECT_FALSE(report->deletedOn());
    reports().loadReportTemplates();
    // After the deletion is undone and templates reload, the restored report is the only one with
    // that name.
    EXPECT_EQ(namesOf(*business), kBuiltIn) << "undone: shown again, and no second copy";
}

TEST_F(ReportViewControllerTest, NewReportsAndTheirNames) {
    auto report = reports().createNewReport();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->reportOfBusinessUUID(), business->uuid());
    EXPECT_TRUE(report->shouldUseDateRange());
    EXPECT_TRUE(report->shouldDeriveName());
    // A new report belongs to the active business, uses a date range, derives its name, and has no
    // template yet.
    EXPECT_EQ(app.undoManager().undoActionName(), "Create Report");
    EXPECT_EQ(reports().htmlRepresentation(*report), "<h1>No Template Selected</h1>");

    // Each case sets template, start and end, then checks the derived name and PDF name. With no
    // template the name is "No Template" and the file uses the UUID. An empty name gives an empty
    // derived name. An end date alone adds no dates, a start date alone adds "- Present", and "/"
    // and ":" become "_" in the file name.
    struct Case {
        std::optional<std::string> templateName;
        std::optional<Date> start, end;
        std::string derived, file;
    } cases[] = {
        {std::nullopt, {}, {}, "No Template", report->uuid() + ".pdf"},
        {"", {}, {}, "", report->uuid() + ".pdf"},
        {"Monthly Income", {}, utc(2024, 3, 31), "Monthly Income", "Monthly Income.pdf"},
        {"Monthly Income", utc(2024, 1, 1), {}, "Monthly Income 1/1/24 - Present", "Monthly Income.pdf"},
        {"Q1/Q2: Sales", utc(2024, 1, 1), utc(2024, 6, 30), "Q1/Q2: Sales 1/1/24 - 6/30/24", "Q1_Q2_ Sales.pdf"},
    };
    for (const Case& c : cases) {
        report->setReportTemplate(c.templateName);
        report->setStartDate(c.start);
        report->setEndDate(c.end);
        EXPECT_EQ(report->derivedName(), c.derived);
        EXPECT_EQ(report->recommendedFilenameForPDF(), c.file);
    }
    // The cached PDF lives in the caches folder under the report's UUID, whatever its name.
    EXPECT_EQ(report->pathToPDFCache(), paths.cachesFolder() + "/" + report->uuid() + ".pdf");
}

TEST_F(ReportViewControllerTest, AMissingTemplateIsAlertedAndForgotten) {
    auto report = reports().createNewReport();
    report->setReportTemplate(std::string("Gone Away"));
    // A template name that matches no bundle falls back to the no-template HTML, raises one
    // critical alert, and clears the name from the report.
    EXPECT_EQ(reports().htmlRepresentation(*report), "<h1>No Template Selected</h1>");
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, "Could not find an Report Template named 'Gone Away'.");
    EXPECT_EQ(ui.alerts[0].informativeText, "The template for this invoice could not be found.");
    EXPECT_EQ(ui.alerts[0].style, Alert::Style::Critical);
    EXPECT_FALSE(report->reportTemplate());
}

// Each keyword found anywhere in RequiredDataSet gathers its set; what is not
// gathered (or gathers nothing) stays unset.
TEST_F(ReportViewControllerTest, DataSetKeywordsAreSubstringsAndByLocationReplacesThePaidInvoices) {
    // Three clients: one with no address, one in Austin, TX, US and one in Berlin, DE, so the
    // by-location set has different places to group.
    auto nowhere = client("Nowhere");
    auto austin = client("Austin", "US", "TX", "Austin");
    auto berlin = client("Berlin", "DE", nullptr, "Berlin");
    // Sent and paid dates cross over: "late" is sent after "early" but paid before it. Plain paid
    // invoices come out as first, late, early, which matches payment dates of 1/1, 1/5 and 1/9.
    paidInvoice(utc(2024, 1, 3), utc(2024, 1, 5), "late", austin);
    paidInvoice(utc(2024, 1, 2), utc(2024, 1, 9), "early", berlin);
    paidInvoice(utc(2024, 1, 1), utc(2024, 1, 1), "first", nowhere);
    // One probe per set, separated by "|", so each output shows which sets the data set text
    // caused to be gathered.
    const std::string html =
        "{% for i in paidInvoices %}{{ i.invoice.invoiceNumber }} {% /for %}|"
        "{% if invoices %}invoices{% /if %}|{% if invoicesByClient %}byClient{% /if %}|"
        "{% if expenses %}expenses{% /if %}|{% if toDos %}toDos{% /if %}|{% if monthlyIncome %}income{% /if %}";
    struct Case {
        const char* dataSet;
        const char* output;
    } cases[] = {
        {"paidInvoices", "first late early |||||income"},
        {"paidInvoicesByLocation", "first early late |||||income"},
        {"invoicesByClient", "|invoices|byClient|||"},
        {"Invoices", "|||||"},  // the test is case-sensitive
        {"expensesPerCategory toDosByName", "|||||"},  // no expenses, no to-dos: nothing
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataSet);
        // Each case needs its own template name, because earlier bundles stay in the folder and
        // reload with every call.
        std::string name = "Probe" + std::to_string(n++);
        std::string body = html;
        // The monthly income set only where the case names paid invoices: a probe of the substring rule too.
        if (std::string(c.dataSet).find("paidInvoices") == 0) {
            writeUserTemplate(userFolder(), name, std::string(c.dataSet) + " monthlyIncome", body);
        } else {
            writeUserTemplate(userFolder(), name, c.dataSet, body);
        }
        reports().loadReportTemplates();
        auto report = reportNamed(*business, name);
        ASSERT_TRUE(report);
        EXPECT_EQ(reports().htmlRepresentation(*report), c.output);
    }
}

// A set the template never names is not gathered, so every way a tag can name
// one must still get it: as a condition, a path, a loop, an argument, next to
// a longer name that starts alike.
TEST_F(ReportViewControllerTest, EveryTagThatNamesADataSetGetsIt) {
    auto acme = client("Acme");
    // Two transactions on different dates for one client: the first is a Charge of 10 and the
    // second a Payment of 7, so index 0 and index 1 of the lists can be told apart.
    transaction("Charge", utc(2024, 1, 2), "10", nullptr, acme);
    transaction("Payment", utc(2024, 1, 3), "7", nullptr, acme);
    struct Case {
        const char* html;
        const char* output;
    } cases[] = {
        {"{% if transactions %}set{% /if %}", "set"},
        {"{{transactions.1.transaction.transactionType}}", "Payment"},
        {"{% for t in transactions %}{{ t.transaction.transactionValue }} {% /for %}", "10 7 "},
        {"{% section s %}{% set all transactions %}{{ all.0.transaction.transactionValue }}{% /section %}", "10"},
        {"{% if transactionsByClient %}{% if transactions %}both{% /if %}{% /if %}", "both"},
        {"No transactions {{ transactionsByClient.0.transaction.transactionValue | currency_format }}", "No transactions $10.00"},
        {"{% if transactionsByClient.0 %}by client{% /if %}{% if transactions %}, plain{% /if %}", "by client, plain"},
    };
    // currency_format follows this locale, so 10 renders as "$10.00".
    reports().localeIdentifier = "en_US";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        std::string name = "Names" + std::to_string(n++);
        // A new name per case, since earlier bundles stay in the folder.
        writeUserTemplate(userFolder(), name, "transactionsByClient", c.html);
        reports().loadReportTemplates();
        auto report = reportNamed(*business, name);
        ASSERT_TRUE(report);
        EXPECT_EQ(reports().htmlRepresentation(*report), c.output);
    }
}

}  // namespace
}  // namespace vantalo
