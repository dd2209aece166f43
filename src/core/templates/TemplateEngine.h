#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "formats/FormatterLocale.h"
#include "formats/PropertyTable.h"
#include "formats/Value.h"
#include "platform/Clock.h"
#include "templates/BlockFrame.h"
#include "templates/TemplateBudget.h"
#include "templates/TemplateEngineDelegate.h"
#include "templates/TemplateFilter.h"
#include "templates/TemplateMarker.h"
#include "templates/TemplateMatcher.h"
#include "templates/TemplateRange.h"
#include "templates/TemplateText.h"
#include "templates/TemplateTree.h"

namespace vantalo {

// Turns a template and a set of named values into text. The engine knows only
// variables, blocks and the plumbing of tags; every other word of the template
// language comes from the markers and filters registered with it.
//
//   auto engine = TemplateEngine::create();          // standard markers, filters, matcher
//   engine->setDelegate(&errorLog);                    // optional: errors, block events
//   engine->loadFilter(std::make_shared<MyFilter>());  // optional
//   auto html = engine->processTemplate(text, variables);
//
// Errors never stop a run: they go to the delegate and the output produced so
// far is returned. An engine serves one run at a time, on one thread.
class TemplateEngine {
public:
    static constexpr const char* version = "1.0.0";

    using MarkerFactory = std::function<std::shared_ptr<TemplateMarker>(TemplateEngine&)>;
    using FilterFactory = std::function<std::shared_ptr<TemplateFilter>(TemplateEngine&)>;
    using Localizer = std::function<std::string(std::string_view)>;

    // Default delimiters, the standard markers and filters, no matcher.
    TemplateEngine();
    // As above, with its matcher set: ready to run.
    static std::unique_ptr<TemplateEngine> create();
    ~TemplateEngine();
    TemplateEngine(const TemplateEngine&) = delete;
    TemplateEngine& operator=(const TemplateEngine&) = delete;

    // Runs the template. `variables` is deep-copied for the run (records are
    // shared); null means the run is given no variables. nullopt only when no
    // matcher is set.
    std::optional<std::string> processTemplate(std::string_view templateText,
                                               const ValueDictionary* variables = nullptr);
    std::optional<std::string> processTemplate(std::string_view templateText, const ValueDictionary& variables) {
        return processTemplate(templateText, &variables);
    }
    // Reads the file (UTF-8, UTF-16 or UTF-32 with a byte order mark, or a
    // detected legacy encoding) and runs it; nullopt when it can't be read, is no
    // regular file, or is longer than the budget allows (that one is reported).
    // Errors of the run name the file.
    std::optional<std::string> processTemplateInFileAtPath(const std::filesystem::path& path,
                                                           const ValueDictionary* variables = nullptr);
    // The two halves of the above, for a caller that looks at the text before
    // running it: the file's text as decoded there (nullopt as there, a file too
    // long reported), and a run of that text whose errors name the file.
    std::optional<std::string> readTemplateFile(const std::filesystem::path& path);
    std::optional<std::string> processTemplateFromFile(std::string_view templateText, const std::filesystem::path& path,
                                                       const ValueDictionary* variables = nullptr);

    // Registers the object under each of its names not yet registered; a name
    // keeps its first object.
    void loadMarker(std::shared_ptr<TemplateMarker> marker);
    void loadFilter(std::shared_ptr<TemplateFilter> filter);

    // Types the load marker may create by name. Only names registered here can be
    // created: a template can never reach arbitrary code or files.
    void registerMarkerType(std::string typeName, MarkerFactory factory);
    void registerFilterType(std::string typeName, FilterFactory factory);
    // Creates and registers the type; false when no such type is registered.
    bool loadTypeNamed(std::string_view typeName);

    // Globals: engine-wide variables that survive from run to run.
    void setObject(std::string key, Value value);
    Value objectForKey(std::string_view key) const;
    void addEntriesFromDictionary(const ValueDictionary& entries);
    const ValueDictionary& globals() const { return globals_; }

    // The variable's value (template variables, then globals, then the open
    // blocks from the innermost; dotted paths; list indexes), or none.
    Value resolveVariable(std::string_view name);
    // As resolveVariable without copying: points into the engine's variables, or
    // at `scratch` for a value read from a record. Valid until the variables
    // change. Null when the variable has no value.
    const Value* findVariable(std::string_view name, Value& scratch);
    // Where setValue(value, name, false) would store when the name has a value:
    // the value inside the engine's variables, to be changed in place (a loop's
    // next element, a running total). Null when the variable has no value or is
    // read from a record.
    Value* findMutableVariable(std::string_view name);
    // Changes an existing variable where it lives, or (when it does not exist or
    // `forceCurrentStackFrame`) stores it in the innermost block, else in the
    // template variables; dropped when neither exists.
    void setValue(Value value, std::string_view name, bool forceCurrentStackFrame);
    std::optional<ValueDictionary> templateVariables() const { return templateVariables_; }

    // Tells the delegate, with the position of the tag being processed (markers
    // and filters call this while handling their tag).
    void reportError(std::string_view message, int code, bool continuing);
    // As above, at `where` in the template, with what would have been right there.
    void reportError(std::string_view message, int code, bool continuing, TemplateRange where,
                     std::string expected = {});

    // The limits of each run; see TemplateBudget.
    const TemplateBudget& budget() const { return budget_; }
    void setBudget(const TemplateBudget& budget) { budget_ = budget; }
    // The name errors give the template (its file); processTemplateInFileAtPath
    // sets it for its run.
    const std::string& templateName() const { return templateName_; }
    void setTemplateName(std::string name) { templateName_ = std::move(name); }

    // Delimiters; changes take effect at the start of the next run.
    const std::string& markerStartDelimiter() const { return markerStartDelimiter_; }
    const std::string& markerEndDelimiter() const { return markerEndDelimiter_; }
    const std::string& expressionStartDelimiter() const { return expressionStartDelimiter_; }
    const std::string& expressionEndDelimiter() const { return expressionEndDelimiter_; }
    const std::string& filterDelimiter() const { return filterDelimiter_; }
    const std::string& literalStartMarker() const { return literalStartMarker_; }
    const std::string& literalEndMarker() const { return literalEndMarker_; }
    void setMarkerStartDelimiter(std::string d) { markerStartDelimiter_ = std::move(d); }
    void setMarkerEndDelimiter(std::string d) { markerEndDelimiter_ = std::move(d); }
    void setExpressionStartDelimiter(std::string d) { expressionStartDelimiter_ = std::move(d); }
    void setExpressionEndDelimiter(std::string d) { expressionEndDelimiter_ = std::move(d); }
    void setFilterDelimiter(std::string d) { filterDelimiter_ = std::move(d); }
    void setLiteralStartMarker(std::string d) { literalStartMarker_ = std::move(d); }
    void setLiteralEndMarker(std::string d) { literalEndMarker_ = std::move(d); }

    TemplateMatcher* matcher() const { return matcher_.get(); }
    void setMatcher(std::unique_ptr<TemplateMatcher> matcher) { matcher_ = std::move(matcher); }
    TemplateEngineDelegate* delegate() const { return delegate_; }
    void setDelegate(TemplateEngineDelegate* delegate) { delegate_ = delegate; }  // not owned

    // The current (or last) run's template, its length in UTF-16 code units and
    // the part not yet processed.
    const std::string& templateContents() const { return template_->utf8(); }
    const TemplateText& templateText() const { return *template_; }
    int64_t templateLength() const { return template_->length(); }
    TemplateRange remainingRange() const { return remainingRange_; }
    const BlockStack& openBlocks() const { return openBlocks_; }
    bool isOutputEnabled() const { return outputDisabledCount_ == 0; }

    // What filters format with: an ICU locale ("en_US") and time zone
    // ("Europe/Berlin"); empty means the user's own.
    const std::string& localeIdentifier() const { return localeIdentifier_; }
    void setLocaleIdentifier(std::string id) {
        localeIdentifier_ = std::move(id);
        resolveLocales();
    }
    const std::string& timeZoneIdentifier() const { return timeZoneIdentifier_; }
    void setTimeZoneIdentifier(std::string id) {
        timeZoneIdentifier_ = std::move(id);
        resolveLocales();
    }
    // Whose locale "the user's own" is: the application's, where it gives one;
    // otherwise the process's as read at the latest launch.
    void setUserLocale(std::optional<UserLocale> locale) {
        userLocale_ = std::move(locale);
        resolveLocales();
    }
    // The locale and zone a filter of that category formats in: the identifiers
    // above where set, the user's for the rest. Filters that keep a formatter key
    // it by this, so it follows every change of locale or zone between runs.
    const FormatterLocale& formattingLocale(LocaleCategory category) const {
        return formattingLocales_[static_cast<size_t>(category)];
    }
    // The clock the now marker reads; not owned. Without one "now" is empty.
    const Clock* clock() const { return clock_; }
    void setClock(const Clock* clock) { clock_ = clock; }
    // Translates error texts; none means they stay as they are.
    void setLocalizer(Localizer localizer) { localizer_ = std::move(localizer); }

    // How long the next run's output is likely to be (a caller that renders the
    // same template again with a fresh engine knows it from the last time): a
    // page of megabytes then grows in one piece instead of being copied and
    // faulted in again at every doubling. The output of each run sets it anew.
    void setExpectedOutputSize(size_t bytes) { lastOutputSize_ = bytes; }

private:
    struct Walk;
    Walk walk(std::string_view name);
    void presetGlobals();
    void resolveLocales();
    static uint64_t keyBit(std::string_view key) {
        unsigned first = key.empty() ? 0u : static_cast<unsigned char>(key.front());
        unsigned last = key.empty() ? 0u : static_cast<unsigned char>(key.back());
        return uint64_t(1) << ((first * 7u + last * 3u + static_cast<unsigned>(key.size())) & 63u);
    }
    void noteGlobalKey(std::string_view key) { globalKeys_ |= keyBit(key); }
    std::shared_ptr<const TemplateTree> treeOf(std::string_view text);
    std::string run(const TemplateTree& tree);
    Value readRecord(const ObjectRef& object, std::string_view key);
    // What a run found out about one key of a variable path: the property it
    // named on the last record read through it, and for a path's first key the
    // global it names (globals are never removed).
    struct StepMemo {
        const std::type_info* recordType = nullptr;
        const PropertyTable* table = nullptr;  // null: not a stored record
        const PropertyTable::Property* property = nullptr;
        const Value* global = nullptr;
    };
    // The path of `name` when it is the very text of the current node's name or
    // one of its arguments (as a marker passes them on), else null.
    const VariablePath* pathOfCurrentNode(std::string_view name) const;
    const Value* findAlong(const VariablePath& path, Value& scratch);
    // The value of a path's first key in the innermost scope holding it, or null;
    // `global`, when given, keeps where a global was found.
    const Value* firstOfPath(std::string_view first, const Value** global);
    Value readStep(const ObjectRef& object, std::string_view key, StepMemo& memo);
    // What the current run bound a node of its tree to: the marker and filter
    // registered under its names (names are only ever added, so a name once
    // found stays bound), the names that close the block it opens, and where a
    // stretch of tags quiet while output is off ends behind it.
    struct Binding {
        TemplateMarker* marker = nullptr;
        TemplateFilter* filter = nullptr;
        bool endNamesKnown = false;
        BlockFrame::Words endNames;  // null: it opens none
        enum class Jump : uint8_t { Unknown, None, Known } jump = Jump::Unknown;
        size_t jumpTo = 0;
        size_t jumpDepth = 0;  // the deepest the stretch nests its own blocks
    };
    TemplateMarker* markerOf(const TemplateNode& node, Binding* binding);
    TemplateFilter* filterOf(const TemplateNode& node, Binding* binding);
    const BlockFrame::Words& endNamesOf(TemplateMarker& handler, const TemplateNode& node, Binding* binding);
    // The node that may switch output on again after `opener` switched it off,
    // when every tag between is quiet while output is off and they open and
    // close their blocks among themselves; nullopt otherwise.
    std::optional<size_t> quietStretchEnd(const TemplateTree& tree, size_t opener);
    void finishRun();
    std::string tagText(std::string_view name) const;
    std::string localized(std::string_view text) const;

    std::string markerStartDelimiter_ = "{%";
    std::string markerEndDelimiter_ = "%}";
    std::string expressionStartDelimiter_ = "{{";
    std::string expressionEndDelimiter_ = "}}";
    std::string filterDelimiter_ = "|";
    std::string literalStartMarker_ = "literal";
    std::string literalEndMarker_ = "/literal";

    BlockStack openBlocks_;
    ValueDictionary globals_;
    // One bit per key (a hash of it) ever stored in the globals or the template
    // variables: a clear bit proves the name is not there.
    uint64_t globalKeys_ = 0;
    uint64_t templateKeys_ = 0;
    int32_t outputDisabledCount_ = 0;
    std::map<std::string, std::shared_ptr<TemplateFilter>, std::less<>> filters_;
    std::map<std::string, std::shared_ptr<TemplateMarker>, std::less<>> markers_;
    std::vector<std::shared_ptr<TemplateMarker>> markerObjects_;  // each once, in registration order
    std::optional<ValueDictionary> templateVariables_;
    bool literal_ = false;
    TemplateRange remainingRange_;
    TemplateEngineDelegate* delegate_ = nullptr;
    std::unique_ptr<TemplateMatcher> matcher_;
    std::shared_ptr<const TemplateText> template_ = std::make_shared<const TemplateText>();

    std::map<std::string, MarkerFactory, std::less<>> markerTypes_;
    std::map<std::string, FilterFactory, std::less<>> filterTypes_;
    std::string localeIdentifier_;
    std::string timeZoneIdentifier_;
    std::optional<UserLocale> userLocale_;
    FormatterLocale formattingLocales_[5];  // by LocaleCategory
    const Clock* clock_ = nullptr;
    Localizer localizer_;
    size_t lastOutputSize_ = 0;
    TemplateBudget budget_;
    std::string templateName_;
    TemplateRange currentTag_{TemplateRange::notFound, 0};  // the tag being processed
    int errorsThisRun_ = 0;

    // The run's tree and what the run bound it to; both go with the run.
    std::shared_ptr<const TemplateTree> tree_;
    std::vector<Binding> bindings_;  // by node
    std::vector<StepMemo> steps_;    // by the tree's step numbers
    const TemplateNode* currentNode_ = nullptr;  // the tag being handled
    bool currentNodeInTree_ = false;             // or a tag found off the tree's chain
    BlockFrame::Words offChainEndNames_;         // what endNamesOf answered for such a tag
};

}  // namespace vantalo
