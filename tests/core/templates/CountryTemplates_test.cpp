// The report words for addresses: country_name (the country a person reads) and
// countryOrder (a list of addresses grouped by that country, then state and city).

#include <gtest/gtest.h>

#include "TemplateTestSupport.h"
#include "templates/CountryName.h"
#include "templates/DXCountryNameTemplateFilter.h"
#include "templates/DXCountryOrderTemplateMarker.h"
#include "templates/TemplateEngine.h"

namespace vantalo {
namespace {

using test::DictionaryRecord;

ObjectRef company(const char* typed, const char* code, const char* state = nullptr, const char* city = nullptr) {
    ValueDictionary properties;
    if (typed) properties["addressCountryKey"] = typed;
    if (code) properties["addressCountryCode"] = code;
    if (state) properties["addressState"] = state;
    if (city) properties["addressCity"] = city;
    return DictionaryRecord::make(std::move(properties));
}

std::unique_ptr<TemplateEngine> engineFor(test::RecordingDelegate& delegate, const char* language = "en_US") {
    auto engine = test::makeTestEngine(delegate);
    engine->setLocaleIdentifier(language);
    engine->loadFilter(std::make_shared<DXCountryNameTemplateFilter>(*engine));
    engine->loadMarker(std::make_shared<DXCountryOrderTemplateMarker>(*engine));
    return engine;
}

TEST(CountryTemplatesTest, CountryNameReadsTheTypedNameElseTheCodesName) {
    struct Case {
        ObjectRef company;
        const char* language;
        const char* expected;
    } cases[] = {
        {company(nullptr, "IE"), "en_US", "Ireland"},
        {company(nullptr, "IE"), "de_DE", "Irland"},
        {company("Éire", "IE"), "en_US", "\xC3\x89ire"},  // typed wins over the code
        {company("", "DE"), "en_US", "Germany"},             // an empty name is no name
        {company(nullptr, "BA"), "en_US", "Bosnia &amp; Herzegovina"},
        {company("<Narnia>", nullptr), "en_US", "&lt;Narnia&gt;"},
        {company(nullptr, "Narnia"), "en_US", "Narnia"},  // no code: as written
        {company(nullptr, nullptr), "en_US", ""},
    };
    for (const auto& c : cases) {
        test::RecordingDelegate delegate;
        auto engine = engineFor(delegate, c.language);
        engine->setObject("client", c.company);
        EXPECT_EQ(engine->processTemplate("{{ client | country_name }}"), c.expected) << c.expected;
        EXPECT_TRUE(delegate.errors.empty());
    }
    EXPECT_EQ(countryNameOfCode("", "en_US"), "");
    EXPECT_EQ(countryNameOfCode("840", "en_US"), "840") << "a numeric code ICU does not name stays";
}

// Sorted by country code alone, clients whose country was typed as a name (no
// code) come first and by state, so one country's rows fall among another's.
TEST(CountryTemplatesTest, CountryOrderGroupsByTheCountryAPersonReads) {
    auto row = [](const char* label, ObjectRef client) {
        return Value(ValueDictionary{{"label", label}, {"invoice", ValueDictionary{{"client", std::move(client)}}}});
    };
    ValueList byCode{
        row("nowhere", company(nullptr, nullptr)),
        row("berlin", company("Germany", nullptr, "Berlin", "Berlin")),
        row("rennes", company("France", nullptr, "Bretagne", "Rennes")),
        row("dresden", company("Germany", nullptr, "Sachsen", "Dresden")),
        row("hamburg", company(nullptr, "DE", "Hamburg", "Hamburg")),
        row("dublin", company(nullptr, "IE", nullptr, "Dublin")),
        row("austin2", company("United States", "US", "TX", "Austin")),
        row("austin1", company(nullptr, "US", "TX", "Austin")),  // same place: keeps its place after austin2
    };
    test::RecordingDelegate delegate;
    auto engine = engineFor(delegate);
    engine->setObject("paidInvoices", byCode);
    EXPECT_EQ(engine->processTemplate("{% countryOrder paidInvoices invoice.client %}"
                                      "{% for item in paidInvoices %}{{ item.label }} {% /for %}"),
              "nowhere rennes berlin hamburg dresden dublin austin2 austin1 ");
    EXPECT_TRUE(delegate.errors.empty());

    // Sorted while a loop walks it: the loop goes on in the order it began with.
    auto during = engineFor(delegate);
    during->setObject("paidInvoices", ValueList{byCode[1], byCode[2], byCode[0]});
    EXPECT_EQ(during->processTemplate("{% for item in paidInvoices %}{{ item.label }} "
                                      "{% countryOrder paidInvoices invoice.client %}{% /for %}|"
                                      "{% for item in paidInvoices %}{{ item.label }} {% /for %}"),
              "berlin rennes nowhere |nowhere rennes berlin ");

    struct Case {
        const char* input;
        const char* expected;
    } untouched[] = {
        {"{% countryOrder paidInvoices %}", "berlin rennes"},                     // no path
        {"{% countryOrder nothing invoice.client %}", "berlin rennes"},           // no list
        {"{% if no %}{% countryOrder paidInvoices invoice.client %}{% /if %}", "berlin rennes"},
        {"{% countryOrder paidInvoices label %}", "berlin rennes"},  // no company there: all equal
    };
    for (const auto& c : untouched) {
        auto again = engineFor(delegate);
        again->setObject("paidInvoices", ValueList{byCode[1], byCode[2]});
        EXPECT_EQ(again->processTemplate(std::string(c.input) +
                                         "{% for item in paidInvoices %}{{ item.label }}{% if currentLoop.currentIndex == 0 %} {% /if %}{% /for %}"),
                  c.expected)
            << c.input;
    }
}

}  // namespace
}  // namespace vantalo
