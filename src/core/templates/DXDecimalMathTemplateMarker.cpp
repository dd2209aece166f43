#include "templates/DXDecimalMathTemplateMarker.h"

#include "templates/TemplateEngine.h"

namespace vantalo {

// The variable's exact decimal, else the global of exactly that name, else the
// word read as a number (NaN when it is none). Integers and booleans are not
// exact decimals here: their name is read as a number.
Decimal DXDecimalMathTemplateMarker::operand(const std::string& word) {
    Value scratch;
    if (const Value* value = engine_.findVariable(word, scratch); value && value->decimalValue())
        return *value->decimalValue();
    auto global = engine_.globals().find(word);
    if (global != engine_.globals().end() && global->second.decimalValue()) return *global->second.decimalValue();
    return Decimal::fromText(word);
}

Value DXDecimalMathTemplateMarker::markerEncountered(const std::string&, const std::vector<std::string>& args,
                                                     TemplateRange, TemplateMarkerCall& call, const BlockFrame*) {
    if (args.size() <= 2 || !call.outputEnabled || std::string_view(args[1]) != "=") return Value();
    if (args.size() == 3) {
        engine_.setObject(args[0], Decimal::fromText(args[2]));
        return Value();
    }
    if (args.size() != 5) return Value();
    const std::string_view op = args[3];
    if (op != "+" && op != "-" && op != "*" && op != "/") return Value();
    const Decimal left = operand(args[2]);
    const Decimal right = operand(args[4]);
    Decimal result = op == "+" ? left + right : op == "-" ? left - right : op == "*" ? left * right : left / right;
    // A running total is a plain name that exists: changed where it lives, as
    // the engine would store it, without a dictionary of new variables per row.
    if (args[0].find('.') == std::string::npos)
        if (Value* slot = engine_.findMutableVariable(args[0])) {
            *slot = result;
            return Value();
        }
    call.newVariables[args[0]] = result;
    return Value();
}

}  // namespace vantalo
