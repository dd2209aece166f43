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
    if (const VariablePath* path = pathOfCurrentNode(name)) return findAlong(*path, scratch);
    size_t dot = name.find('.');
    const Value* current = firstOfPath(name.substr(0, dot), nullptr);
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

const VariablePath* TemplateEngine::pathOfCurrentNode(std::string_view name) const {
    const TemplateNode* node = currentNode_;
    if (!node || !currentNodeInTree_) return nullptr;
    // By address: only the tag's own words, never an equal text from elsewhere.
    if (node->name && name.data() == node->name->data())
        return name.size() == node->name->size() ? &*node->namePath : nullptr;
    const std::vector<std::string>& args = *node->args;
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i].data() == name.data()) return args[i].size() == name.size() ? &node->argPaths[i] : nullptr;
    return nullptr;
}

const Value* TemplateEngine::firstOfPath(std::string_view first, const Value** global) {
    auto live = [](const Value* value) { return value && !value->isNone() ? value : nullptr; };
    const uint64_t bit = keyBit(first);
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
    for (auto it = openBlocks_.rbegin(); it != openBlocks_.rend(); ++it)
        if (!it->vars.empty())
            if (const Value* value = live(entryOf(it->vars, first))) return value;
    return nullptr;
}

// findVariable's steps along a path of the run's tree.
const Value* TemplateEngine::findAlong(const VariablePath& path, Value& scratch) {
    StepMemo* memo = &steps_[path.firstStep];
    const Value* current = firstOfPath(path.keys.front(), &memo->global);
    bool inScratch = false;  // a value read from a record, held by scratch
    for (size_t i = 1; current && i < path.keys.size(); ++i) {
        const std::string_view key = path.keys[i];
        StepMemo& step = memo[i];
        current = stepInto(current, key, scratch, inScratch,
                           [&](const ObjectRef& object) { return readStep(object, key, step); });
    }
    return current;
}

// A stored record answers from its class's property table: the property a key
// named on a record of that class is kept, so the next record of the class is
// read without looking the name up again. The same answer as valueForKey.
Value TemplateEngine::readStep(const ObjectRef& object, std::string_view key, StepMemo& memo) {
    const KeyValueObject& record = *object;
    const std::type_info& type = typeid(record);
    if (memo.recordType != &type) {
        const auto* stored = dynamic_cast<const DXBaseObject*>(&record);
        memo.recordType = &type;
        memo.table = stored ? &stored->propertyTable() : nullptr;
        memo.property = memo.table ? memo.table->find(key) : nullptr;
    }
    if (memo.table && &static_cast<const DXBaseObject&>(record).propertyTable() == memo.table)
        return memo.property ? memo.property->get(record) : Value();
    return readRecord(object, key);
}

Value* TemplateEngine::findMutableVariable(std::string_view name) {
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
    // A plain name that has a value lives in a scope: changed where it is found,
    // without the walk's record of parents (a loop's running totals).
    if (!forceCurrentStackFrame && name.find('.') == std::string_view::npos) {
        if (Value* slot = findMutableVariable(name)) {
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
Value TemplateEngine::readRecord(const ObjectRef& object, std::string_view key) { return object->valueForKey(key); }

// Names are only ever added to the registries, never replaced or removed, so a
// node's marker or filter, once found, stays what it is for the whole run; a
// name not found yet may still be loaded later and is looked up again.
TemplateMarker* TemplateEngine::markerOf(const TemplateNode& node, Binding* binding) {
    if (binding && binding->marker) return binding->marker;
    if (!node.name) return nullptr;
    auto found = markers_.find(*node.name);
    if (found == markers_.end()) return nullptr;
    if (binding) binding->marker = found->second.get();
    return found->second.get();
}

TemplateFilter* TemplateEngine::filterOf(const TemplateNode& node, Binding* binding) {
    if (binding && binding->filter) return binding->filter;
    if (!node.filter) return nullptr;
    auto found = filters_.find(*node.filter);
    if (found == filters_.end()) return nullptr;
    if (binding) binding->filter = found->second.get();
    return found->second.get();
}

// A marker answers by name alone: asked once per node and run.
const BlockFrame::Words& TemplateEngine::endNamesOf(TemplateMarker& handler, const TemplateNode& node,
                                                    Binding* binding) {
    if (binding && binding->endNamesKnown) return binding->endNames;
    BlockFrame::Words words;
    if (auto names = handler.endMarkersForMarker(*node.name))
        words = std::make_shared<const std::vector<std::string>>(std::move(*names));
    if (!binding) return offChainEndNames_ = std::move(words);
    binding->endNamesKnown = true;
    return binding->endNames = std::move(words);
}

std::optional<size_t> TemplateEngine::quietStretchEnd(const TemplateTree& tree, size_t opener) {
    Binding& binding = bindings_[opener];
    if (binding.jump == Binding::Jump::Unknown) {
        binding.jump = Binding::Jump::None;
        using Role = TemplateMarker::OutputOffRole;
        const std::vector<TemplateNode>& nodes = tree.nodes();
        // The blocks the stretch opens, innermost last: each must be closed
        // within it by one of its own end names, from the marker that opened it.
        std::vector<std::pair<TemplateMarker*, const BlockFrame::Words*>> open;
        size_t deepest = 0;
        for (size_t k = opener + 1; k < nodes.size(); ++k) {
            const TemplateNode& node = nodes[k];
            if (node.kind == TemplateNode::Kind::End || node.kind == TemplateNode::Kind::Exhausted) break;
            if (node.name && (std::string_view(*node.name) == literalStartMarker_ ||
                              std::string_view(*node.name) == literalEndMarker_))
                break;
            if (node.kind == TemplateNode::Kind::Expression) continue;  // not even looked up while output is off
            TemplateMarker* marker = markerOf(node, &bindings_[k]);
            // A name no marker answers is reported, and may be loaded later.
            if (!marker) break;
            const Role role = marker->roleWhileOutputOff(*node.name, *node.args);
            if (role == Role::NotQuiet) break;
            if (role == Role::OpensBlock) {
                const BlockFrame::Words& endNames = endNamesOf(*marker, node, &bindings_[k]);
                if (!endNames) break;
                open.emplace_back(marker, &endNames);
                deepest = std::max(deepest, open.size());
            } else if ((role == Role::EndsBlock || role == Role::SwitchesBack) && open.empty()) {
                binding.jump = Binding::Jump::Known;
                binding.jumpTo = k;
                binding.jumpDepth = deepest;
                break;
            } else if (role == Role::EndsBlock) {
                const std::vector<std::string>& names = **open.back().second;
                if (open.back().first != marker || std::find(names.begin(), names.end(), *node.name) == names.end())
                    break;
                open.pop_back();
            }
        }
    }
    if (binding.jump != Binding::Jump::Known || openBlocks_.size() + binding.jumpDepth > budget_.maxOpenBlocks)
        return std::nullopt;
    return binding.jumpTo;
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
    if (where.location >= 0 && where.location != TemplateRange::notFound && where.location <= template_->length()) {
        auto position = template_->positionOf(where.location);
        error.line = position.line;
        error.column = position.column;
    }
    delegate_->templateEngineEncounteredError(*this, error, continuing);
}

std::string TemplateEngine::tagText(std::string_view name) const {
    return markerStartDelimiter_ + " " + std::string(name) + " " + markerEndDelimiter_;
}

void TemplateEngine::finishRun() {
    currentNode_ = nullptr;  // a marker told below reads no tag's words
    // A marker may load more markers while being told; walk a snapshot.
    auto markers = markerObjects_;
    for (auto& marker : markers) marker->engineFinishedProcessingTemplate();
    if (delegate_) delegate_->templateEngineFinishedProcessingTemplate(*this);
}

std::shared_ptr<const TemplateTree> TemplateEngine::treeOf(std::string_view text) {
    const TemplateTree::Key key{{markerStartDelimiter_, markerEndDelimiter_, expressionStartDelimiter_,
                                 expressionEndDelimiter_, filterDelimiter_},
                                budget_.maxMatchWork};
    if (auto tree = TemplateTree::cached(text, key)) {
        template_ = tree->sharedText();
        matcher_->engineSettingsChanged();
        return tree;
    }
    template_ = std::make_shared<const TemplateText>(text);
    matcher_->engineSettingsChanged();
    auto tree = TemplateTree::parse(*matcher_, template_);
    TemplateTree::remember(text, key, tree);
    return tree;
}

std::optional<std::string> TemplateEngine::processTemplate(std::string_view text, const ValueDictionary* variables) {
    using Code = TemplateEngineErrorCode;
    openBlocks_.clear();
    resolveLocales();
    presetGlobals();
    outputDisabledCount_ = 0;
    currentTag_ = {TemplateRange::notFound, 0};
    currentNode_ = nullptr;
    errorsThisRun_ = 0;
    // Value copies lists and dictionaries all the way down and shares records.
    templateVariables_ = variables ? std::optional<ValueDictionary>(*variables) : std::nullopt;
    templateKeys_ = 0;
    if (variables)
        for (const auto& [key, value] : *variables) templateKeys_ |= keyBit(key);
    literal_ = false;

    const bool tooLong = text.size() > budget_.maxTemplateBytes;
    if (!matcher_ || tooLong) {
        template_ = tooLong ? std::make_shared<const TemplateText>() : std::make_shared<const TemplateText>(text);
        remainingRange_ = {0, template_->length()};
        if (!matcher_) {
            reportError(msg::noMatcher, int(Code::NoMatcher), false);
            return std::nullopt;
        }
        reportError(msg::fillMessage(msg::templateTooLong,
                                     {std::to_string(text.size()), std::to_string(budget_.maxTemplateBytes)}),
                    int(Code::BudgetExceeded), false);
        finishRun();
        return std::string();
    }
    tree_ = treeOf(text);
    remainingRange_ = {0, template_->length()};
    bindings_.assign(tree_->nodes().size(), Binding{});
    steps_.assign(tree_->stepCount(), StepMemo{});
    return run(*tree_);
}

std::string TemplateEngine::run(const TemplateTree& tree) {
    using Code = TemplateEngineErrorCode;
    const std::vector<TemplateNode>& nodes = tree.nodes();
    const TemplateText& text = tree.text();
    const int64_t length = text.length();
    // Runs of one engine tend to print alike (a theme rendered again): start at
    // the size of the last output, with room for a little more, so a large page
    // is not copied while it grows.
    std::string output;
    constexpr size_t largestHint = size_t(16) << 20;
    const size_t expected = std::min(lastOutputSize_ + lastOutputSize_ / 8, largestHint);
    output.reserve(std::max(text.utf8().size() + text.utf8().size() / 2, expected));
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
    auto print = [&](const TemplateNode& node, Binding* binding, const Value& result) {
        if (!isOutputEnabled()) return;
        TemplateFilter* filter = node.filter ? filterOf(node, binding) : nullptr;
        if (!filter) {
            appendTemplateText(output, result);
            return;
        }
        const Value filtered = [&]() -> Value {
            try {
                return filter->filterInvoked(*node.filter, node.filterArgs, result);
            } catch (const std::exception& e) {
                reportError(msg::fillMessage(msg::filterFailed, {*node.filter, e.what()}), int(Code::FilterFailed),
                            true);
                return result;
            }
        }();
        appendTemplateText(output, filtered);
    };

    // The run follows the tree's chain from node `at`; a marker that resumes
    // where no search of the chain began sends it off the chain, to the matcher,
    // until a tag brings it back.
    size_t at = 0;
    bool onChain = true;
    TemplateNode offChain;
    auto resumeFrom = [&](TemplateRange range) {
        std::optional<size_t> node;
        if (range.end() == length) node = tree.nodeSearchedFrom(range.location);
        onChain = node.has_value();
        if (node) at = *node;
    };

    try {
        while (true) {
            if (output.size() > budget_.maxOutputBytes)
                return stop(msg::fillMessage(msg::outputTooLong, {std::to_string(budget_.maxOutputBytes)}),
                            Code::BudgetExceeded);
            const TemplateNode* node = nullptr;
            Binding* binding = nullptr;
            std::string_view before;
            if (onChain) {
                node = &nodes[at];
                binding = &bindings_[at];
                before = node->textBefore;
                ++at;
            } else {
                const TemplateMatch* match = matcher_->firstMarkerWithinRange(remainingRange_);
                if (matcher_->workExhausted()) {
                    currentTag_ = match ? match->range : TemplateRange{remainingRange_.location, 0};
                    return stop(std::string(msg::tooMuchMatching), Code::BudgetExceeded);
                }
                if (!match) {
                    offChain = TemplateNode{};
                    offChain.range = remainingRange_;
                    offChain.textBefore = text.slice(remainingRange_.location, remainingRange_.length);
                    node = &offChain;
                } else {
                    offChain = TemplateTree::nodeOf(*match, text, remainingRange_.location);
                    node = &offChain;
                }
                before = node->textBefore;
                // From behind this tag the chain is followed again, where it passes.
                if (node->kind != TemplateNode::Kind::End) resumeFrom({node->range.end(), length - node->range.end()});
            }
            if (node->kind == TemplateNode::Kind::Exhausted) {
                currentTag_ = node->range;
                return stop(std::string(msg::tooMuchMatching), Code::BudgetExceeded);
            }
            if (node->kind == TemplateNode::Kind::End) {
                if (isOutputEnabled()) output += before;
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
            const TemplateRange tag = node->range;
            currentTag_ = tag;
            currentNode_ = node;
            currentNodeInTree_ = binding != nullptr;
            if (++tags > budget_.maxTags)
                return stop(msg::fillMessage(msg::tooManyTags, {std::to_string(budget_.maxTags)}), Code::BudgetExceeded);
            if (isOutputEnabled()) output += before;
            remainingRange_ = {tag.end(), length - tag.end()};

            static const std::string noName;
            const std::string& name = node->name ? *node->name : noName;
            if (node->name && std::string_view(name) == literalStartMarker_) {
                if (literal_ && isOutputEnabled())
                    output += text.slice(tag.location, tag.length);
                else
                    literal_ = true;
                continue;
            }
            if (node->name && std::string_view(name) == literalEndMarker_) {
                literal_ = false;
                continue;
            }
            if (literal_ && isOutputEnabled()) {
                output += text.slice(tag.location, tag.length);
                continue;
            }

            if (node->kind == TemplateNode::Kind::Expression) {
                // A value that is not printed is not looked up (nor reported missing).
                if (!isOutputEnabled()) continue;
                const Value* result = !node->name      ? nullptr
                                      : binding       ? findAlong(*node->namePath, scratch)
                                                      : findVariable(name, scratch);
                if (!result) {
                    // A loop repeats the fault on every row: past the errors told,
                    // the message is not even written.
                    if (delegate_ && errorsThisRun_ <= budget_.maxReportedErrors)
                        reportError(msg::fillMessage(msg::notValid, {name, msg::wordVariable}),
                                    int(Code::InvalidVariable), true);
                    continue;
                }
                print(*node, binding, *result);
                continue;
            }

            TemplateMarker* handler = markerOf(*node, binding);
            if (!handler) {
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
                    return handler->markerEncountered(name, *node->args, tag, call, current);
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
            const bool resumesBehind = next == remainingRange_;
            remainingRange_ = next;
            if (!resumesBehind) resumeFrom(next);

            bool pushed = false;
            if (call.blockEnded && !call.blockStarted) {
                if (!current || std::find(openBlocks_.back().endNames->begin(), openBlocks_.back().endNames->end(),
                                          name) == openBlocks_.back().endNames->end()) {
                    std::string message =
                        openBlocks_.empty()
                            ? msg::fillMessage(msg::nonExistentBlockEnded, {name})
                            : msg::fillMessage(msg::blockEndedOutOfOrder, {name, openBlocks_.back().name});
                    std::string expectedTag;
                    if (!openBlocks_.empty() && !openBlocks_.back().endNames->empty())
                        expectedTag = tagText(openBlocks_.back().endNames->front());
                    reportError(message, int(Code::BlockEndedWithoutBlock), true, tag, std::move(expectedTag));
                    finishRun();
                    return output;
                }
                if (delegate_) delegate_->templateEngineBlockEnded(*this, openBlocks_.back());
                openBlocks_.pop();
            } else if (call.blockEnded && call.blockStarted) {
                reportError(msg::fillMessage(msg::blockStartedAndEnded, {name}), int(Code::BlockStartedAndEnded), true);
            } else if (call.blockStarted) {
                const BlockFrame::Words& endNames = endNamesOf(*handler, *node, binding);
                if (!endNames) {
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
                if (frame.endNames != endNames) frame.endNames = endNames;
                if (frame.args != node->args) frame.args = node->args;
                frame.startMarkerRange = tag;
                frame.opener = handler;
                if (delegate_) delegate_->templateEngineBlockStarted(*this, openBlocks_.back());
                pushed = true;
            }
            for (auto& [variable, value] : call.newVariables) setValue(std::move(value), variable, pushed);

            // Output just went off for what follows: when the tags up to the one
            // that may switch it on again are all quiet while it is off, they
            // are stepped over at once (a loop's rows skip the branch not taken).
            // A delegate that watches blocks sees every one of them instead.
            if (binding && enabledBefore && !isOutputEnabled() && resumesBehind && !literal_ &&
                (!delegate_ || !delegate_->wantsBlockEvents())) {
                const size_t opener = static_cast<size_t>(binding - bindings_.data());
                if (auto end = quietStretchEnd(tree, opener)) {
                    const int64_t skipped = static_cast<int64_t>(*end - opener - 1);
                    if (skipped <= budget_.maxTags - tags) {
                        tags += skipped;
                        at = *end;
                        remainingRange_ = {nodes[at].searchedFrom, length - nodes[at].searchedFrom};
                    }
                }
            }

            if (markerResult.isNone()) continue;  // a marker that prints nothing
            print(*node, binding, markerResult);
        }
    } catch (const std::exception& e) {
        // A record's property or a delegate failed (or memory ran out): the
        // rendering ends as a template error, never as an exception to the caller.
        return stop(msg::fillMessage(msg::tagFailed, {text.slice(currentTag_.location, currentTag_.length), e.what()}),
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
