// The template engine over any template text: the standard, report and invoice
// markers and filters, variables of every kind. A small budget keeps each run
// short; the limits themselves are part of what is tried.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "formats/KeyValueObject.h"
#include "templates/DXCurrencyTemplateFilter.h"
#include "templates/DXDecimalMathTemplateMarker.h"
#include "templates/DXEscapeHTMLTemplateFilter.h"
#include "templates/DXIncomeFromMonthYear.h"
#include "templates/TemplateEngine.h"

namespace {

using namespace vantalo;

// Errors must name a place inside the template.
struct CheckingDelegate : TemplateEngineDelegate {
    void templateEngineEncounteredError(TemplateEngine&, const TemplateEngineError& error, bool) override {
        if (error.line < 0 || error.column < 0) __builtin_trap();
    }
};

class Record : public KeyValueObject {
public:
    explicit Record(ValueDictionary properties) : properties_(std::move(properties)) {}
    Value valueForKey(std::string_view key) const override {
        auto it = properties_.find(key);
        return it == properties_.end() ? Value() : it->second;
    }
    bool hasKey(std::string_view key) const override { return properties_.find(key) != properties_.end(); }
    SetValueResult setValueForKey(std::string_view key, const Value& value) override {
        auto it = properties_.find(key);
        if (it == properties_.end()) return SetValueResult::UnknownKey;
        it->second = value;
        return SetValueResult::Ok;
    }
    std::vector<std::string> keys() const override { return {}; }
    std::string objectDescription() const override { return "record"; }

private:
    ValueDictionary properties_;
};

ValueDictionary variables() {
    auto row = [](const char* name, const char* amount, double day) {
        return Value(ObjectRef(std::make_shared<Record>(
            ValueDictionary{{"name", name}, {"amount", *Decimal::parse(amount)}, {"day", Date{day}}})));
    };
    return ValueDictionary{
        {"five", 5},
        {"flag", true},
        {"name", "Ada <b>&"},
        {"text12", "12"},
        {"amount", *Decimal::parse("-12.50")},
        {"ratio", 0.25},
        {"when", Date{1709649000.0}},
        {"nums", ValueList{1, 2, 3}},
        {"dict", ValueDictionary{{"inner", ValueDictionary{{"word", "deep"}}}}},
        {"items", ValueList{row("A", "10.25", 0), row("B", "1e30", 1e12), row("C", "0", -1e9)}},
    };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ValueDictionary vars = variables();
    auto engine = TemplateEngine::create();
    CheckingDelegate delegate;
    engine->setDelegate(&delegate);
    engine->setLocaleIdentifier("en_US");
    engine->setTimeZoneIdentifier("UTC");
    engine->loadMarker(std::make_shared<DXDecimalMathTemplateMarker>(*engine));
    engine->loadFilter(std::make_shared<DXCurrencyTemplateFilter>(*engine));
    engine->loadFilter(std::make_shared<DXIncomeFromMonthYear>());
    engine->loadFilter(std::make_shared<DXEscapeHTMLTemplateFilter>());
    TemplateBudget budget;
    budget.maxOutputBytes = 1 << 20;
    budget.maxLoopPasses = 20'000;
    budget.maxTags = 100'000;
    budget.maxMatchWork = 200;
    engine->setBudget(budget);
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto output = engine->processTemplate(text, vars);
    // A second run of the same engine, as a theme is rendered again.
    engine->processTemplate(text, nullptr);
    return output ? 0 : 0;
}
