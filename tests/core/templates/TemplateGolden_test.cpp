// Golden cases: tests/fixtures/templates/<case>/ holds template.html, the
// expected.html and, when the case reports errors, errors.txt with their codes.
// The variables of each case are built here, by the case's name.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestPaths.h"
#include "TemplateTestSupport.h"
#include "templates/DXCurrencyTemplateFilter.h"
#include "templates/DXDecimalMathTemplateMarker.h"
#include "templates/TemplateColor.h"
#include "templates/TemplateEngine.h"

namespace vantalo {
namespace {

using test::DictionaryRecord;

// Opens the file in binary mode so line endings reach the comparison unchanged; a file that cannot
// be opened leaves the returned string empty.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Dereferences the parse result directly, so every literal handed to D must be a valid decimal.
Decimal D(const char* text) { return *Decimal::parse(text); }

// What a case renders with: the variables (none for a report-style run) and the
// globals the application would set.
struct CaseData {
    // Left empty for a report-style case, which then passes a null variables pointer, so its
    // template reads only the globals.
    std::optional<ValueDictionary> variables;
    ValueDictionary globals;
    bool reportObjects = false;  // the decimal-math marker and the currency filter
};

// Picks each fixture's data by its directory name. A name with no branch here fails the test but
// still returns empty data, so the run goes on and reports its own mismatches.
CaseData dataFor(const std::string& name) {
    if (name == "invoice_lines") {
        auto line = [](const char* description, const char* quantity, const char* cost, ValueList tags) {
            // Each line item is a record, not a plain dictionary, so the template reaches its
            // fields through key-value access; the logo line has an empty tag list.
            return Value(DictionaryRecord::make(
                {{"description", description}, {"quantity", D(quantity)}, {"cost", D(cost)}, {"tags", std::move(tags)}}));
        };
        ObjectRef client = DictionaryRecord::make({{"companyName", "Acme Ltd"}});
        ObjectRef invoice = DictionaryRecord::make({
            {"invoiceNumber", "INV-0042"},
            {"client", client},
            {"sentDate", Date{1709649000}},
            {"note", "Thanks"},
            {"total", D("1820.50")},
            {"lineItems", ValueList{line("website design", "2", "625", {"Web", "DESIGN"}),
                                    line("HOSTING, one year", "1", "120", {"Ops"}), line("logo", "1", "450.5", {})}},
        });
        // Brace-initialises CaseData in field order: the variables, empty globals, and true to
        // load the decimal-math marker and the currency filter.
        return {ValueDictionary{{"invoice", invoice},
                                {"labels", ValueDictionary{{"Invoice", "Invoice"}, {"Total", "Total"}, {"NoNote", "-"}}},
                                {"accent", ObjectRef(TemplateColor::rgb(0.2, 0.4, 0.6))}},
                {},
                true};
    }
    if (name == "monthly_report") {
        auto month = [](const char* name, const char* income) {
            return Value(ValueDictionary{{"monthAsString", name}, {"monthlyIncome", D(income)}});
        };
        // Passes no variables, so the template finds reportTitle and months only among the globals
        // the engine was given.
        return {std::nullopt,
                {{"reportTitle", "Income"},
                 {"months", ValueList{month("January", "1000.1"), month("February", "0"), month("March", "2500.25")}}},
                true};
    }
    if (name == "utf16_positions") {
        return {ValueDictionary{{"title", "T\xC3\xAEte"}, {"words", ValueList{"abc", "\xC3\xA9t\xC3\xA9", "\xF0\x9F\x98\x80x"}}},
                {},
                false};
    }
    if (name == "block_ended_out_of_order") {
        return {ValueDictionary{{"show", true}, {"numbers", ValueList{1, 2}}}, {}, false};
    }
    // ADD_FAILURE records the failure without ending the test, unlike an ASSERT.
    ADD_FAILURE() << "no data for case " << name;
    return {};
}

class TemplateGoldenTest : public ::testing::TestWithParam<std::string> {};

TEST_P(TemplateGoldenTest, RendersAsExpected) {
    const std::filesystem::path dir = std::filesystem::path(VANTALO_FIXTURES_DIR) / "templates" / GetParam();
    CaseData data = dataFor(GetParam());
    test::RecordingDelegate delegate;
    auto engine = test::makeTestEngine(delegate);
    engine->addEntriesFromDictionary(data.globals);
    if (data.reportObjects) {
        engine->loadMarker(std::make_shared<DXDecimalMathTemplateMarker>(*engine));
        engine->loadFilter(std::make_shared<DXCurrencyTemplateFilter>(*engine));
    }
    // Passes the dictionary's address only when the case has variables, and null otherwise.
    auto output = engine->processTemplateInFileAtPath(dir / "template.html", data.variables ? &*data.variables : nullptr);
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(*output, readFile(dir / "expected.html"));

    std::vector<int> expectedErrors;
    // A case without errors.txt expects no errors. Codes are read as whitespace-separated integers
    // until the first token that is not one, and they must match the delegate's codes in order.
    std::istringstream codes(std::filesystem::exists(dir / "errors.txt") ? readFile(dir / "errors.txt") : "");
    for (int code; codes >> code;) expectedErrors.push_back(code);
    EXPECT_EQ(delegate.codes(), expectedErrors);
}

// The name generator uses each case name as the test name, for example
// Fixtures/TemplateGoldenTest.RendersAsExpected/invoice_lines.
INSTANTIATE_TEST_SUITE_P(Fixtures, TemplateGoldenTest,
                         ::testing::Values("invoice_lines", "monthly_report", "utf16_positions",
                                           "block_ended_out_of_order"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace vantalo
