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
    // the value inside the engine's variables, to be changed in place. Null when
    // the variable has no value or is read from a record.
    Value* variableSlot(std::string_view name);
    // Changes an existing variable where it lives, or (when it does not exist or
    // `forceCurrentStackFrame`) stores it in the innermost block, else in the
    // template variables; dropped when neither exists.
    void setValue(Value value, std::string_view name, bool forceCurrentStackFrame);
    std::optional<ValueDictionary> templateVariables() const { return templateVariables_; }
    // A count that grows whenever a variable whose path starts with `firstKey`
    // may change or appear: through setValue, a slot handed out by variableSlot,
    // or a global set. While it stands, a value found earlier (with the same
    // blocks open) is still where it was and holds what it held, so a marker
    // that keeps where a variable lives need not look it up again. Names now and
    // then share a count: that only ever tells of a change that did not happen.
    uint64_t writesToVariable(std::string_view firstKey) const { return writesByKey_[keyIndex(firstKey)]; }
    // Counts a change made through a slot handed out earlier (see variableSlot).
    void noteWrite(std::string_view path) { ++writesByKey_[keyIndex(path.substr(0, path.find('.')))]; }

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
    const std::string& templateContents() const { return template_.utf8(); }
    const TemplateText& templateText() const { return template_; }
    int64_t templateLength() const { return template_.length(); }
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
    static unsigned keyIndex(std::string_view key);
    static uint64_t keyBit(std::string_view key) { return uint64_t(1) << keyIndex(key); }
    void noteGlobalKey(std::string_view key);
    // `computed`, when known, is the record's computed property of that name.
    Value readRecord(const ObjectRef& object, std::string_view key,
                     const PropertyTable::Property* computed = nullptr);
    // A variable name split once per tag of the run: its keys with what each
    // lookup needs worked out beforehand, and for each key the property it
    // named on the last record read through it.
    struct PathStep {
        std::string_view key;  // into the tag's own words, which outlive the run
        const std::type_info* recordType = nullptr;  // of the last record read here
        const PropertyTable* table = nullptr;        // its table; null: not a stored record
        const PropertyTable::Property* property = nullptr;
    };
    struct CompiledPath {
        uint64_t firstBit = 0;
        unsigned firstIndex = 0;  // keyIndex of the first key
        uint32_t firstId = 0;     // the same for every path of the run starting with that key
        std::vector<PathStep> steps;  // never empty
        // The global the first key found, once found: globals are never
        // removed, so the entry stays where it is for the engine's life.
        const Value* global = nullptr;
    };
    // Where a first key was found last, by its keyIndex: still its value while
    // no write to the name was counted and the block holding it is still open.
    // A loop's dozen tags reading "item.…" on each row look through the scopes
    // once per row.
    struct FirstFound {
        uint32_t id = 0;  // the key's firstId
        const Value* value = nullptr;
        uint64_t writes = 0;
        size_t depth = 0;     // the open block holding it, or noBlock
        uint64_t serial = 0;  // that block's serial
    };
    static constexpr size_t noBlock = SIZE_MAX;
    FirstFound firstFound_[64];
    std::map<std::string_view, uint32_t, std::less<>> firstIds_;  // keys into tags' words, for the run
    struct CompiledTag {
        bool built = false;
        std::optional<CompiledPath> name;
        std::vector<CompiledPath> args;
    };
    CompiledPath compilePath(std::string_view name);
    // The compiled path when `name` is the very text of the current tag's name
    // or one of its arguments (as a marker passes them on), else null.
    CompiledPath* compiledPathOf(std::string_view name);
    const Value* findCompiled(CompiledPath& path, Value& scratch);
    // The value of a path's first name in the innermost scope holding it, or null;
    // `global`, when given, keeps where a global was found (globals are never removed).
    const Value* firstOfPath(std::string_view first, uint64_t bit, const Value** global, size_t* depth = nullptr);
    Value readStep(const ObjectRef& object, PathStep& step);
    TemplateMarker* lookUpMarker(const TemplateMatch& match);
    TemplateFilter* lookUpFilter(const TemplateMatch& match);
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
    uint64_t writesByKey_[64] = {};  // by keyIndex of a path's first key
    int32_t outputDisabledCount_ = 0;
    std::map<std::string, std::shared_ptr<TemplateFilter>, std::less<>> filters_;
    std::map<std::string, std::shared_ptr<TemplateMarker>, std::less<>> markers_;
    std::vector<std::shared_ptr<TemplateMarker>> markerObjects_;  // each once, in registration order
    std::optional<ValueDictionary> templateVariables_;
    bool literal_ = false;
    TemplateRange remainingRange_;
    TemplateEngineDelegate* delegate_ = nullptr;
    std::unique_ptr<TemplateMatcher> matcher_;
    TemplateText template_;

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
    // Per tag of the run (by the matcher's index): the marker and filter its
    // names were found registered as. Not owned: the registries keep them.
    std::vector<TemplateMarker*> markerOfTag_;
    std::vector<TemplateFilter*> filterOfTag_;
    // Per tag of the run: the names that close the block it opens, as its marker
    // answered the first time (a marker answers by name alone; null: it opens
    // none), and its arguments, both as the block frames hold them.
    struct BlockWords {
        bool known = false;
        BlockFrame::Words endNames;
        BlockFrame::Words args;
    };
    std::vector<BlockWords> blockWordsOfTag_;
    const BlockWords& blockWordsOf(TemplateMarker& handler, const TemplateMatch& match, const std::string& name);
    BlockWords uncachedWords_;  // the answer for a tag the matcher keeps no number for
    // A stretch of tags met while output is off, each of them quiet there (see
    // TemplateMarker::isQuietWhileOutputOff): kept by the number of the tag that
    // switched output off, it tells where the tag that switches it on again
    // begins and how many tags lie between. The template does not change during
    // a run and quiet tags answer by their words alone, so the next pass through
    // that tag steps over the stretch at once: a loop's rows skip the branch not
    // taken instead of walking its tags. resumeAt -1: not known yet; -2: the
    // stretch was not quiet.
    struct QuietStretch {
        int64_t resumeAt = -1;
        int64_t tags = 0;
    };
    std::vector<QuietStretch> quietStretchOfTag_;
    // The stretch being watched on its first pass.
    struct QuietWatch {
        bool active = false;
        bool quiet = true;
        size_t opener = 0;       // the number of the tag that switched output off
        size_t depth = 0;        // open blocks just behind it
        size_t depthBefore = 0;  // open blocks before the latest tag
        int64_t tags = 0;        // tags met since, the latest one included
        int errors = 0;          // errors told before it
    };
    QuietWatch quietWatch_;
    // The tag being handled (its words live in the matcher for the run), and
    // per tag of the run its name and arguments as compiled paths.
    const TemplateMatch* currentMatch_ = nullptr;
    std::vector<CompiledTag> compiledTags_;
};

}  // namespace vantalo
