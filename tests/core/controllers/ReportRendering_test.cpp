// The built-in report templates rendered over one fixed set of books; each
// report's expected page is tests/fixtures/reports/<report name>/expected.html.
// VANTALO_UPDATE_GOLDEN=1 writes the pages anew (read the diff before committing).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ReportWorld.h"
#include "TestPaths.h"
#include "controllers/RecurringInvoices.h"
#include "controllers/ReportViewController.h"
#include "model/DXReport.h"

namespace vantalo {
namespace {

namespace fs = std::filesystem;
using test::utc;

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class ReportRendering : public test::ReportWorld {
protected:
    ReportRendering() {
        reports().randomNumberForRendering = [] { return 4242L; };
        reports().localeIdentifier = "en_US";
        reports().timeZoneIdentifier = "UTC";
    }
    ReportViewController& reports() { return app.reportViewController(); }
    std::shared_ptr<DXReport> reportNamed(const std::string& name) {
        auto list = reports().reportsOfBusinessWithUUID(business->uuid());
        for (const auto& r : list.value_or(std::vector<std::shared_ptr<DXReport>>{}))
            if (r->reportName() == name) return r;
        ADD_FAILURE() << "no report " << name;
        return nullptr;
    }
    std::string render(const std::string& name) { return reports().htmlRepresentation(*reportNamed(name)); }
    std::shared_ptr<DXRecurringSchedule> recurring(const std::shared_ptr<DXInvoice>& invoice, RecurrenceUnit unit,
                                                   const char* start, int interval = 1,
                                                   std::optional<int64_t> count = std::nullopt) {
        RecurringInvoices::ScheduleRequest request;
        request.rule.unit = unit;
        request.rule.interval = interval;
        request.rule.start = *CivilDay::parse(start);
        request.rule.count = count;
        std::string error;
        auto schedule = app.recurringInvoices().makeInvoiceRecurring(invoice, request, error);
        EXPECT_TRUE(schedule) << error;
        return schedule;
    }

    // The books every golden page shows: three clients (one whose name needs
    // escaping), invoices over four months in both tax slots, payments and a
    // charge, expenses in two of the four categories, to-dos with tracked time.
    void fillBooks() {
        business->setCompanyName(std::string("Studio Nord"));
        business->setDefaultTax1Label(std::string("VAT"));
        business->setDefaultTax2Label(std::string("City Tax"));
        auto acme = client("Acme Corp", "US", "TX", "Austin");
        auto baker = client("B\xC3\xA4" "ckerei Schmidt", "DE", nullptr, "Berlin");
        auto ohara = client("O'Hara & <Sons>", "US", "MA", "Boston");

        auto i1 = invoice(utc(2024, 1, 10), "1000", "Paid", "1001", acme, "10");
        payment(utc(2024, 1, 25), "1100", i1);
        i1->setDueDate(utc(2024, 2, 9));
        auto i2 = invoice(utc(2024, 2, 5), "450.50", "Published", "1002", baker, "7");
        i2->setDueDate(utc(2024, 3, 6));
        i2->setTax2Label(std::string("City Tax"));
        i2->setTax2Rate(dec("1"));
        payment(utc(2024, 3, 1), "200", i2);
        auto i3 = invoice(utc(2024, 3, 20), "2000", "Paid", "1003", ohara);
        payment(utc(2024, 4, 2), "2000", i3);
        auto i4 = invoice(utc(2024, 4, 28), "320", "Published", "1004", acme, "10");
        i4->setDueDate(utc(2024, 7, 28));
        invoice(std::nullopt, "75", "Open", "1005", acme);
        transaction("Charge", utc(2024, 4, 28), "352", i4);
        // Recurring: Acme monthly (12 in the year ahead), the bakery quarterly for
        // four quarters (two still ahead), O'Hara paused (none).
        recurring(i4, RecurrenceUnit::Month, "2024-05-28");
        recurring(i2, RecurrenceUnit::Month, "2024-02-05", 3, 4);
        recurring(i3, RecurrenceUnit::Week, "2024-06-01")->setIsPaused(true);

        expense(utc(2024, 1, 15), "120.40", "Travel")->setNote(std::string("Train to Hamburg"));
        expense(utc(2024, 2, 2), "35", "Office Supplies")->setNote(std::string("Paper & toner"));
        expense(utc(2024, 3, 9), "60", "Travel");

        toDo(utc(2024, 1, 8), "Design review", acme, 5400);
        toDo(utc(2024, 1, 9), "Logo sketches", acme, 7200)->setInvoiceUUID(i1->uuid());
        toDo(utc(2024, 2, 1), "Menu layout", baker, 2700);
    }
};

TEST_F(ReportRendering, EveryBuiltInReportMatchesItsPage) {
    fillBooks();
    const bool update = std::getenv("VANTALO_UPDATE_GOLDEN") != nullptr;
    const fs::path fixtures = fs::path(VANTALO_FIXTURES_DIR) / "reports";
    for (const auto& bundle : reports().reportTemplates()) {
        const std::string name = *bundle.templateName();
        SCOPED_TRACE(name);
        std::string html = render(name);
        fs::path expected = fixtures / name / "expected.html";
        if (update) {
            fs::create_directories(expected.parent_path());
            std::ofstream(expected, std::ios::binary) << html;
            continue;
        }
        ASSERT_TRUE(fs::exists(expected)) << expected;
        EXPECT_EQ(html, readFile(expected)) << "rendered differs from " << expected;
    }
    EXPECT_EQ(log.lines, std::vector<std::string>{}) << "no template errors";
}

TEST_F(ReportRendering, EveryBuiltInReportRendersWithoutRecords) {
    for (const auto& bundle : reports().reportTemplates()) {
        SCOPED_TRACE(*bundle.templateName());
        std::string html = render(*bundle.templateName());
        EXPECT_NE(html.find("</html>"), std::string::npos);
    }
    EXPECT_EQ(log.lines, std::vector<std::string>{}) << "a missing data set is no template error";
}

// The N of every "<lead>N%" in the page, in order.
std::vector<std::string> percents(const std::string& html, const std::string& lead) {
    std::vector<std::string> found;
    for (size_t at = html.find(lead); at != std::string::npos; at = html.find(lead, at + 1)) {
        size_t from = at + lead.size(), to = html.find('%', from);
        found.push_back(html.substr(from, to - from));
    }
    return found;
}

TEST_F(ReportRendering, BarsFollowTheValues) {
    payment(utc(2024, 1, 5), "100");
    payment(utc(2024, 2, 5), "200");
    payment(utc(2024, 4, 5), "50");
    EXPECT_EQ(percents(render("Monthly Income"), R"(class="bar" style="height: )"),
              (std::vector<std::string>{"50", "100", "0", "25"}))
        << "twice the income, twice the bar; a month without payments has none";

    expense(utc(2024, 1, 1), "30", "Travel");
    expense(utc(2024, 1, 2), "60", "Marketing");
    EXPECT_EQ(percents(render("Expenses Per Category"), R"(<div class="hbar"><div style="width: )"),
              (std::vector<std::string>{"100", "0", "0", "50"}))
        << "Marketing, Office Supplies, Publications, Travel";

    auto i = invoice(utc(2024, 1, 10), "100", "Published", "1", nullptr, "10");
    i->setTax2Label(std::string("City"));
    i->setTax2Rate(dec("10"));
    invoice(utc(2024, 2, 10), "50", "Published", "2", nullptr, "10");
    std::string taxes = render("Taxes Invoiced");
    EXPECT_EQ(percents(taxes, R"(class="seg1" style="height: )"), (std::vector<std::string>{"50", "25"}));
    EXPECT_EQ(percents(taxes, R"(class="seg2" style="height: )"), (std::vector<std::string>{"50", "0"}))
        << "January's 10 + 10 fills the scale; February's 5 is a quarter of it";
}

// The rows of the page whose opening tag starts with `lead`, whole.
std::vector<std::string> rows(const std::string& html, const std::string& lead) {
    std::vector<std::string> found;
    for (size_t at = html.find(lead); at != std::string::npos; at = html.find(lead, at + 1))
        found.push_back(html.substr(at, html.find("</tr>", at) + 5 - at));
    return found;
}

TEST_F(ReportRendering, ClientSubtotalsAndTheTotalSumTheTaxToo) {
    auto acme = client("Acme");
    auto baker = client("Baker");
    invoice(utc(2024, 1, 10), "100", "Published", "1", acme, "10");
    invoice(utc(2024, 2, 10), "200", "Paid", "2", acme, "10");
    auto taxedTwice = invoice(utc(2024, 1, 20), "50", "Published", "3", baker, "7");
    taxedTwice->setTax2Label(std::string("City"));
    taxedTwice->setTax2Rate(dec("1"));
    invoice(utc(2024, 3, 1), "80", "Published", "4", baker);
    const std::string html = render("Invoices by Client");
    EXPECT_EQ(rows(html, R"(<tr class="subtotal">)"),
              (std::vector<std::string>{
                  R"(<tr class="subtotal"><td colspan="3">Subtotal</td><td class="num">$30.00</td><td class="num">$330.00</td></tr>)",
                  R"(<tr class="subtotal"><td colspan="3">Subtotal</td><td class="num">$4.00</td><td class="num">$134.00</td></tr>)"}))
        << "Acme: 10 + 20 tax; Baker: 3.50 + 0.50 in two slots, and an untaxed invoice";
    EXPECT_EQ(rows(html, R"(<tr class="total">)"),
              std::vector<std::string>{
                  R"(<tr class="total"><td colspan="3">Total</td><td class="num">$34.00</td><td class="num">$464.00</td></tr>)"});
}

// A person with neither first nor last name has no name to print: every row of
// theirs once opened a group of its own, each with an empty heading and a
// subtotal of that row alone. Their rows now stay together like anyone's.
TEST_F(ReportRendering, AClientWithoutANameKeepsOneGroup) {
    auto nameless = client("");
    nameless->setIsCompany(false);
    auto named = client("Acme");
    auto i1 = invoice(utc(2024, 1, 10), "100", "Published", "1", nameless);
    auto i2 = invoice(utc(2024, 2, 10), "200", "Published", "2", nameless);
    auto i3 = invoice(utc(2024, 3, 10), "300", "Published", "3", named);
    transaction("Charge", utc(2024, 1, 10), "100", i1);
    transaction("Charge", utc(2024, 2, 10), "200", i2);
    transaction("Charge", utc(2024, 3, 10), "300", i3);
    toDo(utc(2024, 1, 8), "Sketch", nameless);
    toDo(utc(2024, 1, 9), "Draft", nameless);
    toDo(utc(2024, 1, 10), "Review", named);
    for (const char* report : {"Transactions by Client", "Invoices by Client", "To Dos by Client"}) {
        SCOPED_TRACE(report);
        const std::string html = render(report);
        EXPECT_EQ(rows(html, R"(<tr class="group">)").size(), 2u) << "one group per client";
        EXPECT_EQ(rows(html, R"(<tr class="subtotal">)").size(), 2u) << "one subtotal per client";
    }
}

// A cell's text without the <bdi> that isolates what a user typed.
std::string cellText(std::string cell) {
    for (const char* tag : {"<bdi>", "</bdi>"})
        for (size_t at; (at = cell.find(tag)) != std::string::npos;) cell.erase(at, std::string_view(tag).size());
    return cell;
}

// A client's country comes from the address book or is typed as a name
// (addressCountryKey); the code is there only when the address book gave one.
TEST_F(ReportRendering, PaidInvoicesByLocationNameTheClientsCountry) {
    auto named = client("Named");
    named->setAddressCountryKey(std::string("Germany"));
    named->setAddressCity(std::string("Berlin"));
    auto coded = client("Coded", "IE", nullptr, "Dublin");
    auto both = client("Both", "US", "TX", "Austin");
    both->setAddressCountryKey(std::string("United States"));
    auto nowhere = client("Nowhere");
    paidInvoice(utc(2024, 1, 10), utc(2024, 1, 20), "1", named);
    paidInvoice(utc(2024, 1, 11), utc(2024, 1, 21), "2", coded);
    paidInvoice(utc(2024, 1, 12), utc(2024, 1, 22), "3", both);
    paidInvoice(utc(2024, 1, 13), utc(2024, 1, 23), "4", nowhere);
    std::vector<std::string> countries;
    const std::string lead = "    <tr><td>";  // a row of the list, not of the page around it
    for (const auto& row : rows(render("Paid Invoices by Location"), lead))
        countries.push_back(cellText(row.substr(lead.size(), row.find("</td>") - lead.size())));
    EXPECT_EQ(countries, (std::vector<std::string>{"", "Germany", "Ireland", "United States"}))
        << "the name typed where there is one, else the code's name; sorted by that name";
}

// Sorted by code alone, countries typed as names (no code) came first, ordered by
// state, so one country's rows fell among another's.
TEST_F(ReportRendering, PaidInvoicesByLocationKeepEachCountryTogether) {
    auto place = [&](const char* name, const char* typed, const char* code, const char* state) {
        auto c = client(name, code, state, nullptr);
        if (typed) c->setAddressCountryKey(std::string(typed));
        return c;
    };
    paidInvoice(utc(2024, 1, 10), utc(2024, 1, 20), "1", place("Berlin", "Germany", nullptr, "Berlin"));
    paidInvoice(utc(2024, 1, 11), utc(2024, 1, 21), "2", place("Rennes", "France", nullptr, "Bretagne"));
    paidInvoice(utc(2024, 1, 12), utc(2024, 1, 22), "3", place("Dresden", "Germany", nullptr, "Sachsen"));
    paidInvoice(utc(2024, 1, 13), utc(2024, 1, 23), "4", place("Hamburg", nullptr, "DE", "Hamburg"));
    std::vector<std::string> shown;  // country/client
    for (const auto& row : rows(render("Paid Invoices by Location"), "    <tr><td>")) {
        std::vector<std::string> cells;
        for (size_t at = row.find("<td>"); at != std::string::npos; at = row.find("<td>", at + 1))
            cells.push_back(cellText(row.substr(at + 4, row.find("</td>", at) - at - 4)));
        shown.push_back(cells.at(0) + "/" + cells.at(3));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"France/Rennes", "Germany/Berlin", "Germany/Hamburg", "Germany/Dresden"}))
        << "by the country read (typed or the code's name), then state";
}

// A date range that leaves a data set empty says so in a sentence instead of
// showing an empty table with a zero total.
TEST_F(ReportRendering, AnEmptyPeriodIsASentenceNotAnEmptyTable) {
    fillBooks();
    struct Case {
        const char* report;
        Date start, end;
        const char* sentence;
    } cases[] = {
        {"Expense Details", utc(2030, 1, 1), utc(2030, 12, 31), "No expenses in this period."},
        {"Expenses Per Category", utc(2030, 1, 1), utc(2030, 12, 31), "No expenses in this period."},
        {"Invoices by Client", utc(2030, 1, 1), utc(2030, 12, 31), "No invoices in this period."},
        {"Paid Invoices by Location", utc(2030, 1, 1), utc(2030, 12, 31), "No invoices were paid in this period."},
        {"To Dos by Client", utc(2030, 1, 1), utc(2030, 12, 31), "No to dos in this period."},
        {"Transactions by Client", utc(2030, 1, 1), utc(2030, 12, 31), "No charges or payments in this period."},
        {"Unpaid Invoices", utc(2030, 1, 1), utc(2030, 12, 31), "No invoices in this period."},
        // The monthly reports show every month of a range, paid or not; a range
        // that ends before it starts holds no month.
        {"Monthly Income", utc(2024, 6, 1), utc(2024, 1, 1), "No payments in this period."},
        {"Taxes Invoiced", utc(2024, 6, 1), utc(2024, 1, 1), "No invoices in this period."},
        // Nothing unpaid: the note alone, no table of nothing.
        {"Unpaid Invoices", utc(2024, 1, 1), utc(2024, 1, 31), "Every published invoice in this period is paid."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        auto report = reportNamed(c.report);
        report->setStartDate(c.start);
        report->setEndDate(c.end);
        const std::string html = render(c.report);
        EXPECT_NE(html.find("<p class=\"empty\">" + std::string(c.sentence) + "</p>"), std::string::npos);
        EXPECT_EQ(html.find("<thead><tr><th>"), std::string::npos) << "no table";
        EXPECT_EQ(html.find("class=\"total\""), std::string::npos) << "no total";
        EXPECT_EQ(html.find("class=\"chart\""), std::string::npos) << "no chart";
    }
    EXPECT_EQ(log.lines, std::vector<std::string>{});
}

}  // namespace
}  // namespace vantalo
