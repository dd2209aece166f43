/*
 * Prints invoices through the real browser engine in each of the three built-in themes and checks
 * the result from outside. It checks figures and page size against locale and settings, margins,
 * page flow of long tables, that hostile text or a theme reaches no network or outside file, and
 * the PDF cache with its pending follow-up action. The text is read back with test::pdfText, split
 * into pages at form feeds by pagesOf, and compared by substring, often case-insensitively through
 * lower().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <QTimer>

#include "core/controllers/InvoiceSamples.h"
#include "controllers/PageSetup.h"
#include "support/LoopbackServer.h"
#include "support/PdfTools.h"
#include "support/TempDir.h"
#include "support/WebEngineApp.h"

namespace vantalo {
namespace {

namespace fs = std::filesystem;
using test::SampleRow;

// Every test loops over these theme names, so a new built-in theme must be added here to be
// covered.
const char* kThemes[] = {"Redur Odiz", "Harwood", "Slate"};

// Each char goes through unsigned char because std::tolower on a negative char is undefined.
// Lowercasing lets themes that print headings in capitals still match.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The text of each page, from pdftotext's form feeds.
std::vector<std::string> pagesOf(const Bytes& pdf) {
    // A piece is kept only when a form feed ends it, so text after the last form feed is dropped.
    // Because pdftotext ends each page with one, "A\fB\f" gives {"A", "B"}.
    std::vector<std::string> pages;
    std::string text = test::pdfText(pdf);
    size_t start = 0;
    for (size_t ff = text.find('\f'); ff != std::string::npos; ff = text.find('\f', start)) {
        pages.push_back(text.substr(start, ff - start));
        start = ff + 1;
    }
    return pages;
}

// Invoices printed through the real browser engine, as the application prints them.
class InvoicePdfTest : public test::InvoiceSamples {
protected:
    InvoicePdfTest() { invoices().htmlPrinter = &test::sharedPrinter(); }

    // The theme is set inside command() like any model change. A failed print is reported but
    // returns empty Bytes, so the test carries on to the next theme.
    Bytes pdfOf(DXInvoice& invoice, const char* theme) {
        command([&] { invoice.setCurrentTemplate(std::string(theme)); });
        PrintResult r = invoices().pdfOfInvoice(invoice);
        EXPECT_TRUE(r.pdf) << r.error;
        return r.pdf.value_or(Bytes{});
    }
};

// The expected figures trace as follows: 95 * 3.5 = 332.50, plus 1,200.00 gives a subtotal of
// 1,532.50. VAT at 25% is 383.125, which rounds to 383.13, and the total is 1,532.50 + 383.13 =
// 1,915.63.
TEST_F(InvoicePdfTest, FiguresPaperAndMarginsAsTheUserSetThem) {
    auto invoice = sample({{"Brand workshop", costtype::time, "95", "3.5", 3}, {"Logo", costtype::fixed, "1200", "0", 5}},
                          [](DXInvoice& i) {
                              i.setTax1Label(std::string("VAT"));
                              i.setTax1Rate(*Decimal::parse("25"));
                          });
    // Margins are in points. The text box checks below allow half a point either side.
    settings.setValueForKey(printsettingkey::leftMargin, Value(90.0));
    settings.setValueForKey(printsettingkey::topMargin, Value(60.0));
    // Figures stay in US English; only the user's paper locale changes.
    struct Case {
        const char* locale;  // the paper locale (LC_PAPER)
        const char* paper;   // the setting; "" follows the locale
        const char* size;
        // The page width in points, used to find the right edge that the text must stay within.
        double width;
    } cases[] = {{"en_US.UTF-8", "", "(letter)", 612},
                 {"de_DE.UTF-8", "", "(A4)", 595.28},
                 {"en_US.UTF-8", "A4", "(A4)", 595.28}};
    for (const char* theme : kThemes)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(theme) + " " + c.locale + " " + c.paper);
            // Only the paper locale changes, so the figures keep US separators in every case.
            locale.paper = FormatterLocale::of(localeNameFromPosix(c.locale));
            // An empty setting lets the locale choose the paper, so de_DE gives A4. "A4" overrides
            // en_US, which would otherwise give Letter.
            settings.setValueForKey(printsettingkey::paperSize, Value(c.paper));
            Bytes pdf = pdfOf(*invoice, theme);
            EXPECT_NE(test::pdfPageSize(pdf).find(c.size), std::string::npos) << test::pdfPageSize(pdf);
            std::string text = test::pdfText(pdf);
            for (const char* figure : {"332.50", "1,200.00", "1,532.50", "383.13", "1,915.63"})
                EXPECT_NE(text.find(figure), std::string::npos) << figure;
            EXPECT_NE(lower(text).find("vat (25%)"), std::string::npos);
            test::TextBox box = test::pdfTextBoxOfFirstPage(pdf);
            EXPECT_GE(box.xMin, 90 - 0.5);
            EXPECT_GE(box.yMin, 60 - 0.5);
            // The right edge expects a 54-point right margin: for Letter, 612 - 54 = 558.
            EXPECT_LE(box.xMax, c.width - 54 + 0.5);
        }
}

TEST_F(InvoicePdfTest, ALongInvoiceFlowsOverPagesWithItsHeaderOnEachAndItsTotalsTogether) {
    std::vector<SampleRow> rows;
    // Each row is 40 * 0.25 = 10.00, so the 120 rows sum to 1,200.00. The last field runs from 1
    // to 28 as i % 28 cycles.
    for (int i = 1; i <= 120; ++i) {
        char description[64];
        std::snprintf(description, sizeof description, "Task %03d of the long engagement", i);
        rows.push_back({description, costtype::time, "40", "0.25", 1 + i % 28});
    }
    auto invoice = sample(rows, [](DXInvoice& i) { i.setMessage(std::string("All tasks of November.")); });
    for (const char* theme : kThemes) {
        SCOPED_TRACE(theme);
        Bytes pdf = pdfOf(*invoice, theme);
        std::vector<std::string> pages = pagesOf(pdf);
        ASSERT_GE(pages.size(), 2u);
        // The page count from the form feeds must match the PDF's own page count, which catches a
        // dropped or extra page.
        EXPECT_EQ(int(pages.size()), test::pdfPageCount(pdf));
        int seen = 0;
        for (const auto& page : pages) {
            // The table's header row repeats on every page that holds rows.
            if (page.find("Task ") != std::string::npos) {
                EXPECT_NE(lower(page).find("description"), std::string::npos);
                EXPECT_NE(lower(page).find("hours"), std::string::npos);
            }
            // A row is never split: its description and its amount share a line.
            std::istringstream lines(page);
            // The message contains "tasks" in lowercase, which does not match "Task ", so only row
            // lines are counted.
            for (std::string line; std::getline(lines, line);)
                if (line.find("Task ") != std::string::npos) {
                    ++seen;
                    EXPECT_NE(line.find("$10.00"), std::string::npos) << line;
                }
        }
        // Exactly 120 matches: a row split across lines or repeated on two pages would change the
        // count.
        EXPECT_EQ(seen, 120);
        // The totals block stays on one page.
        const std::string& last = pages.back();
        EXPECT_NE(lower(last).find("subtotal"), std::string::npos);
        EXPECT_NE(lower(last).find("amount due"), std::string::npos);
        // The last page must hold the subtotal, the amount due and the 1,200.00 sum together.
        EXPECT_NE(last.find("$1,200.00"), std::string::npos);
    }
}

TEST_F(InvoicePdfTest, HostileTextIsShownAndReachesNothing) {
    test::LoopbackServer server;
    // The hostile string holds a script, an image on the loopback server, a stylesheet link and an
    // iframe that point at local files. It goes into the client name, a row and the message.
    const std::string hostile = "<script>document.write('RAN')</script><img src=\"" + server.url("/x") +
                                "\"><link rel=stylesheet href=\"file:///etc/passwd\">"
                                "<iframe src=\"file:///etc/hostname\"></iframe>";
    command([&] { client->setCompanyName("Client " + hostile); });
    auto invoice = sample({{"Row " + hostile, costtype::fixed, "10"}},
                          [&](DXInvoice& i) { i.setMessage("Message " + hostile); });
    for (const char* theme : kThemes) {
        SCOPED_TRACE(theme);
        command([&] { invoice->setCurrentTemplate(std::string(theme)); });
        PrintResult r = invoices().pdfOfInvoice(*invoice);
        ASSERT_TRUE(r.pdf) << r.error;
        std::string text = test::pdfText(*r.pdf);
        // Each piece must appear as literal text, the file URL included, which shows the markup
        // was printed rather than parsed.
        for (const char* shown : {"Client <script>", "Row <script>", "Message <script>", "file:///etc/passwd"})
            EXPECT_NE(text.find(shown), std::string::npos) << shown;
        // gtest streams the message only on failure, so front() is called only when the list is
        // non-empty.
        EXPECT_TRUE(r.refusedURLs.empty()) << r.refusedURLs.front();  // escaped: nothing even asked for
    }
    // Counted after all three themes, so any single request in any theme fails the test.
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(InvoicePdfTest, AThemeReachesNeitherTheNetworkNorFilesOutsideItsFolder) {
    test::LoopbackServer server;
    // A theme folder is written under the fixture's folder. Its template asks for a font and an
    // image from the loopback server, a stylesheet inside its own folder, /etc/passwd, and a file
    // two levels above the folder through "..".
    const fs::path theme = dir.path() / "InvoiceTemplates" / "Remote.VOInvoiceTemplate";
    fs::create_directories(theme);
    std::ofstream(theme / "local.css") << "h1 { color: rgb(10, 20, 30); }";
    std::ofstream(theme / "template.html")
        << "<!DOCTYPE html><html><head><style>@font-face { font-family: Far; src: url(" << server.url("/f.woff")
        << "); } body { font-family: Far, serif; }</style>"
        << "<link rel=stylesheet href=\"file://{{ pathToBundle }}/local.css\">"
        << "<link rel=stylesheet href=\"file:///etc/passwd\"></head><body><h1>Remote theme</h1>"
        << "<img src=\"" << server.url("/logo.png") << "\"><img src=\"file://{{ pathToBundle }}/../../Vantalo.sqlite\">"
        << "<p>{{ invoice.totalCostUsingFormatter }}</p></body></html>";
    // Templates are reloaded after the files are written, so the new theme can be selected by the
    // name "Remote".
    invoices().loadInvoiceTemplates();
    auto invoice = sample({{"Work", costtype::fixed, "10"}});
    command([&] { invoice->setCurrentTemplate(std::string("Remote")); });
    PrintResult r = invoices().pdfOfInvoice(*invoice);
    ASSERT_TRUE(r.pdf) << r.error;
    EXPECT_NE(test::pdfText(*r.pdf).find("Remote theme"), std::string::npos);
    EXPECT_EQ(server.connections(), 0);
    std::string refused;
    for (const auto& u : r.refusedURLs) refused += u + "\n";
    // The file URLs outside the folder are refused, and the one inside, local.css, is allowed.
    // Network requests are checked only through the server's connection count.
    EXPECT_NE(refused.find("file:///etc/passwd"), std::string::npos) << refused;
    EXPECT_NE(refused.find("Vantalo.sqlite"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("local.css"), std::string::npos) << refused;
}

TEST_F(InvoicePdfTest, AStalePdfIsPrintedIntoTheCacheOnceAndThePendingActionRuns) {
    auto invoice = sample({{"Work", costtype::fixed, "10"}});
    std::vector<std::string> actions;
    // The follow-up callback records each action by name and checks that it received this invoice.
    invoices().performPublishAction = [&](PublishFollowUp a, const std::shared_ptr<DXInvoice>& i) {
        EXPECT_EQ(i, invoice);
        actions.emplace_back(publishFollowUpName(a));
    };
    publish(InvoiceViewController::PublishFollowUp::Save);
    ASSERT_TRUE(invoice->pdfRepresentationIsOld());
    // true means a PDF was printed. It then becomes current, the Save action runs once, and the
    // file lands at cachesFolder/uuid.pdf.
    EXPECT_TRUE(invoices().generatePDFfileForInvoice());
    EXPECT_FALSE(invoice->pdfRepresentationIsOld());
    ASSERT_TRUE(invoice->pdfRepresentation());
    EXPECT_EQ(actions, std::vector<std::string>{"Save"});
    EXPECT_TRUE(fs::exists(invoice->pathToPDFCache()));
    EXPECT_EQ(invoice->pathToPDFCache(), paths.cachesFolder() + "/" + invoice->uuid() + ".pdf");
    EXPECT_NE(test::pdfText(*invoice->pdfRepresentation()).find("$10.00"), std::string::npos);

    // Up to date: selecting it again does not reprint it.
    invoices().setSelectedInvoices({invoice});
    // Once the PDF is current, nothing is printed and no follow-up action runs again.
    EXPECT_FALSE(invoices().generatePDFfileForInvoice());
    EXPECT_EQ(actions.size(), 1u);

    // Saving writes the PDF where the user chose.
    ASSERT_TRUE(invoices().saveToDisk(dir.file("saved.pdf")));
    EXPECT_TRUE(fs::exists(dir.file("saved.pdf")));
}

TEST_F(InvoicePdfTest, APdfPrintedWhileTheClientOrAPaymentChangesStaysOutOfDate) {
    // Printing runs the event loop; what the person does meanwhile is not in that PDF.
    struct Case {
        const char* what;
        // Each change goes through the model, either as a command on the client or as a payment,
        // the way a person's edit would.
        std::function<void(DXInvoice&)> change;
    } cases[] = {
        {"client's address", [&](DXInvoice&) { command([&] { client->setAddressStreet(std::string("1 New Street")); }); }},
        {"payment", [&](DXInvoice&) { pay(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto invoice = sample({{"Work", costtype::fixed, "10"}});
        publish();
        ASSERT_TRUE(invoice->pdfRepresentationIsOld());
        // A zero-delay timer queues the change to run while printing spins the event loop, so the
        // change lands mid-print.
        QTimer::singleShot(0, [&] { c.change(*invoice); });
        // The first print still returns a PDF, but the invoice stays out of date. A second print,
        // with no change queued, makes it current.
        EXPECT_TRUE(invoices().generatePDFfileForInvoice()) << "the new PDF is shown";
        EXPECT_TRUE(invoice->pdfRepresentationIsOld()) << "and made again";
        EXPECT_TRUE(invoices().generatePDFfileForInvoice());
        EXPECT_FALSE(invoice->pdfRepresentationIsOld());
    }
}

}  // namespace
}  // namespace vantalo
