/*
 * Sets a global to the largest per-element sum of one or more numeric key paths over a list or
 * dictionary variable. Parsing the words, walking the elements, summing and storing the result all
 * happen within one marker call.
 */
#include "templates/DXLargestValueTemplateMarker.h"

#include "templates/TemplateEngine.h"
#include "templates/TemplatePaths.h"

namespace vantalo {

namespace {

Decimal numberAt(const Value& element, std::string_view path) {
    auto number = valueAtPath(element, path).toDecimal();
    // A missing, unconvertible or NaN number counts as 0, so it neither poisons the sum nor stops
    // the scan.
    return number && !number->isNaN() ? *number : Decimal(0);
}

}  // namespace

Value DXLargestValueTemplateMarker::markerEncountered(const std::string&, const std::vector<std::string>& args,
                                                      TemplateRange, TemplateMarkerCall& call, const BlockFrame*) {
    // name = list key [+ key]...
    if (args.size() < 4 || args.size() % 2 != 0 || args[1] != "=" || !call.outputEnabled) return Value();
    std::vector<std::string_view> keys;
    for (size_t i = 3; i < args.size(); i += 2) {
        // The words alternate key, "+", key: "most = list a + b" has six words, keys at 3 and 5,
        // and "+" required at 4.
        if (i > 3 && args[i - 1] != "+") return Value();
        keys.push_back(args[i]);
    }
    // Starting at 0 with a strict comparison means a list whose sums are all negative still gives
    // 0.
    Decimal largest(0);
    Value list = engine_.resolveVariable(args[2]);
    auto consider = [&](const Value& element) {
        Decimal sum(0);
        for (auto key : keys) sum = sum + numberAt(element, key);
        if (sum > largest) largest = sum;
    };
    if (auto l = list.listValue())
        for (const auto& element : *l) consider(element);
    else if (auto d = list.dictionaryValue())
        for (const auto& [key, element] : *d) consider(element);
    engine_.setObject(args[0], Value(largest));
    return Value();
}

}  // namespace vantalo
