// Renders an invoice-like table of N records (4 properties, one filter each, an
// if/else per row) and compares with a hand-written loop producing the same text.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "formats/DXCurrencyNumberFormatter.h"
#include "formats/FormatterLocale.h"
#include "formats/KeyValueObject.h"
#include "formats/PropertyTable.h"
#include "templates/DXCurrencyTemplateFilter.h"
#include "templates/StandardFilters.h"
#include "templates/TemplateEngine.h"

namespace {

using namespace vantalo;

// A KeyValueObject whose four properties are all reached through one shared PropertyTable, so a
// template lookup such as r.name goes through valueForKey and the table's getter.
class Row : public KeyValueObject {
public:
    Row(std::string name, std::string client, std::string note, int64_t quantity)
        : name_(std::move(name)), client_(std::move(client)), note_(std::move(note)), quantity_(quantity) {}

    const std::string& name() const { return name_; }
    void setName(std::string v) { name_ = std::move(v); }
    const std::string& client() const { return client_; }
    void setClient(std::string v) { client_ = std::move(v); }
    const std::string& note() const { return note_; }
    void setNote(std::string v) { note_ = std::move(v); }
    int64_t quantity() const { return quantity_; }
    void setQuantity(int64_t v) { quantity_ = v; }

    // The table is built once, on the first call, as a function-local static; every Row then
    // shares it. Each entry pairs a key with a getter and a setter.
    static const PropertyTable& table() {
        static const PropertyTable t = [] {
            PropertyTable t;
            t.property<Row>("name", &Row::name, &Row::setName)
                .property<Row>("client", &Row::client, &Row::setClient)
                .property<Row>("note", &Row::note, &Row::setNote)
                .property<Row>("quantity", &Row::quantity, &Row::setQuantity);
            return t;
        }();
        return t;
    }
    Value valueForKey(std::string_view key) const override { return table().get(*this, key); }
    // True only for the four registered names; any other key is absent.
    bool hasKey(std::string_view key) const override { return table().find(key) != nullptr; }
    SetValueResult setValueForKey(std::string_view key, const Value& v) override { return table().set(*this, key, v); }
    std::vector<std::string> keys() const override { return table().storedKeys(); }
    std::string objectDescription() const override { return "Row " + name_; }

private:
    std::string name_, client_, note_;
    int64_t quantity_;
};

// Each row gets class "big" when quantity is over 5, else "small", and four cells with one filter
// each. The hand-written loop writes std::to_string for the quantity cell, so the check before
// timing needs uppercase to leave a number's digits as they are.
const char* const kTemplate =
    "<table>\n"
    "{% for r in rows %}<tr class=\"{% if r.quantity > 5 %}big{% else %}small{% /if %}\">"
    "<td>{{ r.name | uppercase }}</td><td>{{ r.client | capitalized }}</td>"
    "<td>{{ r.note | lowercase }}</td><td>{{ r.quantity | uppercase }}</td></tr>\n"
    "{% /for %}</table>\n";

// Quantities cycle through i % 11, 0 to 10, so five rows in every eleven are "big": i = 17 gives
// 6, which is big, and i = 5 gives small. Names and notes carry i, so no two rows read alike.
ValueList makeRows(int count) {
    ValueList rows;
    rows.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        rows.emplace_back(ObjectRef(std::make_shared<Row>("Design work " + std::to_string(i), "acme corp. ltd",
                                                          "Delivered On Time, Item " + std::to_string(i), i % 11)));
    }
    return rows;
}

// Casts each list value's object back to Row, so it is meant only for lists built by makeRows. It
// writes kTemplate's output byte for byte, and the engine benchmark checks exactly that.
std::string handWritten(const ValueList& rows) {
    std::string out = "<table>\n";
    out.reserve(rows.size() * 128);  // as the engine sizes its output from its last run
    for (const auto& v : rows) {
        const Row& r = static_cast<const Row&>(**v.objectValue());
        out += "<tr class=\"";
        // The same test as the template's `r.quantity > 5`.
        out += r.quantity() > 5 ? "big" : "small";
        out += "\"><td>" + StandardFilters::uppercase(r.name()) + "</td><td>" + StandardFilters::capitalized(r.client()) +
               "</td><td>" + StandardFilters::lowercase(r.note()) + "</td><td>" + std::to_string(r.quantity()) +
               "</td></tr>\n";
    }
    return out + "</table>\n";
}

// Any template error prints its description and aborts the process, so a failed render never goes
// on to be timed.
struct Logged : TemplateEngineDelegate {
    void templateEngineEncounteredError(TemplateEngine&, const TemplateEngineError& e, bool) override {
        std::fprintf(stderr, "Template error: %s\n", e.description.c_str());
        std::abort();
    }
};

// The rows, the engine and its delegate are made once, outside the timed loop, so each iteration
// times only processTemplate on the same text and variables.
void BM_TemplateEngine(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    ValueDictionary variables{{"rows", makeRows(count)}};
    auto engine = TemplateEngine::create();
    Logged delegate;
    engine->setDelegate(&delegate);
    // Same text as the hand-written loop, or the numbers mean nothing.
    if (engine->processTemplate(kTemplate, variables) != handWritten(*variables["rows"].listValue())) {
        // Returning before the loop leaves this argument with an error and no timings.
        state.SkipWithError("output differs from the hand-written loop");
        return;
    }
    // Overwritten each iteration; every render is the same text, so the last size stands for all
    // of them.
    size_t bytes = 0;
    for (auto _ : state) {
        auto out = engine->processTemplate(kTemplate, variables);
        bytes = out->size();
        // Keeps the compiler from dropping a render whose result is never read.
        benchmark::DoNotOptimize(out);
    }
    state.counters["output_bytes"] = static_cast<double>(bytes);
}
// Each benchmark runs at 1000 and 10000 rows and reports milliseconds, so the cost per row can be
// compared across the two sizes.
BENCHMARK(BM_TemplateEngine)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The floor for BM_TemplateEngine: the same rows and the same text, with no template parsing or
// key lookups.
void BM_HandWrittenLoop(benchmark::State& state) {
    ValueList rows = makeRows(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto out = handWritten(rows);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_HandWrittenLoop)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Invoice rows with the money and date filters an invoice uses, beside the same
// template without them and a hand-written loop that formats with the same ICU
// formatters (the floor): filters should cost at most half again the rest of
// the engine, and the engine at most six times the floor.
ValueDictionary invoiceRows(int count) {
    // Amounts step by a quarter (0, 0.25, 0.5, …). Each day is 86400 seconds after the one before,
    // starting from a fixed instant. Even rows are paid and odd rows are open.
    ValueList rows;
    for (int i = 0; i < count; ++i)
        rows.emplace_back(ValueDictionary{{"name", "Item " + std::to_string(i)},
                                          {"amount", Decimal(i) / Decimal(4)},
                                          {"day", Date{1709649000.0 + 86400.0 * i}},
                                          {"paid", i % 2 == 0}});
    return ValueDictionary{{"rows", std::move(rows)}};
}

// The amount and the day go through the currency and date filters, the date with the pattern "MMM
// d, y".
const char* const kInvoiceRowsWithFilters =
    "{% for r in rows %}<tr><td>{{ r.name | uppercase }}</td><td>{{ r.amount | currency_format }}</td>"
    "<td>{{ r.day | date_format: \"MMM d, y\" }}</td><td>{% if r.paid %}paid{% else %}open{% /if %}</td></tr>\n"
    "{% /for %}";
// The same rows and the same if/else as the filtered template, but with no filters, so the time
// difference between the two is the filters' share.
const char* const kInvoiceRowsWithoutFilters =
    "{% for r in rows %}<tr><td>{{ r.name }}</td><td>{{ r.amount }}</td>"
    "<td>{{ r.day }}</td><td>{% if r.paid %}paid{% else %}open{% /if %}</td></tr>\n"
    "{% /for %}";

// Locale en_US and time zone UTC are fixed, so the text does not depend on the machine running it.
// The currency filter is built against this engine and loaded before any render. Neither invoice
// template is checked against a hand-written text here.
void renderInvoiceRows(benchmark::State& state, const char* text) {
    ValueDictionary variables = invoiceRows(static_cast<int>(state.range(0)));
    auto engine = TemplateEngine::create();
    Logged delegate;
    engine->setDelegate(&delegate);
    engine->setLocaleIdentifier("en_US");
    engine->setTimeZoneIdentifier("UTC");
    engine->loadFilter(std::make_shared<DXCurrencyTemplateFilter>(*engine));
    for (auto _ : state) {
        auto out = engine->processTemplate(text, variables);
        benchmark::DoNotOptimize(out);
    }
}

void BM_InvoiceRowsWithFilters(benchmark::State& state) { renderInvoiceRows(state, kInvoiceRowsWithFilters); }
BENCHMARK(BM_InvoiceRowsWithFilters)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_InvoiceRowsWithoutFilters(benchmark::State& state) { renderInvoiceRows(state, kInvoiceRowsWithoutFilters); }
BENCHMARK(BM_InvoiceRowsWithoutFilters)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same text as the filtered template, written by hand with one currency
// formatter and one date format for the whole run.
void BM_InvoiceRowsHandWritten(benchmark::State& state) {
    ValueDictionary variables = invoiceRows(static_cast<int>(state.range(0)));
    const ValueList& rows = *variables["rows"].listValue();
    // The currency formatter and the date format are made once, outside render, so the floor pays
    // no per-row setup.
    DXCurrencyNumberFormatter currency(FormatterLocale::of("en_US"));
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat dates(icu::UnicodeString("MMM d, y"), icu::Locale("en_US"), status);
    // ICU's adoptTimeZone takes ownership of the zone it is given, so nothing here deletes it.
    dates.adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    // Captures rows and both formatters by reference; it is used once for the check and then in
    // every timed iteration.
    auto render = [&] {
        std::string out;
        out.reserve(rows.size() * 80);
        for (const auto& v : rows) {
            const ValueDictionary& r = *v.dictionaryValue();
            icu::UnicodeString day;
            // ICU's UDate counts milliseconds since 1970, so the stored seconds are multiplied by
            // 1000.
            dates.format(static_cast<UDate>(r.at("day").dateValue()->secondsSince1970 * 1000.0), day);
            std::string dayText;
            day.toUTF8String(dayText);
            out += "<tr><td>" + StandardFilters::uppercase(*r.at("name").textValue()) + "</td><td>" +
                   currency.stringFromDecimal(*r.at("amount").decimalValue()) + "</td><td>" + dayText + "</td><td>" +
                   (*r.at("paid").boolValue() ? "paid" : "open") + "</td></tr>\n";
        }
        return out;
    };
    {
        auto engine = TemplateEngine::create();
        engine->setLocaleIdentifier("en_US");
        engine->setTimeZoneIdentifier("UTC");
        engine->loadFilter(std::make_shared<DXCurrencyTemplateFilter>(*engine));
        if (engine->processTemplate(kInvoiceRowsWithFilters, variables) != render()) {
            state.SkipWithError("output differs from the hand-written loop");
            return;
        }
    }
    for (auto _ : state) {
        auto out = render();
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_InvoiceRowsHandWritten)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
