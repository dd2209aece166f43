#include "templates/TemplateEngine.h"

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

#include "formats/KeyValueObject.h"
#include "store/DXBaseObject.h"
#include "templates/DXCurrencyTemplateFilter.h"
#include "templates/DXDecimalMathTemplateMarker.h"
#include "templates/DXIncomeFromMonthYear.h"
#include "templates/StandardFilters.h"
#include "templates/StandardMarkers.h"
#include "templates/TemplateMessages.h"
#include "templates/TemplateValueText.h"

namespace vantalo {

namespace msg = template_messages;

namespace {

// The index a key names in a list: its leading run of decimal digits.
std::optional<size_t> leadingIndex(std::string_view key) {
    size_t i = 0, value = 0;
    while (i < key.size() && key[i] >= '0' && key[i] <= '9') {
        if (value > (SIZE_MAX - 9) / 10) return std::nullopt;  // far beyond any list
        value = value * 10 + static_cast<size_t>(key[i] - '0');
        ++i;
    }
    if (i == 0) return std::nullopt;
    return value;
}

// The entry of `key`, or null. A block's variables, a row's dictionary and the
// globals hold a few keys to a few dozen: looked through with the lengths
// compared first, most keys are passed without comparing a letter, where the
// tree's search compares letters at every step.
const Value* entryOf(const ValueDictionary& dictionary, std::string_view key) {
    if (dictionary.size() > 32) {
        auto it = dictionary.find(key);
        return it == dictionary.end() ? nullptr : &it->second;
    }
    for (const auto& [name, value] : dictionary)
        if (name.size() == key.size() && std::char_traits<char>::compare(name.data(), key.data(), key.size()) == 0)
            return &value;
    return nullptr;
}

// One step of a variable path from `current` (the reading walks' shared part):
// into a dictionary's entry, a list's element, or a record's property read by
// `readObject`. A value read from a record is held by `scratch` (`inScratch`);
// what a later step takes from it is moved out, as scratch is about to be replaced.
template <typename ReadObject>
const Value* stepInto(const Value* current, std::string_view key, Value& scratch, bool& inScratch,
                      ReadObject&& readObject) {
    if (auto dictionary = current->dictionaryValue()) {
        const Value* entry = entryOf(*dictionary, key);
        if (!entry || entry->isNone()) return nullptr;
        if (!inScratch) return entry;
        Value next = std::move(const_cast<Value&>(*entry));
        scratch = std::move(next);
        return &scratch;
    }
    if (auto object = current->objectValue()) {
        Value next = readObject(*object);
        if (next.isNone()) return nullptr;
        scratch = std::move(next);
        inScratch = true;
        return &scratch;
    }
    if (auto list = current->listValue()) {
        auto index = leadingIndex(key);
        if (!index || *index >= list->size()) return nullptr;
        if (inScratch) {
            Value next = std::move(const_cast<Value&>((*list)[*index]));
            scratch = std::move(next);
            current = &scratch;
        } else {
            current = &(*list)[*index];
        }
        return current->isNone() ? nullptr : current;
    }
    return nullptr;
}

}  // namespace

unsigned TemplateEngine::keyIndex(std::string_view key) {
    unsigned first = key.empty() ? 0u : static_cast<unsigned char>(key.front());
    unsigned last = key.empty() ? 0u : static_cast<unsigned char>(key.back());
    return (first * 7u + last * 3u + static_cast<unsigned>(key.size())) & 63u;
}

// Every global set comes through here.
void TemplateEngine::noteGlobalKey(std::string_view key) {
    globalKeys_ |= keyBit(key);
    noteWrite(key);
}

// Where a variable was found: its value, and the container it lives in (so that
// setValue can change it there).
struct TemplateEngine::Walk {
    bool found = false;
    Value* ref = nullptr;  // the value inside the engine's variables
    Value temp;            // or a value read from a record
    bool inTemp = false;

    ValueDictionary* parentDictionary = nullptr;  // a scope, or a dictionary in the variables
    ValueList* parentList = nullptr;
    KeyValueObject* parentObject = nullptr;
    ObjectRef parentHeld;  // keeps parentObject alive when only a temporary held it
    std::string_view parentKey;

    const Value& value() const { return inTemp ? temp : *ref; }
    Value* mutableValue() { return inTemp ? &temp : ref; }
};

TemplateEngine::TemplateEngine() {
    resolveLocales();
    loadMarker(std::make_shared<StandardMarkers>(*this));
    loadFilter(std::make_shared<StandardFilters>(*this));
    registerMarkerType("StandardMarkers", [](TemplateEngine& e) { return std::make_shared<StandardMarkers>(e); });
    registerFilterType("StandardFilters", [](TemplateEngine& e) { return std::make_shared<StandardFilters>(e); });
    registerMarkerType("DXDecimalMathTemplateMarker",
                       [](TemplateEngine& e) { return std::make_shared<DXDecimalMathTemplateMarker>(e); });
    registerFilterType("DXCurrencyTemplateFilter",
                       [](TemplateEngine& e) { return std::make_shared<DXCurrencyTemplateFilter>(e); });
    registerFilterType("DXIncomeFromMonthYear", [](TemplateEngine&) { return std::make_shared<DXIncomeFromMonthYear>(); });
}

std::unique_ptr<TemplateEngine> TemplateEngine::create() {
    auto engine = std::make_unique<TemplateEngine>();
    engine->setMatcher(std::make_unique<TemplateMatcher>(*engine));
    return engine;
}

TemplateEngine::~TemplateEngine() = default;

void TemplateEngine::loadMarker(std::shared_ptr<TemplateMarker> marker) {
    if (!marker) return;
    bool registered = false;
    for (auto& name : marker->markers()) {
        if (markers_.try_emplace(name, marker).second) registered = true;
    }
    if (registered) markerObjects_.push_back(std::move(marker));
}

void TemplateEngine::loadFilter(std::shared_ptr<TemplateFilter> filter) {
    if (!filter) return;
    for (auto& name : filter->filters()) filters_.try_emplace(name, filter);
}

void TemplateEngine::registerMarkerType(std::string typeName, MarkerFactory factory) {
    markerTypes_[std::move(typeName)] = std::move(factory);
}

void TemplateEngine::registerFilterType(std::string typeName, FilterFactory factory) {
    filterTypes_[std::move(typeName)] = std::move(factory);
}

bool TemplateEngine::loadTypeNamed(std::string_view typeName) {
    if (auto it = filterTypes_.find(typeName); it != filterTypes_.end()) {
        loadFilter(it->second(*this));
        return true;
    }
    if (auto it = markerTypes_.find(typeName); it != markerTypes_.end()) {
        loadMarker(it->second(*this));
        return true;
    }
    return false;
}

void TemplateEngine::setObject(std::string key, Value value) {
    noteGlobalKey(key);
    globals_[std::move(key)] = std::move(value);
}

Value TemplateEngine::objectForKey(std::string_view key) const {
    auto it = globals_.find(key);
    return it == globals_.end() ? Value() : it->second;
}

void TemplateEngine::addEntriesFromDictionary(const ValueDictionary& entries) {
    for (const auto& [key, value] : entries) {
        noteGlobalKey(key);
        globals_[key] = value;
    }
}

void TemplateEngine::resolveLocales() {
    const UserLocale& user = userLocale_ ? *userLocale_ : UserLocale::process();
    for (LocaleCategory category : {LocaleCategory::Monetary, LocaleCategory::Numeric, LocaleCategory::Time,
                                    LocaleCategory::Collate, LocaleCategory::Paper}) {
        FormatterLocale& locale = formattingLocales_[static_cast<size_t>(category)];
        locale = user.of(category);
        if (!localeIdentifier_.empty()) locale.localeName = localeIdentifier_;
        if (!timeZoneIdentifier_.empty()) locale.timeZoneId = timeZoneIdentifier_;
    }
}

void TemplateEngine::presetGlobals() {
    globals_["engine"] = ValueDictionary{{"delimiters", ValueDictionary{
                                                            {"markerStart", markerStartDelimiter_},
                                                            {"markerEnd", markerEndDelimiter_},
                                                            {"expressionStart", expressionStartDelimiter_},
                                                            {"expressionEnd", expressionEndDelimiter_},
                                                            {"filter", filterDelimiter_},
                                                        }}};
    for (const char* name : {"true", "YES", "yes"}) globals_[name] = true;
    for (const char* name : {"false", "NO", "no"}) globals_[name] = false;
    for (const char* name : {"engine", "true", "YES", "yes", "false", "NO", "no"}) noteGlobalKey(name);
}

TemplateEngine::Walk TemplateEngine::walk(std::string_view name) {
    Walk w;
    size_t dot = name.find('.');
    std::string_view first = name.substr(0, dot);

    // The first key picks the scope: template variables, globals, then the open
    // blocks from the innermost. An entry holding none counts as absent.
    auto take = [&](ValueDictionary& scope) {
        auto it = scope.find(first);
        if (it == scope.end() || it->second.isNone()) return false;
        w.ref = &it->second;
        w.parentDictionary = &scope;
        w.parentKey = first;
        return true;
    };
    // Most names are block variables: a bit per key spares searching the scopes
    // that cannot hold the name.
    const uint64_t bit = keyBit(first);
    bool inScope = (templateVariables_ && (templateKeys_ & bit) && take(*templateVariables_)) ||
                   ((globalKeys_ & bit) && take(globals_));
    for (auto it = openBlocks_.rbegin(); !inScope && it != openBlocks_.rend(); ++it) inScope = take(it->vars);
    if (!inScope) return Walk{};

    // Each further key is a key lookup; on a list that answers nothing, the key's
    // leading digits index it.
    while (dot != std::string_view::npos) {
        name.remove_prefix(dot + 1);
        dot = name.find('.');
        std::string_view key = name.substr(0, dot);
        Value* current = w.mutableValue();
        bool stepped = false;
        if (auto dictionary = current->dictionaryValue()) {
            auto it = dictionary->find(key);
            if (it != dictionary->end() && !it->second.isNone()) {
                w.parentList = nullptr;
                w.parentObject = nullptr;
                if (w.inTemp) {
                    w.parentDictionary = nullptr;  // a record's dictionary: a copy, not changeable here
                    Value next = std::move(it->second);
                    w.temp = std::move(next);
                } else {
                    w.parentDictionary = dictionary;
                    w.ref = &it->second;
                }
                stepped = true;
            }
        } else if (auto object = current->objectValue()) {
            Value next = readRecord(*object, key);
            if (!next.isNone()) {
                // A record inside the variables outlives the walk; one read from
                // another record lives only in the temporary about to be replaced.
                if (w.inTemp) w.parentHeld = *object;
                w.parentObject = object->get();
                w.temp = std::move(next);
                w.inTemp = true;
                w.parentDictionary = nullptr;
                w.parentList = nullptr;
                stepped = true;
            }
        } else if (auto list = current->listValue()) {
            auto index = leadingIndex(key);
            if (index && *index < list->size()) {
                w.parentDictionary = nullptr;
                w.parentObject = nullptr;
                if (w.inTemp) {
                    w.parentList = nullptr;
                    Value next = std::move((*list)[*index]);
                    w.temp = std::move(next);
                } else {
                    w.parentList = list;
                    w.ref = &(*list)[*index];
                }
                stepped = !w.value().isNone();
            }
        }
        if (!stepped) return Walk{};
        w.parentKey = key;
    }
    w.found = true;
    return w;
}

// The reading half of walk, for every variable a template prints or tests: it
// takes the same steps without keeping where each value lives.
const Value* TemplateEngine::findVariable(std::string_view name, Value& scratch) {
    if (CompiledPath* path = compiledPathOf(name)) return findCompiled(*path, scratch);
    size_t dot = name.find('.');
    const std::string_view first = name.substr(0, dot);
    const Value* current = firstOfPath(first, keyBit(first), nullptr);
    bool inScratch = false;  // a value read from a record, held by scratch
    while (current && dot != std::string_view::npos) {
        name.remove_prefix(dot + 1);
        dot = name.find('.');
        const std::string_view key = name.substr(0, dot);
        current = stepInto(current, key, scratch, inScratch,
                           [&](const ObjectRef& object) { return readRecord(object, key); });
    }
    return current;
}

TemplateEngine::CompiledPath TemplateEngine::compilePath(std::string_view name) {
    CompiledPath path;
    for (size_t at = 0;;) {
        const size_t dot = name.find('.', at);
        const std::string_view key = name.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at);
        path.steps.push_back(PathStep{key});
        if (dot == std::string_view::npos) break;
        at = dot + 1;
    }
    path.firstIndex = keyIndex(path.steps.front().key);
    path.firstId = firstIds_.try_emplace(path.steps.front().key, uint32_t(firstIds_.size() + 1)).first->second;
    path.firstBit = uint64_t(1) << path.firstIndex;
    return path;
}

TemplateEngine::CompiledPath* TemplateEngine::compiledPathOf(std::string_view name) {
    const TemplateMatch* match = currentMatch_;
    if (!match || match->index == TemplateMatch::noIndex) return nullptr;
    // By address: only the tag's own words, never an equal text from elsewhere.
    const bool isName = match->name && name.data() == match->name->data() && name.size() == match->name->size();
    size_t arg = 0;
    if (!isName) {
        const std::string* args = match->args.data();
        const size_t count = match->args.size();
        while (arg < count && args[arg].data() != name.data()) ++arg;
        if (arg == count || args[arg].size() != name.size()) return nullptr;
    }
    if (compiledTags_.size() <= match->index) compiledTags_.resize(match->index + 1);
    CompiledTag& compiled = compiledTags_[match->index];
    if (!compiled.built) [[unlikely]] {
        compiled.built = true;
        if (match->name) compiled.name = compilePath(*match->name);
        compiled.args.reserve(match->args.size());
        for (const auto& word : match->args) compiled.args.push_back(compilePath(word));
    }
    return isName ? &*compiled.name : &compiled.args[arg];
}

const Value* TemplateEngine::firstOfPath(std::string_view first, uint64_t bit, const Value** global, size_t* depth) {
    auto live = [](const Value* value) { return value && !value->isNone() ? value : nullptr; };
    if (depth) *depth = noBlock;
    if (templateVariables_ && (templateKeys_ & bit))
        if (const Value* value = live(entryOf(*templateVariables_, first))) return value;
    if (global && *global) {
        if (!(*global)->isNone()) return *global;
    } else if (globalKeys_ & bit) {
        if (const Value* value = live(entryOf(globals_, first))) {
            if (global) *global = value;
            return value;
        }
    }
    // Most blocks (an if's) hold no variables.
    for (size_t at = openBlocks_.size(); at-- > 0;) {
        const BlockFrame& block = openBlocks_.at(at);
        if (!block.vars.empty())
            if (const Value* value = live(entryOf(block.vars, first))) {
                if (depth) *depth = at;
                return value;
            }
    }
    return nullptr;
}

// findVariable's steps along a compiled path.
const Value* TemplateEngine::findCompiled(CompiledPath& path, Value& scratch) {
    const Value* current = nullptr;
    const std::string_view first = path.steps.front().key;
    const uint64_t writes = writesByKey_[path.firstIndex];
    FirstFound& found = firstFound_[path.firstIndex];
    // The block is checked first: a closed one's variables are gone.
    if (found.value && found.writes == writes && found.id == path.firstId &&
        (found.depth == noBlock ||
         (found.depth < openBlocks_.size() && openBlocks_.at(found.depth).serial == found.serial)) &&
        !found.value->isNone()) {
        current = found.value;
    } else {
        size_t depth = noBlock;
        current = firstOfPath(first, path.firstBit, &path.global, &depth);
        found = FirstFound{path.firstId, current, writes, depth, depth == noBlock ? 0 : openBlocks_.at(depth).serial};
    }
    bool inScratch = false;  // a value read from a record, held by scratch
    for (size_t i = 1; current && i < path.steps.size(); ++i) {
        PathStep& step = path.steps[i];
        current = stepInto(current, step.key, scratch, inScratch,
                           [&](const ObjectRef& object) { return readStep(object, step); });
    }
    return current;
}

// A stored record answers from its class's property table: the property a step
// named on a record of that class is kept, so the next record of the class is
// read without looking the name up again. The same answer as readValueForKey.
Value TemplateEngine::readStep(const ObjectRef& object, PathStep& step) {
    const KeyValueObject& record = *object;
    const std::type_info& type = typeid(record);
    if (step.recordType != &type) {
        const auto* stored = dynamic_cast<const DXBaseObject*>(&record);
        step.recordType = &type;
        step.table = stored ? &stored->propertyTable() : nullptr;
        step.property = step.table ? step.table->find(step.key) : nullptr;
    }
    if (step.table && &static_cast<const DXBaseObject&>(record).propertyTable() == step.table) {
        if (!step.property) return Value();
        // A stored property is read as it is; a computed one may be kept.
        if (step.property->set) return step.property->get(record);
        return readRecord(object, step.key, step.property);
    }
    return readRecord(object, step.key);
}

Value* TemplateEngine::variableSlot(std::string_view name) {
    noteWrite(name);  // the caller may change it through the slot
    Value scratch;
    const Value* found = findVariable(name, scratch);
    // Anything but scratch lies in the engine's own variables.
    return found && found != &scratch ? const_cast<Value*>(found) : nullptr;
}

Value TemplateEngine::resolveVariable(std::string_view name) {
    Value scratch;
    const Value* value = findVariable(name, scratch);
    return value ? *value : Value();
}

void TemplateEngine::setValue(Value value, std::string_view name, bool forceCurrentStackFrame) {
    noteWrite(name);
    // A plain name that has a value lives in a scope: changed where it is found,
    // without the walk's record of parents (a loop's running totals).
    if (!forceCurrentStackFrame && name.find('.') == std::string_view::npos) {
        if (Value* slot = variableSlot(name)) {
            *slot = std::move(value);
            return;
        }
    }
    Walk w = walk(name);
    if (w.found && !forceCurrentStackFrame) {
        // A record is not told of a value it already has.
        if (w.parentObject && w.value() == value) return;
        if (w.parentList) {
            if (auto index = leadingIndex(w.parentKey); index && *index < w.parentList->size())
                (*w.parentList)[*index] = std::move(value);
        } else if (w.parentObject) {
            w.parentObject->setValueForKey(w.parentKey, value);  // a refusal is ignored
        } else if (w.parentDictionary) {
            auto it = w.parentDictionary->find(w.parentKey);
            if (it != w.parentDictionary->end()) it->second = std::move(value);
        }
        // Otherwise it lives in a copy read from a record: nothing to change.
        return;
    }
    if (!openBlocks_.empty()) {
        openBlocks_.back().vars[std::string(name)] = std::move(value);
    } else if (templateVariables_) {
        templateKeys_ |= keyBit(name.substr(0, name.find('.')));
        (*templateVariables_)[std::string(name)] = std::move(value);
    }
}

// A computed property is made anew at each read. Keeping what was read (a few
// hundred slots, each holding its record) cost the reports more than making
// the values again: each reused slot let go of a record the row no longer
// touched. The costly relations keep their own answers (a transaction its invoice).
Value TemplateEngine::readRecord(const ObjectRef& object, std::string_view key,
                                 const PropertyTable::Property* computedProperty) {
    if (computedProperty) return computedProperty->get(*object);
    bool computed = false;
    return object->readValueForKey(key, computed);
}

// Names are only ever added to the registries, never replaced or removed, so a
// tag's marker or filter, once found, stays what it is for the whole run; a name
// not found yet may still be loaded later and is looked up again.
TemplateMarker* TemplateEngine::lookUpMarker(const TemplateMatch& match) {
    if (!match.name) return nullptr;
    const bool cached = match.index != TemplateMatch::noIndex;
    if (cached && match.index < markerOfTag_.size() && markerOfTag_[match.index]) return markerOfTag_[match.index];
    auto found = markers_.find(*match.name);
    if (found == markers_.end()) return nullptr;
    if (cached) {
        if (markerOfTag_.size() <= match.index) markerOfTag_.resize(match.index + 1, nullptr);
        markerOfTag_[match.index] = found->second.get();
    }
    return found->second.get();
}

TemplateFilter* TemplateEngine::lookUpFilter(const TemplateMatch& match) {
    if (!match.filter) return nullptr;
    const bool cached = match.index != TemplateMatch::noIndex;
    if (cached && match.index < filterOfTag_.size() && filterOfTag_[match.index]) return filterOfTag_[match.index];
    auto found = filters_.find(*match.filter);
    if (found == filters_.end()) return nullptr;
    if (cached) {
        if (filterOfTag_.size() <= match.index) filterOfTag_.resize(match.index + 1, nullptr);
        filterOfTag_[match.index] = found->second.get();
    }
    return found->second.get();
}

const TemplateEngine::BlockWords& TemplateEngine::blockWordsOf(TemplateMarker& handler, const TemplateMatch& match,
                                                              const std::string& name) {
    auto answer = [&] {
        BlockWords words;
        words.known = true;
        if (auto names = handler.endMarkersForMarker(name))
            words.endNames = std::make_shared<const std::vector<std::string>>(std::move(*names));
        words.args = std::make_shared<const std::vector<std::string>>(match.args);
        return words;
    };
    if (match.index == TemplateMatch::noIndex) return uncachedWords_ = answer();
    if (blockWordsOfTag_.size() <= match.index) blockWordsOfTag_.resize(match.index + 1);
    BlockWords& words = blockWordsOfTag_[match.index];
    if (!words.known) words = answer();
    return words;
}

std::string TemplateEngine::localized(std::string_view text) const {
    return localizer_ ? localizer_(text) : std::string(text);
}

void TemplateEngine::reportError(std::string_view message, int code, bool continuing) {
    reportError(message, code, continuing, currentTag_);
}

void TemplateEngine::reportError(std::string_view message, int code, bool continuing, TemplateRange where,
                                 std::string expected) {
    if (!delegate_) return;
    // A fault repeated by a loop is told a bounded number of times; an error that
    // ends the run is always told.
    // (A block ended without its block is flagged continuing, yet ends the run.)
    const bool endsRun = !continuing || code == int(TemplateEngineErrorCode::BlockEndedWithoutBlock);
    if (!endsRun && errorsThisRun_ >= budget_.maxReportedErrors) {
        if (errorsThisRun_ > budget_.maxReportedErrors) return;
        ++errorsThisRun_;
        message = msg::tooManyErrors;
        code = int(TemplateEngineErrorCode::TooManyErrors);
        expected.clear();
        std::string text = msg::fillMessage(message, {std::to_string(budget_.maxReportedErrors)});
        delegate_->templateEngineEncounteredError(*this, TemplateEngineError{code, localized(text), 0, 0, templateName_, {}},
                                                  continuing);
        return;
    }
    ++errorsThisRun_;
    std::string text = localized(message);
    if (!continuing) text = msg::fillMessage(msg::fatalFormat, {localized(msg::fatalError), text});
    TemplateEngineError error{code, std::move(text), 0, 0, templateName_, std::move(expected)};
    if (where.location >= 0 && where.location != TemplateRange::notFound && where.location <= template_.length()) {
        auto position = template_.positionOf(where.location);
        error.line = position.line;
        error.column = position.column;
    }
    delegate_->templateEngineEncounteredError(*this, error, continuing);
}

std::string TemplateEngine::tagText(std::string_view name) const {
    return markerStartDelimiter_ + " " + std::string(name) + " " + markerEndDelimiter_;
}

void TemplateEngine::finishRun() {
    currentMatch_ = nullptr;  // the matcher's words go with the run
    // A marker may load more markers while being told; walk a snapshot.
    auto markers = markerObjects_;
    for (auto& marker : markers) marker->engineFinishedProcessingTemplate();
    if (delegate_) delegate_->templateEngineFinishedProcessingTemplate(*this);
}

std::optional<std::string> TemplateEngine::processTemplate(std::string_view text, const ValueDictionary* variables) {
    using Code = TemplateEngineErrorCode;
    openBlocks_.clear();
    resolveLocales();
    presetGlobals();
    outputDisabledCount_ = 0;
    currentTag_ = {TemplateRange::notFound, 0};
    errorsThisRun_ = 0;
    const bool tooLong = text.size() > budget_.maxTemplateBytes;
    template_ = tooLong ? TemplateText() : TemplateText(text);
    const int64_t length = template_.length();
    // Value copies lists and dictionaries all the way down and shares records.
    templateVariables_ = variables ? std::optional<ValueDictionary>(*variables) : std::nullopt;
    templateKeys_ = 0;
    if (variables)
        for (const auto& [key, value] : *variables) templateKeys_ |= keyBit(key);
    remainingRange_ = {0, length};
    literal_ = false;

    if (!matcher_) {
        reportError(msg::noMatcher, int(Code::NoMatcher), false);
        return std::nullopt;
    }
    if (tooLong) {
        reportError(msg::fillMessage(msg::templateTooLong,
                                     {std::to_string(text.size()), std::to_string(budget_.maxTemplateBytes)}),
                    int(Code::BudgetExceeded), false);
        finishRun();
        return std::string();
    }
    matcher_->engineSettingsChanged();
    markerOfTag_.clear();
    filterOfTag_.clear();
    blockWordsOfTag_.clear();
    quietStretchOfTag_.clear();
    quietWatch_ = QuietWatch{};
    compiledTags_.clear();
    for (FirstFound& found : firstFound_) found = FirstFound{};
    firstIds_.clear();
    currentMatch_ = nullptr;
    // Runs of one engine tend to print alike (a theme rendered again): start at
    // the size of the last output, with room for a little more, so a large page
    // is not copied while it grows.
    std::string output;
    constexpr size_t largestHint = size_t(16) << 20;
    const size_t expected = std::min(lastOutputSize_ + lastOutputSize_ / 8, largestHint);
    output.reserve(std::max(template_.utf8().size() + template_.utf8().size() / 2, expected));
    Value scratch;
    int64_t tags = 0, passes = 0;
    // Ends the run at a limit or a failure: the output so far is the result.
    auto stop = [&](std::string message, Code code) {
        reportError(message, int(code), false);
        finishRun();
        lastOutputSize_ = output.size();
        return std::move(output);
    };

    // Prints a tag's value through its filter, when output is on.
    auto print = [&](const TemplateMatch& match, const Value& result) {
        if (!isOutputEnabled()) return;
        TemplateFilter* filter = match.filter ? lookUpFilter(match) : nullptr;
        if (!filter) {
            appendTemplateText(output, result);
            return;
        }
        const Value filtered = [&]() -> Value {
            try {
                return filter->filterInvoked(*match.filter, match.filterArgs, result);
            } catch (const std::exception& e) {
                reportError(msg::fillMessage(msg::filterFailed, {*match.filter, e.what()}), int(Code::FilterFailed),
                            true);
                return result;
            }
        }();
        appendTemplateText(output, filtered);
    };

    try {
        while (remainingRange_.location != TemplateRange::notFound) {
            if (output.size() > budget_.maxOutputBytes)
                return stop(msg::fillMessage(msg::outputTooLong, {std::to_string(budget_.maxOutputBytes)}),
                            Code::BudgetExceeded);
            const TemplateMatch* match = matcher_->firstMarkerWithinRange(remainingRange_);
            if (matcher_->workExhausted()) {
                currentTag_ = match ? match->range : TemplateRange{remainingRange_.location, 0};
                return stop(std::string(msg::tooMuchMatching), Code::BudgetExceeded);
            }
            if (!match) {
                if (isOutputEnabled()) output += template_.slice(remainingRange_.location, remainingRange_.length);
                if (!openBlocks_.empty()) {
                    std::string names;
                    for (const auto& block : openBlocks_) {
                        if (!names.empty()) names += ", ";
                        names += block.name;
                    }
                    // Where the innermost open block began, and the tag that would close it.
                    const BlockFrame& innermost = openBlocks_.back();
                    reportError(msg::fillMessage(msg::blocksLeftOpen,
                                                 {std::to_string(openBlocks_.size()),
                                                  openBlocks_.size() == 1 ? msg::oneBlockWas : msg::blocksWere, names}),
                                int(Code::BlocksLeftOpen), true, innermost.startMarkerRange,
                                innermost.endNames->empty() ? std::string() : tagText(innermost.endNames->front()));
                }
                remainingRange_.location = TemplateRange::notFound;
                break;
            }
            const TemplateRange tag = match->range;
            currentTag_ = tag;
            currentMatch_ = match;
            if (++tags > budget_.maxTags)
                return stop(msg::fillMessage(msg::tooManyTags, {std::to_string(budget_.maxTags)}), Code::BudgetExceeded);
            if (quietWatch_.active) {
                if (isOutputEnabled()) {
                    // Switched on by a tag that was not watched: no stretch to keep.
                    quietWatch_.active = false;
                    quietStretchOfTag_[quietWatch_.opener].resumeAt = -2;
                } else {
                    ++quietWatch_.tags;
                    quietWatch_.depthBefore = openBlocks_.size();
                }
            }
            if (isOutputEnabled())
                output += template_.slice(remainingRange_.location, tag.location - remainingRange_.location);
            remainingRange_ = {tag.end(), length - tag.end()};

            static const std::string noName;
            const std::string& name = match->name ? *match->name : noName;
            if (match->name && (std::string_view(name) == literalStartMarker_ ||
                                std::string_view(name) == literalEndMarker_))
                quietWatch_.quiet = false;
            if (match->name && std::string_view(name) == literalStartMarker_) {
                if (literal_ && isOutputEnabled())
                    output += template_.slice(tag.location, tag.length);
                else
                    literal_ = true;
                continue;
            }
            if (match->name && std::string_view(name) == literalEndMarker_) {
                literal_ = false;
                continue;
            }
            if (literal_ && isOutputEnabled()) {
                output += template_.slice(tag.location, tag.length);
                continue;
            }

            if (match->type == TemplateMatch::Type::Expression) {
                // A value that is not printed is not looked up (nor reported missing).
                if (!isOutputEnabled()) continue;
                const Value* result = match->name ? findVariable(name, scratch) : nullptr;
                if (!result) {
                    // A loop repeats the fault on every row: past the errors told,
                    // the message is not even written.
                    if (delegate_ && errorsThisRun_ <= budget_.maxReportedErrors)
                        reportError(msg::fillMessage(msg::notValid, {name, msg::wordVariable}),
                                    int(Code::InvalidVariable), true);
                    continue;
                }
                print(*match, *result);
            } else {
                TemplateMarker* handler = lookUpMarker(*match);
                if (!handler) {
                    // A marker loaded later may take the name: never stepped over.
                    quietWatch_.quiet = false;
                    reportError(msg::fillMessage(msg::notValid, {name, msg::wordMarker}), int(Code::InvalidMarker), true);
                    continue;
                }
                const bool enabledBefore = isOutputEnabled();
                TemplateMarkerCall call;
                call.outputEnabled = enabledBefore;
                call.nextRange = remainingRange_;
                const BlockFrame* current =
                    !openBlocks_.empty() && openBlocks_.back().opener == handler ? &openBlocks_.back() : nullptr;
                // Taken as the call returns it: a tag's value is made once, not
                // moved into a value made empty beforehand.
                std::optional<std::string> failure;
                const Value markerResult = [&]() -> Value {
                    try {
                        return handler->markerEncountered(name, match->args, tag, call, current);
                    } catch (const std::exception& e) {
                        failure = e.what();
                        return Value();
                    }
                }();
                if (failure) return stop(msg::fillMessage(msg::markerFailed, {name, *failure}), Code::MarkerFailed);

                if (call.outputEnabled != enabledBefore) outputDisabledCount_ += call.outputEnabled ? -1 : 1;

                const TemplateRange next = call.nextRange;
                if (next.location < 0 || next.length < 0 || next.location > length || next.length > length - next.location) {
                    reportError(msg::fillMessage(msg::invalidResumeRange, {name}), int(Code::InvalidResumeRange), false);
                    finishRun();
                    return output;
                }
                // Resuming before the tag just handled is another pass of a loop.
                if (next.location < tag.end() && ++passes > budget_.maxLoopPasses)
                    return stop(msg::fillMessage(msg::tooManyPasses, {std::to_string(budget_.maxLoopPasses)}),
                                Code::BudgetExceeded);
                remainingRange_ = next;

                bool pushed = false;
                if (call.blockEnded && !call.blockStarted) {
                    if (!current || std::find(openBlocks_.back().endNames->begin(), openBlocks_.back().endNames->end(),
                                              name) == openBlocks_.back().endNames->end()) {
                        std::string message =
                            openBlocks_.empty()
                                ? msg::fillMessage(msg::nonExistentBlockEnded, {name})
                                : msg::fillMessage(msg::blockEndedOutOfOrder, {name, openBlocks_.back().name});
                        std::string expected;
                        if (!openBlocks_.empty() && !openBlocks_.back().endNames->empty())
                            expected = tagText(openBlocks_.back().endNames->front());
                        reportError(message, int(Code::BlockEndedWithoutBlock), true, tag, std::move(expected));
                        finishRun();
                        return output;
                    }
                    if (delegate_) delegate_->templateEngineBlockEnded(*this, openBlocks_.back());
                    openBlocks_.pop();
                } else if (call.blockEnded && call.blockStarted) {
                    reportError(msg::fillMessage(msg::blockStartedAndEnded, {name}), int(Code::BlockStartedAndEnded), true);
                } else if (call.blockStarted) {
                    const BlockWords& words = blockWordsOf(*handler, *match, name);
                    if (!words.endNames) {
                        quietWatch_.quiet = false;
                        reportError(msg::fillMessage(msg::noEndMarkers, {name}), int(Code::BlockWithoutEndMarkers), true);
                        continue;
                    }
                    if (openBlocks_.size() >= budget_.maxOpenBlocks)
                        return stop(msg::fillMessage(msg::nestedTooDeep, {std::to_string(budget_.maxOpenBlocks)}),
                                    Code::BudgetExceeded);
                    // A loop reopens the blocks it closed on the last pass: the
                    // frame left at this depth mostly holds this tag's words already.
                    BlockFrame& frame = openBlocks_.push();
                    if (frame.name != name) frame.name = name;
                    if (frame.endNames != words.endNames) frame.endNames = words.endNames;
                    if (frame.args != words.args) frame.args = words.args;
                    frame.startMarkerRange = tag;
                    frame.opener = handler;
                    if (delegate_) delegate_->templateEngineBlockStarted(*this, openBlocks_.back());
                    pushed = true;
                }
                const bool setsVariables = !call.newVariables.empty();
                for (auto& [variable, value] : call.newVariables) setValue(std::move(value), variable, pushed);

                if (quietWatch_.active) {
                    if (!handler->isQuietWhileOutputOff(name) || next.location != tag.end() || setsVariables)
                        quietWatch_.quiet = false;
                    if (isOutputEnabled()) {
                        // The tag that ends the stretch: kept when all before it
                        // were quiet, told nothing and closed what they opened.
                        const bool keep = quietWatch_.quiet && quietWatch_.depthBefore == quietWatch_.depth &&
                                          errorsThisRun_ == quietWatch_.errors;
                        quietStretchOfTag_[quietWatch_.opener] =
                            keep ? QuietStretch{tag.location, quietWatch_.tags - 1} : QuietStretch{-2, 0};
                        quietWatch_.active = false;
                    }
                } else if (enabledBefore && !isOutputEnabled() && match->index != TemplateMatch::noIndex &&
                           next.location == tag.end() && !literal_ && (!delegate_ || !delegate_->wantsBlockEvents())) {
                    if (quietStretchOfTag_.size() <= match->index) quietStretchOfTag_.resize(match->index + 1);
                    const QuietStretch& known = quietStretchOfTag_[match->index];
                    if (known.resumeAt == -1) {
                        quietWatch_ = QuietWatch{true, true, match->index, openBlocks_.size(), 0, 0, errorsThisRun_};
                    } else if (known.resumeAt >= 0 && known.tags <= budget_.maxTags - tags) {
                        tags += known.tags;
                        remainingRange_ = {known.resumeAt, length - known.resumeAt};
                    }
                }

                if (markerResult.isNone()) continue;  // a marker that prints nothing
                print(*match, markerResult);
            }
        }
    } catch (const std::exception& e) {
        // A record's property or a delegate failed (or memory ran out): the
        // rendering ends as a template error, never as an exception to the caller.
        return stop(msg::fillMessage(msg::tagFailed, {template_.slice(currentTag_.location, currentTag_.length), e.what()}),
                    Code::MarkerFailed);
    }
    if (output.size() > budget_.maxOutputBytes)
        return stop(msg::fillMessage(msg::outputTooLong, {std::to_string(budget_.maxOutputBytes)}),
                    Code::BudgetExceeded);
    currentTag_ = {TemplateRange::notFound, 0};
    finishRun();
    lastOutputSize_ = output.size();
    return output;
}

namespace {

// Template files come from users: UTF-8 mostly, sometimes UTF-16 from an editor
// that writes a byte order mark, now and then a legacy single-byte encoding.
std::optional<std::string> decodeTemplateFile(const std::string& bytes) {
    auto startsWith = [&](std::initializer_list<unsigned char> prefix) {
        if (bytes.size() < prefix.size()) return false;
        size_t i = 0;
        for (unsigned char c : prefix)
            if (static_cast<unsigned char>(bytes[i++]) != c) return false;
        return true;
    };
    auto convert = [&](const char* charset, size_t skip) -> std::optional<std::string> {
        icu::UnicodeString text(bytes.data() + skip, static_cast<int32_t>(bytes.size() - skip), charset);
        if (text.isBogus()) return std::nullopt;
        std::string out;
        text.toUTF8String(out);
        return out;
    };
    if (startsWith({0xEF, 0xBB, 0xBF})) return bytes.substr(3);
    if (startsWith({0xFF, 0xFE, 0x00, 0x00})) return convert("UTF-32LE", 4);
    if (startsWith({0x00, 0x00, 0xFE, 0xFF})) return convert("UTF-32BE", 4);
    if (startsWith({0xFF, 0xFE})) return convert("UTF-16LE", 2);
    if (startsWith({0xFE, 0xFF})) return convert("UTF-16BE", 2);

    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString probe = icu::UnicodeString::fromUTF8(bytes);
    std::string roundTrip;
    probe.toUTF8String(roundTrip);
    if (roundTrip == bytes) return bytes;  // well-formed UTF-8

    std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&status), ucsdet_close);
    const char* charset = "windows-1252";
    if (U_SUCCESS(status)) {
        ucsdet_setText(detector.get(), bytes.data(), static_cast<int32_t>(bytes.size()), &status);
        const UCharsetMatch* best = U_SUCCESS(status) ? ucsdet_detect(detector.get(), &status) : nullptr;
        const char* name = best && U_SUCCESS(status) ? ucsdet_getName(best, &status) : nullptr;
        if (name && U_SUCCESS(status)) charset = name;
    }
    return convert(charset, 0);
}

}  // namespace

std::optional<std::string> TemplateEngine::readTemplateFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    // One byte past the limit tells a file that is too long (it may grow while read).
    const size_t limit = budget_.maxTemplateBytes;
    std::string bytes;
    char chunk[1 << 16];
    while (bytes.size() <= limit && file.read(chunk, sizeof chunk).gcount() > 0)
        bytes.append(chunk, static_cast<size_t>(file.gcount()));
    if (file.bad()) return std::nullopt;
    if (bytes.size() > limit) {
        std::string previousName = std::exchange(templateName_, path.string());
        reportError(msg::fillMessage(msg::templateTooLong, {"more than " + std::to_string(limit), std::to_string(limit)}),
                    int(TemplateEngineErrorCode::BudgetExceeded), false, {TemplateRange::notFound, 0});
        templateName_ = std::move(previousName);
        return std::nullopt;
    }
    return decodeTemplateFile(bytes);
}

std::optional<std::string> TemplateEngine::processTemplateFromFile(std::string_view templateText,
                                                                   const std::filesystem::path& path,
                                                                   const ValueDictionary* variables) {
    std::string previousName = std::exchange(templateName_, path.string());
    std::optional<std::string> output = processTemplate(templateText, variables);
    templateName_ = std::move(previousName);
    return output;
}

std::optional<std::string> TemplateEngine::processTemplateInFileAtPath(const std::filesystem::path& path,
                                                                       const ValueDictionary* variables) {
    auto text = readTemplateFile(path);
    if (!text) return std::nullopt;
    return processTemplateFromFile(*text, path, variables);
}

}  // namespace vantalo
