/*
 * Renders sample invoices through each built-in theme. `expectGolden` compares each result with a
 * stored HTML file and requires that rendering log no errors. Further tests check three things:
 * text the user typed comes out escaped, a theme that cannot be found raises one alert and
 * switches the invoice to "Redur Odiz", and template errors are logged while a theme folder
 * without a template renders nothing. The last test builds its own app and shows that nothing is
 * rendered before a data set is loaded.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/controllers/InvoiceSamples.h"
#include "model/DXTransaction.h"
#include "model/DXWordPair.h"
#include "TestPaths.h"
#include "fakes/FreshUUID.h"
#include "fakes/FixedClock.h"
#include "fakes/MemoryLogger.h"
#include "fakes/MemorySettings.h"
#include "SystemRandom.h"

namespace vantalo {
namespace {

namespace fs = std::filesystem;
using test::SampleRow;

// "Redur Odiz" is also the theme an invoice falls back to when its own theme is missing, as the
// fallback tests below expect.
const char* kThemes[] = {"Redur Odiz", "Harwood", "Slate"};

// The file is read in binary so the comparison is byte for byte. A missing file reads as an empty
// string, so the comparison fails instead of crashing.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each case is an invoice rendered through every built-in theme and compared with
// tests/fixtures/invoice_themes/<case>/<theme>.html. VANTALO_UPDATE_GOLDEN=1
// rewrites the files (then read the diff before committing).
class InvoiceThemesTest : public test::InvoiceSamples {
protected:
    void expectGolden(const std::string& name, DXInvoice& invoice) {
        const fs::path folder = fs::path(VANTALO_FIXTURES_DIR) / "invoice_themes" / name;
        for (const char* theme : kThemes) {
            SCOPED_TRACE(std::string(name) + " / " + theme);
            command([&] { invoice.setCurrentTemplate(std::string(theme)); });
            // The log is cleared so only lines from this theme's render are checked.
            log.lines.clear();
            auto html = invoices().htmlRepresentation(invoice);
            ASSERT_TRUE(html);
            // gtest evaluates the streamed message only on failure, so `front()` is read only when
            // the log is not empty.
            EXPECT_TRUE(log.lines.empty()) << log.lines.front();  // no template errors
            const fs::path expected = folder / (std::string(theme) + ".html");
            // With the variable set, the file is rewritten before the comparison, so the
            // comparison passes against what was just rendered.
            if (std::getenv("VANTALO_UPDATE_GOLDEN")) {
                fs::create_directories(folder);
                std::ofstream(expected, std::ios::binary) << *html;
            }
            EXPECT_EQ(*html, readFile(expected)) << "differs from " << expected;
        }
    }
};

// This sample has 95 an hour for 3.5 hours, a fixed row whose description and note hold `<`, `&`
// and a line break, and an undated row not taxed for tax 1, all under 25% VAT. The invoice is
// published before rendering.
TEST_F(InvoiceThemesTest, PublishedInvoiceWithTimeAndFixedRows) {
    auto invoice = sample(
        {{"Brand workshop", costtype::time, "95", "3.5", 3},
         {"Logo & word mark <final>", costtype::fixed, "1200", "0", 5, true, false, "Two rounds of changes\nincluded"},
         {"Printing of the style guide", costtype::fixed, "80", "0", std::nullopt, false}},
        [](DXInvoice& i) {
            i.setTax1Label(std::string("VAT"));
            i.setTax1Rate(*Decimal::parse("25"));
            i.setMessage(std::string("Thanks for a smooth project.\nPayment within 14 days, please <3"));
        });
    publish();
    expectGolden("published_time_and_fixed", *invoice);
}

// This one stays an estimate, so it is never published. The Delivery row uses the row defaults: no
// date, taxable for tax 1.
TEST_F(InvoiceThemesTest, EstimateOfProducts) {
    auto invoice = sample({{"Oak shelf, 80 cm", costtype::product, "149.50", "4"},
                           {"Wall brackets (pair)", costtype::product, "12.25", "8"},
                           {"Delivery", costtype::fixed, "60"}},
                          [](DXInvoice& i) {
                              i.setStatus(std::string("Estimate"));
                              i.setTax1Label(std::string("Sales Tax"));
                              i.setTax1Rate(*Decimal::parse("8.25"));
                          });
    expectGolden("estimate_products", *invoice);
}

TEST_F(InvoiceThemesTest, PaidInvoiceWithCompoundSecondTaxAndDistance) {
    auto invoice = sample({{"Site survey", costtype::fixed, "100", "0", 2, true, true},
                           {"Travel to site", costtype::distance, "0.55", "90.9", 2, true, false},
                           {"Report writing", costtype::time, "60", "2", 4, true, true}},
                          [](DXInvoice& i) {
                              i.setTax1Label(std::string("GST"));
                              i.setTax1Rate(*Decimal::parse("5"));
                              i.setTax2Label(std::string("PST"));
                              i.setTax2Rate(*Decimal::parse("7"));
                              i.setTax2Cumulative(true);
                          });
    publish();
    // A deposit first, then the rest: the invoice is paid.
    ASSERT_TRUE(invoices().addPayment());
    invoices().paymentSheet.paymentAmount = dec("100");
    invoices().paymentSheet.paymentNote = std::string("Deposit");
    ASSERT_TRUE(command([&] { return invoices().addPaymentOKButtonClicked(); }));
    pay();
    ASSERT_EQ(invoice->status(), "Paid");
    expectGolden("paid_compound_tax", *invoice);
}

TEST_F(InvoiceThemesTest, EveryTextAUserTypedIsPrintedEscaped) {
    // The text mixes a script tag, an image tag, a quote and an ampersand, so any unescaped output
    // shows up as a raw tag.
    const std::string hostile = "<script>x()</script><img src=\"http://127.0.0.1:9/x\">'&";
    command([&] {
        client->setCompanyName(hostile);
        business->setCompanyName(hostile);
        business->setDefaultInvoiceFooter(hostile);
        // A caption the user reworded.
        for (const auto& pair : business->wordPairArray())
            if (pair->wordPairName() == "Description") pair->setWordPairValue(hostile);
    });
    auto invoice = sample({{hostile, costtype::time, "50", "1", 1, true, false, hostile}}, [&](DXInvoice& i) {
        i.setInvoiceNumber(hostile);
        i.setMessage(hostile);
        i.setTax1Label(hostile);
        i.setTax1Rate(*Decimal::parse("10"));
    });
    for (const char* theme : kThemes) {
        SCOPED_TRACE(theme);
        command([&] { invoice->setCurrentTemplate(std::string(theme)); });
        auto html = invoices().htmlRepresentation(*invoice);
        ASSERT_TRUE(html);
        // Neither raw tag may survive, and the escaped form of the script tag must appear.
        EXPECT_EQ(html->find("<script"), std::string::npos);
        EXPECT_EQ(html->find("<img src=\"http"), std::string::npos);
        EXPECT_NE(html->find("&lt;script&gt;x()&lt;/script&gt;"), std::string::npos);
    }
}

// The first render raises one critical alert and switches the invoice to the default theme. A
// second render gives the same HTML and adds no alert, because the invoice now names a theme that
// exists.
TEST_F(InvoiceThemesTest, AMissingThemeAlertsOnceAndFallsBackToTheDefault) {
    auto invoice = sample({{"Work", costtype::fixed, "10"}});
    command([&] { invoice->setCurrentTemplate(std::string("Removed Theme")); });
    ui.alerts.clear();
    auto first = invoices().htmlRepresentation(*invoice);
    ASSERT_TRUE(first);
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0].messageText, "Could not find an Invoice Template named 'Removed Theme'.");
    EXPECT_EQ(ui.alerts[0].informativeText,
              "The template for this invoice could not be found. The default template will now be used instead.");
    EXPECT_EQ(ui.alerts[0].style, Alert::Style::Critical);
    EXPECT_EQ(invoice->currentTemplate(), "Redur Odiz");
    EXPECT_EQ(invoices().htmlRepresentation(*invoice), first);
    EXPECT_EQ(ui.alerts.size(), 1u);
}

TEST_F(InvoiceThemesTest, ThemeErrorsAreLoggedAndAnUnreadableThemeGivesNothing) {
    // Custom themes are folders named `<name>.VOInvoiceTemplate` under `InvoiceTemplates`.
    // `loadInvoiceTemplates` runs after they are written so both themes can be found.
    const fs::path folder = dir.path() / "InvoiceTemplates";
    fs::create_directories(folder / "Broken.VOInvoiceTemplate");
    std::ofstream(folder / "Broken.VOInvoiceTemplate" / "template.html") << "<p>{{ invoice.noSuchThing }}</p>{% if x %}";
    fs::create_directories(folder / "Empty.VOInvoiceTemplate");
    invoices().loadInvoiceTemplates();
    auto invoice = sample({{"Work", costtype::fixed, "10"}});

    command([&] { invoice->setCurrentTemplate(std::string("Broken")); });
    log.lines.clear();
    // Rendering goes on past both errors: the unknown variable prints as nothing, and the unclosed
    // `if` leaves nothing after `</p>`. Each problem logs one "Template error: " line.
    EXPECT_EQ(invoices().htmlRepresentation(*invoice), "<p></p>");
    ASSERT_EQ(log.lines.size(), 2u);
    for (const auto& line : log.lines) EXPECT_EQ(line.rfind("Template error: ", 0), 0u) << line;
    EXPECT_TRUE(log.contains("\"invoice.noSuchThing\" is not a valid variable"));
    EXPECT_TRUE(log.contains("1 block was left open (if)"));

    command([&] { invoice->setCurrentTemplate(std::string("Empty")); });
    // A theme folder without `template.html` renders nothing and raises no alert, unlike a theme
    // that is missing altogether.
    EXPECT_FALSE(invoices().htmlRepresentation(*invoice));
    EXPECT_TRUE(ui.alerts.empty());
}

TEST(InvoiceRenderingTest, NothingIsRenderedBeforeTheDataSetIsLoaded) {
    test::TempDir dir;
    MemorySettings settings;
    FixedClock clock;
    SystemRandom random;
    test::ScriptedUserInterface ui;
    MemoryLogger log;
    PosixFileOps files;
    EnvironmentPaths paths{dir.path().string()};
    AppController app{AppServices{settings, ui, paths, clock, random, log, files}};
    // The invoice belongs to no data set, and the app has only had its templates loaded.
    auto invoice = std::make_shared<DXInvoice>(freshUUID(), clock.now());
    app.invoiceController().loadInvoiceTemplates();
    // Even with templates loaded, nothing is rendered. The invoice still ends up naming the
    // default theme.
    EXPECT_FALSE(app.invoiceController().htmlRepresentation(*invoice));
    EXPECT_EQ(invoice->currentTemplate(), "Redur Odiz");
}

}  // namespace
}  // namespace vantalo
