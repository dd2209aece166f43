/*
 * Gives DictionaryRecord key-value access over its own dictionary, and supplies the shared test
 * fixtures: a set of sample variables and an engine set up with a recording delegate, a fixed
 * locale and a fixed time zone.
 */
#include "TemplateTestSupport.h"

namespace vantalo::test {

// An unknown key reads as an empty Value, not an error.
Value DictionaryRecord::valueForKey(std::string_view key) const {
    auto it = properties_.find(key);
    return it == properties_.end() ? Value() : it->second;
}

// Only keys the record already holds can be set. setCount rises only when a set succeeds, so a
// test can tell whether the engine wrote to the record.
SetValueResult DictionaryRecord::setValueForKey(std::string_view key, const Value& value) {
    auto it = properties_.find(key);
    if (it == properties_.end()) return SetValueResult::UnknownKey;
    it->second = value;
    ++setCount;
    return SetValueResult::Ok;
}

// Keys come back in the dictionary's iteration order.
std::vector<std::string> DictionaryRecord::keys() const {
    std::vector<std::string> out;
    for (const auto& [key, value] : properties_) out.push_back(key);
    return out;
}

// Covers zero, empty text, an empty list, nested dictionaries and a list of records whose amounts
// are decimals.
ValueDictionary sampleVariables() {
    auto item = [](const char* name, const char* amount) {
        return Value(DictionaryRecord::make({{"name", name}, {"amount", *Decimal::parse(amount)}}));
    };
    return ValueDictionary{
        {"five", 5},
        {"zero", 0},
        {"flag", true},
        {"name", "Ada"},
        {"text12", "12"},
        {"emptyText", ""},
        {"amount", *Decimal::parse("12.50")},
        {"ratio", 0.25},
        {"nums", ValueList{1, 2, 3}},
        {"emptyList", ValueList{}},
        {"dict", ValueDictionary{{"inner", ValueDictionary{{"word", "deep"}}}}},
        {"items", ValueList{item("A", "10.25"), item("B", "20"), item("C", "30.5")}},
    };
}

// Takes the delegate by address, so the caller keeps it alive while the engine may report to it.
std::unique_ptr<TemplateEngine> makeTestEngine(RecordingDelegate& delegate) {
    auto engine = TemplateEngine::create();
    engine->setDelegate(&delegate);
    engine->setLocaleIdentifier("en_US");
    engine->setTimeZoneIdentifier("UTC");
    return engine;
}

}  // namespace vantalo::test
