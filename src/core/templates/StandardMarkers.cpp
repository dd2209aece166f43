#include "templates/StandardMarkers.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "templates/TemplateEngine.h"
#include "templates/TemplateValueText.h"

namespace vantalo {

namespace {

// Reads an integer the way the template language always has: leading white
// space skipped, an optional sign, the digits that follow, the rest ignored;
// beyond the 32-bit range it sticks at the limit.
int32_t leadingInteger(std::string_view word) {
    size_t i = 0;
    while (i < word.size() && std::isspace(static_cast<unsigned char>(word[i]))) ++i;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
    int64_t value = 0;
    while (i < word.size() && word[i] >= '0' && word[i] <= '9') {
        value = value * 10 + (word[i++] - '0');
        if (value > int64_t(INT32_MAX) + 1) break;
    }
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// A word that is numeric by itself: it starts with "0", or reads as non-zero.
std::optional<int32_t> literalInteger(std::string_view word) {
    if (word.empty()) return std::nullopt;
    int32_t value = leadingInteger(word);
    if (word.front() == '0' || value != 0) return value;
    return std::nullopt;
}

// Operator words are English and matched in any case; asked for every row of a
// loop, so without making a lowered copy.
// ASCII lowering, not the C library's: the words are ASCII, and no locale of
// the process may make another byte match one of their letters.
bool sameIgnoringCase(std::string_view word, std::string_view lower) {
    return word.size() == lower.size() && std::equal(word.begin(), word.end(), lower.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
           });
}

enum class Comparison { None, Equal, NotEqual, Greater, Less, GreaterOrEqual, LessOrEqual, Remainder };

// The comparison an if names: "=", "==", "!=", "<>", ">", "<", ">=", "<=" or "%".
Comparison comparisonOf(std::string_view op) {
    if (op.size() == 1) {
        switch (op[0]) {
            case '=': return Comparison::Equal;
            case '>': return Comparison::Greater;
            case '<': return Comparison::Less;
            case '%': return Comparison::Remainder;
            default: return Comparison::None;
        }
    }
    if (op == "==") return Comparison::Equal;
    if (op == "!=" || op == "<>") return Comparison::NotEqual;
    if (op == ">=") return Comparison::GreaterOrEqual;
    if (op == "<=") return Comparison::LessOrEqual;
    return Comparison::None;
}

std::string_view firstKey(std::string_view path) { return path.substr(0, path.find('.')); }

// A loop's information always holds its index: changed in place on every pass.
void setCurrentIndex(ValueDictionary& info, int64_t index) {
    if (auto it = info.find(std::string_view("currentIndex")); it != info.end())
        it->second = index;
    else
        info["currentIndex"] = index;
}

const std::vector<std::string>& markerNames() {
    static const std::vector<std::string> names = {"for",     "/for",     "section", "/section", "if",
                                                   "else",    "/if",      "now",     "comment",  "/comment",
                                                   "load",    "cycle",    "set"};
    return names;
}

}  // namespace

bool StandardMarkers::truthOfArgument(TemplateEngine& engine, const std::string& word) {
    Value scratch;
    const Value* value = engine.findVariable(word, scratch);
    if (!value) return false;
    switch (value->kind()) {
        case Value::Kind::Bool: return *value->boolValue();
        case Value::Kind::Integer: return *value->integerValue() != 0;
        case Value::Kind::Double: return *value->doubleValue() != 0;
        case Value::Kind::Decimal: return !value->decimalValue()->isZero();
        default: return true;
    }
}

std::optional<int32_t> StandardMarkers::integerOfArgument(TemplateEngine& engine, const std::string& word) {
    if (auto literal = literalInteger(word)) return literal;
    if (word.empty()) return std::nullopt;
    Value scratch;
    const Value* value = engine.findVariable(word, scratch);
    if (!value) return std::nullopt;
    // Whole numbers read back from their text unchanged: skip the text.
    if (auto integer = value->integerValue())
        return static_cast<int32_t>(std::clamp<int64_t>(*integer, INT32_MIN, INT32_MAX));
    if (auto boolean = value->boolValue()) return *boolean ? 1 : 0;
    if (!(value->isNumber() || value->textValue())) return std::nullopt;
    return literalInteger(templateText(*value));
}

std::vector<std::string> StandardMarkers::markers() { return markerNames(); }

std::optional<std::vector<std::string>> StandardMarkers::endMarkersForMarker(const std::string& marker) {
    if (marker == "for") return std::vector<std::string>{"/for"};
    if (marker == "section") return std::vector<std::string>{"/section"};
    if (marker == "if") return std::vector<std::string>{"/if", "else"};
    if (marker == "comment") return std::vector<std::string>{"/comment"};
    return std::nullopt;
}

void StandardMarkers::engineFinishedProcessingTemplate() {
    forStack_.clear();
    sectionStack_.clear();
    ifStack_.clear();
    commentStack_.clear();
    cycles_.clear();
}

namespace {

enum class Kind { For, EndFor, Section, EndSection, If, Else, EndIf, Now, Comment, EndComment, Load, Cycle, Set, None };

// Every tag of a loop body comes through here on every pass: sort by length
// first so that a name costs one or two comparisons of known length.
Kind kindOf(std::string_view m) {
    switch (m.size()) {
        case 2: return m == "if" ? Kind::If : Kind::None;
        case 3:
            if (m == "for") return Kind::For;
            if (m == "/if") return Kind::EndIf;
            if (m == "set") return Kind::Set;
            if (m == "now") return Kind::Now;
            return Kind::None;
        case 4:
            if (m == "/for") return Kind::EndFor;
            if (m == "else") return Kind::Else;
            if (m == "load") return Kind::Load;
            return Kind::None;
        case 5: return m == "cycle" ? Kind::Cycle : Kind::None;
        case 7:
            if (m == "section") return Kind::Section;
            if (m == "comment") return Kind::Comment;
            return Kind::None;
        case 8:
            if (m == "/section") return Kind::EndSection;
            if (m == "/comment") return Kind::EndComment;
            return Kind::None;
        default: return Kind::None;
    }
}

}  // namespace

TemplateMarker::OutputOffRole StandardMarkers::roleWhileOutputOff(const std::string& marker,
                                                                  const std::vector<std::string>& args) const {
    switch (kindOf(marker)) {
        case Kind::If: return args.empty() || args.size() > 3 ? OutputOffRole::Nothing : OutputOffRole::OpensBlock;
        case Kind::Section: return args.size() == 1 ? OutputOffRole::OpensBlock : OutputOffRole::Nothing;
        case Kind::Comment: return args.empty() ? OutputOffRole::OpensBlock : OutputOffRole::Nothing;
        case Kind::EndIf:
        case Kind::EndSection:
        case Kind::EndComment: return OutputOffRole::EndsBlock;
        // An else switches output only for an if met while output was on.
        case Kind::Else: return OutputOffRole::SwitchesBack;
        case Kind::Set: return OutputOffRole::Nothing;
        default: return OutputOffRole::NotQuiet;
    }
}

Value StandardMarkers::markerEncountered(const std::string& marker, const std::vector<std::string>& args,
                                         TemplateRange range, TemplateMarkerCall& call, const BlockFrame* current) {
    switch (kindOf(marker)) {
        case Kind::For: openFor(args, range, call, current); break;
        case Kind::EndFor: closeFor(call, current); break;
        case Kind::If: openIf(args, range, call); break;
        case Kind::Else: {
            if (!topMatches(ifStack_, current) || ifStack_.back().elseEncountered) break;
            IfFrame& frame = ifStack_.back();
            if (frame.shouldDisableOutput) call.outputEnabled = !frame.argumentTrue;
            frame.elseEncountered = true;
            break;
        }
        case Kind::EndIf:
            if (topMatches(ifStack_, current)) {
                if (ifStack_.back().shouldDisableOutput) call.outputEnabled = true;
                ifStack_.pop_back();
            }
            call.blockEnded = true;
            break;
        case Kind::Section:
            if (args.size() == 1) {
                call.blockStarted = true;
                sectionStack_.push_back({range});
            }
            break;
        case Kind::EndSection:
            if (topMatches(sectionStack_, current)) sectionStack_.pop_back();
            call.blockEnded = true;
            break;
        case Kind::Comment: {
            if (!args.empty()) break;
            call.blockStarted = true;
            const bool enabled = call.outputEnabled;
            if (enabled) call.outputEnabled = false;
            commentStack_.push_back({range, enabled});
            break;
        }
        case Kind::EndComment:
            if (topMatches(commentStack_, current)) {
                if (commentStack_.back().shouldDisableOutput) call.outputEnabled = true;
                commentStack_.pop_back();
            }
            call.blockEnded = true;
            break;
        case Kind::Now: return engine_.clock() ? Value(engine_.clock()->now()) : Value();
        case Kind::Load:
            for (const auto& typeName : args) engine_.loadTypeNamed(typeName);  // unknown names are skipped
            break;
        case Kind::Cycle: {
            if (args.empty()) break;
            auto [it, first] = cycles_.try_emplace({range.location, range.length}, CycleState{args, 0});
            CycleState& state = it->second;
            if (!first) state.lastIndex = state.lastIndex + 1 >= state.value.size() ? 0 : state.lastIndex + 1;
            return Value(state.value[state.lastIndex]);
        }
        case Kind::Set: {
            if (args.size() != 2 || !call.outputEnabled) break;
            Value value = engine_.resolveVariable(args[1]);
            if (!value.isNone()) call.newVariables[args[0]] = std::move(value);
            break;
        }
        case Kind::None: break;
    }
    return Value();
}

void StandardMarkers::openFor(const std::vector<std::string>& args, TemplateRange range, TemplateMarkerCall& call,
                              const BlockFrame* current) {
    if (args.size() < 3) return;
    const bool collectionForm = args[1] == "in";
    const bool reversed = args.size() == 4 && args[3] == "reversed";

    LoopFrame frame;
    frame.markerRange = range;
    frame.remainingRange = call.nextRange;
    bool runs = false;
    int64_t start = 0, end = 0;
    if (collectionForm) {
        Value scratch;
        if (const Value* collection = engine_.findVariable(args[2], scratch)) {
            if (auto list = collection->listValue()) {
                frame.elements = *list;
                if (reversed) std::reverse(frame.elements.begin(), frame.elements.end());
            } else if (auto dictionary = collection->dictionaryValue()) {
                for (const auto& [key, element] : *dictionary) frame.elements.push_back(element);
            }
        }
        runs = !frame.elements.empty();
        end = static_cast<int64_t>(frame.elements.size());
    } else {
        auto first = integerOfArgument(engine_, args[0]);
        auto last = integerOfArgument(engine_, args[2]);
        runs = first && last && *first <= *last;
        if (runs) start = *first, end = *last;
    }

    call.blockStarted = true;
    if (!runs) {
        frame.disabledOutput = true;
        frame.enabledOutputOnEntry = call.outputEnabled;
        frame.elements.clear();
        forStack_.push_back(std::move(frame));
        call.outputEnabled = false;
        return;
    }

    ValueDictionary info{{"startIndex", start},
                         {"endIndex", end},
                         {"currentIndex", reversed ? end : start},
                         {"reversed", reversed}};
    if (current) {
        Value parent = engine_.resolveVariable("currentLoop");
        if (!parent.isNone()) {
            // Each loop's information holds its parent's, which holds its parent's:
            // copied whole, loops nested thousands deep would cost time and stack
            // by the square of their depth. No template reads that far up.
            Value* level = &parent;
            for (int depth = 1; level && level->dictionaryValue(); ++depth) {
                auto& levelInfo = *level->dictionaryValue();
                auto it = levelInfo.find("parentLoop");
                if (it == levelInfo.end()) break;
                if (depth >= maxParentLoopDepth) {
                    levelInfo.erase(it);
                    break;
                }
                level = &it->second;
            }
            info["parentLoop"] = std::move(parent);
        }
    }
    frame.startIndex = start;
    frame.endIndex = end;
    frame.currentIndex = reversed ? end : start;
    frame.reversed = reversed;
    frame.loopInfo = info;
    call.newVariables["currentLoop"] = std::move(info);
    if (collectionForm) {
        frame.hasEnumerator = true;
        frame.enumeratorVariable = args[0];
        call.newVariables[args[0]] = std::move(frame.elements[0]);  // each element is handed out once
        frame.nextElement = 1;
    }
    forStack_.push_back(std::move(frame));
}

void StandardMarkers::closeFor(TemplateMarkerCall& call, const BlockFrame* current) {
    if (!topMatches(forStack_, current)) {
        call.blockEnded = true;  // the engine reports the mismatch
        return;
    }
    LoopFrame& frame = forStack_.back();
    bool ends = false;
    if (frame.disabledOutput) {
        // Only a loop that switched output off may switch it on: inside a false
        // if, output must stay off.
        if (frame.enabledOutputOnEntry) call.outputEnabled = true;
        ends = true;
    } else {
        // The pass count lives in the frame rather than in the block's variables,
        // so a template that assigns to currentLoop cannot make a loop endless.
        if (frame.hasEnumerator) {
            ends = frame.nextElement >= frame.elements.size();
        } else {
            ends = frame.reversed ? frame.currentIndex <= frame.startIndex : frame.currentIndex >= frame.endIndex;
        }
        if (!ends) {
            call.nextRange = frame.remainingRange;
            frame.currentIndex += frame.reversed ? -1 : 1;
            // Each pass shows currentLoop as the loop's information with the new
            // index, then the next element. Where currentLoop still holds the last
            // pass's information, only the index changes in place, and where the
            // element's variable exists it takes the element directly: the same
            // results as the engine storing fresh copies, without building them
            // per pass. An enumerator named into currentLoop depends on the order
            // of the two, so it goes the engine's way.
            if (frame.hasEnumerator && firstKey(frame.enumeratorVariable) == "currentLoop") {
                frame.loopInfo["currentIndex"] = frame.currentIndex;
                call.newVariables["currentLoop"] = frame.loopInfo;
                call.newVariables[frame.enumeratorVariable] = std::move(frame.elements[frame.nextElement++]);
                return;
            }
            // The shown currentLoop still holds the last pass's information
            // unless the template changed it: then only its index moves.
            ValueDictionary* shown = nullptr;
            if (Value* place = engine_.findMutableVariable("currentLoop")) shown = place->dictionaryValue();
            const bool inPlace = shown && *shown == frame.loopInfo;
            setCurrentIndex(frame.loopInfo, frame.currentIndex);
            if (inPlace)
                setCurrentIndex(*shown, frame.currentIndex);
            else
                call.newVariables["currentLoop"] = frame.loopInfo;
            if (frame.hasEnumerator) {
                Value& element = frame.elements[frame.nextElement++];
                if (Value* place = engine_.findMutableVariable(frame.enumeratorVariable))
                    *place = std::move(element);
                else
                    call.newVariables[frame.enumeratorVariable] = std::move(element);
            }
            return;
        }
    }
    call.blockEnded = true;
    forStack_.pop_back();
}

bool StandardMarkers::condition(const std::vector<std::string>& args) {
    if (args.size() == 1) return truthOfArgument(engine_, args[0]);
    if (args.size() == 2) return sameIgnoringCase(args[0], "not") && !truthOfArgument(engine_, args[1]);

    const std::string& left = args[0];
    const std::string& right = args[2];
    const std::string& op = args[1];
    // Either side's text: the variable's when it names text, else the word itself.
    Value leftScratch, rightScratch;
    auto textOf = [&](const std::string& word, Value& scratch) -> const std::string& {
        const Value* value = engine_.findVariable(word, scratch);
        return value && value->textValue() ? *value->textValue() : word;
    };
    if (sameIgnoringCase(op, "isequaltostring")) return textOf(left, leftScratch) == textOf(right, rightScratch);
    if (sameIgnoringCase(op, "isnotequaltostring")) return textOf(left, leftScratch) != textOf(right, rightScratch);
    if (sameIgnoringCase(op, "and") || op == "&&") return truthOfArgument(engine_, left) && truthOfArgument(engine_, right);
    if (sameIgnoringCase(op, "or") || op == "||") return truthOfArgument(engine_, left) || truthOfArgument(engine_, right);

    // A side that is not numeric counts 1 when it names a variable, else 0.
    auto integer = [&](const std::string& word) -> int32_t {
        if (auto value = integerOfArgument(engine_, word)) return *value;
        return engine_.resolveVariable(word).isNone() ? 0 : 1;
    };
    const Comparison comparison = comparisonOf(op);
    if (comparison == Comparison::None) return false;
    const int32_t a = integer(left), b = integer(right);
    switch (comparison) {
        case Comparison::Equal: return a == b;
        case Comparison::NotEqual: return a != b;
        case Comparison::Greater: return a > b;
        case Comparison::Less: return a < b;
        case Comparison::GreaterOrEqual: return a >= b;
        case Comparison::LessOrEqual: return a <= b;
        case Comparison::Remainder:
            // No remainder by 0 (false rather than a crash); -1 divides everything.
            if (b == 0 || b == -1) return false;
            return a % b > 0;
        case Comparison::None: break;
    }
    return false;
}

void StandardMarkers::openIf(const std::vector<std::string>& args, TemplateRange range, TemplateMarkerCall& call) {
    if (args.empty() || args.size() > 3) return;
    call.blockStarted = true;
    const bool enabled = call.outputEnabled;
    // Inside output that is off, the condition decides nothing (else and /if
    // leave the output as they found it): a loop's rows skip reading it.
    const bool argumentTrue = enabled && condition(args);
    if (enabled && !argumentTrue) call.outputEnabled = false;
    ifStack_.push_back({range, argumentTrue, enabled, false});
}

}  // namespace vantalo
