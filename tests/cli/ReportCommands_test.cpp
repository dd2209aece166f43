/*
 * Tests the report commands of the tool: listing the default reports and running one to standard
 * output, an HTML file or a PDF. It also covers refusing bad options and deletions, and deleting a
 * report and adding it back. A second test installs a theme whose template opens more blocks than
 * a run allows. It checks that the run fails while still writing what was rendered, that report
 * names stay unique, and that a report without a template runs by its uuid.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ToolTest.h"

namespace vantalo {
namespace {

TEST_F(CommandLineToolTest, ReportsAreListedRunAddedAndDeleted) {
    Result list = run("--json report list");
    ASSERT_EQ(list.exitCode, 0) << list.err;
    // A fresh data folder lists 11 reports; the count falls to 10 after the delete below and
    // returns to 11 after the add.
    EXPECT_EQ(list.json().size(), 11u);
    Result plain = run("report list");
    EXPECT_NE(plain.out.find("Monthly Income"), std::string::npos) << plain.out;

    ASSERT_EQ(run("client add Acme").exitCode, 0);
    ASSERT_EQ(run("invoice new Acme").exitCode, 0);

    Result html = run("report run 'Monthly Income' --from 2024-01-01 --to 2024-03-31");
    ASSERT_EQ(html.exitCode, 0) << html.err;
    EXPECT_NE(html.out.find("<h1>Monthly Income</h1>"), std::string::npos);
    // With the en_US locale and the range 2024-01-01 to 2024-03-31, the heading shows the dates as
    // 1/1/24 and 3/31/24 joined by an HTML dash entity.
    EXPECT_NE(html.out.find("1/1/24 &ndash; 3/31/24"), std::string::npos) << "the range of this run";
    Result toFile = run("report run 'Expense Details' --html " + dir.file("details.html"));
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
    // Written to a file, the report prints nothing to standard output.
    EXPECT_EQ(toFile.out, "");
    std::stringstream written;
    written << std::ifstream(dir.file("details.html")).rdbuf();
    EXPECT_NE(written.str().find("<h1>Expense Details</h1>"), std::string::npos);
    // A range given on the command line serves that run only; no report row gains a start date.
    EXPECT_EQ(storeText("select count(*) from reports where startDate is not null"), "0")
        << "running a report with a range saves nothing";
    Result pdf = run("report run 'Monthly Income' --from 2024-01-01 --pdf " + dir.file("income.pdf"));
    ASSERT_EQ(pdf.exitCode, 0) << pdf.err;
    std::stringstream printed;
    printed << std::ifstream(dir.file("income.pdf"), std::ios::binary).rdbuf();
    // A PDF file begins with the bytes %PDF-, so the file is read in binary mode and only its
    // first five bytes are compared.
    EXPECT_EQ(printed.str().substr(0, 5), "%PDF-");
    // The PDF path exists after the run above, so the same run without --yes stops and points at
    // that option.
    EXPECT_NE(run("report run 'Monthly Income' --pdf " + dir.file("income.pdf")).err.find("use --yes"), std::string::npos)
        << "an existing file is replaced only when asked";

    // Each refusal exits with status 1 and its message is looked for in standard error. A default
    // report cannot be deleted at all, and another one needs confirmation.
    const struct {
        const char* arguments;
        int exitCode;
        const char* message;
    } refusals[] = {
        {"report run Nothing", 1, "no report named 'Nothing'"},
        {"report run 'Monthly Income' --from 2024-13-01", 1, "is no date"},
        {"report run 'Monthly Income' --html a.html --pdf b.pdf", 1, "cannot be given together"},
        {"report run 'Monthly Income' --csv x.csv", 1, "unknown option"},
        {"report add 'No Such Template'", 1, "no report template named"},
        {"report delete 'Monthly Income'", 1, "default report Monthly Income can not be removed"},
        {"report delete 'Expense Details'", 1, "refused without confirmation: Delete Report Expense Details?"},
    };
    for (const auto& r : refusals) {
        Result result = run(r.arguments);
        EXPECT_EQ(result.exitCode, r.exitCode) << r.arguments << "\n" << result.err;
        EXPECT_NE(result.err.find(r.message), std::string::npos) << r.arguments << "\n" << result.err;
    }

    Result deleted = run("--yes report delete 'Expense Details'");
    ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
    // Deletion keeps the row and sets its deletedOn, and later launches do not make the default
    // report again.
    EXPECT_EQ(storeText("select count(*) from reports where reportName = 'Expense Details' and deletedOn is not null"),
              "1");
    EXPECT_EQ(run("--json report list").json().size(), 10u) << "deleted, and not made again at the next launch";
    // A deleted report can be added again from its template by name.
    Result added = run("report add 'Expense Details'");
    ASSERT_EQ(added.exitCode, 0) << added.err;
    EXPECT_EQ(run("--json report list").json().size(), 11u);
}

// Regression: a report whose template ran over the template budget printed what it
// had with exit status 0 and no word, and `report add` of a name the business
// already had made `report run NAME` ambiguous.
TEST_F(CommandLineToolTest, AReportRunOverItsBudgetFailsWithTheTemplateErrorAndNamesStayUnique) {
    // The theme folder holds an Info.plist naming the data set and template identifier, and a
    // template.html.
    const std::string folder = dir.file("Deep.VOReportTemplate");
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/Info.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>RequiredDataSet</key>
	<string>expenses</string>
	<key>ShortDescription</key>
	<string>Nested too deep.</string>
	<key>TemplateIdentifier</key>
	<string>org.example.report.deep</string>
	<key>Version</key>
	<real>1</real>
</dict>
</plist>
)";
    std::string deep = "<h1>Deep</h1>";
    // The 1100 if blocks are never closed, so all of them are open one inside another when the run
    // ends.
    for (int i = 0; i < 1100; ++i) deep += "{% if business %}";  // more blocks open at once than a run allows
    std::ofstream(folder + "/template.html") << deep;
    Result installed = run("--yes theme install '" + folder + "'");
    ASSERT_EQ(installed.exitCode, 0) << installed.err;
    // Installing the theme may or may not add a report for the template, so one is added only when
    // the run cannot find it by name.
    if (run("report run Deep").err.find("no report named") != std::string::npos) {
        ASSERT_EQ(run("report add Deep").exitCode, 0);
    }

    Result ran = run("report run Deep");
    EXPECT_EQ(ran.exitCode, 1);
    // The failing run exits with status 1, puts the partial output on standard output and puts the
    // template error on standard error.
    EXPECT_NE(ran.out.find("<h1>Deep</h1>"), std::string::npos) << "what was rendered is still written";
    EXPECT_NE(ran.err.find("Template error: "), std::string::npos) << ran.err;

    // A second report named Deep is refused, so running by that name never reports an ambiguity.
    Result again = run("report add Deep");
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("already has a report named 'Deep'"), std::string::npos) << again.err;
    EXPECT_EQ(run("report run Deep").err.find("reports are named"), std::string::npos);

    // A report without a template is made by `report new` and shows by its UUID.
    Result made = run("--json report new");
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // The new report's uuid is taken from the first element of the JSON array the command prints.
    const std::string uuid = made.json()[0]["uuid"];
    Result blank = run("report run " + uuid);
    EXPECT_EQ(blank.exitCode, 0) << blank.err;
    EXPECT_NE(blank.out.find("No Template Selected"), std::string::npos) << blank.out;
}

}  // namespace
}  // namespace vantalo
