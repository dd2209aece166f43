// The template engine over any template text: the standard, report and invoice
// markers and filters, variables of every kind. A small budget keeps each run
// short; the limits themselves are part of what is tried.
//
// Each text runs twice: with the delegate the renderings use, which asks for no
// block events (the engine may then step over the branches output skips), and
// with one that watches every block (the engine walks every tag). Both must
// print the same and tell the same errors at the same places.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    explicit CheckingDelegate(bool watchesBlocks) : watchesBlocks(watchesBlocks) {}
    bool watchesBlocks;
    std::vector<std::string> errors;  // code, place and description of each
    int blockEvents = 0;

    bool wantsBlockEvents() const override { return watchesBlocks; }
    void templateEngineBlockStarted(TemplateEngine&, const BlockFrame&) override { ++blockEvents; }
    void templateEngineBlockEnded(TemplateEngine&, const BlockFrame&) override { ++blockEvents; }
    void templateEngineEncounteredError(TemplateEngine&, const TemplateEngineError& error, bool continuing) override {
        if (error.line < 0 || error.column < 0) __builtin_trap();
        errors.push_back(std::to_string(error.code) + (continuing ? "+" : "!") + std::to_string(error.line) + ":" +
                         std::to_string(error.column) + " " + error.description);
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

struct Rendering {
    std::optional<std::string> withVariables, without;
    std::vector<std::string> errors;
};

Rendering render(std::string_view text, bool watchesBlocks) {
    // Fresh records for each: a template may change them.
    const ValueDictionary vars = variables();
    auto engine = TemplateEngine::create();
    CheckingDelegate delegate(watchesBlocks);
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
    Rendering rendering;
    rendering.withVariables = engine->processTemplate(text, vars);
    // A second run of the same engine, as a theme is rendered again.
    rendering.without = engine->processTemplate(text, nullptr);
    rendering.errors = std::move(delegate.errors);
    return rendering;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const Rendering stepping = render(text, false);
    const Rendering walking = render(text, true);
    if (stepping.withVariables != walking.withVariables || stepping.without != walking.without ||
        stepping.errors != walking.errors)
        __builtin_trap();
    return 0;
}
