/*
 * Finds tags in the engine's UTF-16 template with one ICU pattern that offers a marker form and an
 * expression form, and splits each tag's body and filter text into words with a second pattern.
 * engineSettingsChanged has to run before any search: it rebuilds the tag pattern only when a
 * delimiter changed, aliases the engine's text without copying it, forgets earlier finds and
 * restarts the work counter. A search that runs to the end of the text is stored per start
 * location, so asking again returns the same match. Other searches share one scratch match. All
 * three compiled patterns count into one Work budget.
 */
#include "templates/TemplateMatcher.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <array>
#include <climits>
#include <deque>

#include "templates/TemplateEngine.h"

namespace vantalo {

namespace {

// A delimiter quoted for the pattern: between \Q and \E it matches literally. A
// "\E" inside the delimiter would end the quote early, so it is spelled out.
std::string quoted(const std::string& delimiter) {
    // Example: the delimiter a\Eb becomes \Qa\E\\E\Qb\E. The quote is closed, a literal backslash
    // and E follow, and the quote is reopened.
    std::string out = "\\Q";
    for (size_t i = 0; i < delimiter.size(); ++i) {
        if (delimiter.compare(i, 2, "\\E") == 0) {
            out += "\\E\\\\E\\Q";
            ++i;
        } else {
            out += delimiter[i];
        }
    }
    return out + "\\E";
}

std::string tagPattern(const std::string& start, const std::string& filter, const std::string& end) {
    std::string pattern = "(";
    pattern += quoted(start);
    // The start delimiter is group 1, the lazy body is group 2 and the optional filter text is
    // group 3. Whitespace next to the delimiters is left out of both. The bodies are lazy, so they
    // stop at the first filter or end delimiter that follows.
    pattern += ")(?:\\s+)?(.*?)(?:(?:\\s+)?";
    pattern += quoted(filter);
    pattern += "(?:\\s+)?(.*?))?(?:\\s+)?";
    pattern += quoted(end);
    return pattern;
}

// Counts the matching work of a run across all patterns. ICU calls back once per
// unit of work while a time limit is set; the limit itself is only what makes it
// count.
struct Work {
    // Callbacks so far in this run, across the tag, word and colon matchers.
    int64_t used = 0;
    int64_t limit = 0;
    // Stays true until engineSettingsChanged assigns a fresh Work.
    bool exhausted = false;

    // Returning false makes ICU abandon the match in progress with an error, which the callers
    // treat as no match.
    static UBool tick(const void* context, int32_t) {
        auto* work = static_cast<Work*>(const_cast<void*>(context));
        if (++work->used < work->limit) return true;
        work->exhausted = true;
        return false;
    }
};

// A null result means the pattern did not compile. Every user checks for null and then finds
// nothing.
std::unique_ptr<icu::RegexMatcher> compile(const std::string& pattern, Work& work) {
    UErrorCode status = U_ZERO_ERROR;
    auto matcher = std::make_unique<icu::RegexMatcher>(icu::UnicodeString::fromUTF8(pattern), 0, status);
    if (U_FAILURE(status)) return nullptr;
    // The matcher keeps a pointer to `work`, so Impl::work is later reassigned in place rather
    // than replaced, which keeps the pointer valid.
    matcher->setTimeLimit(INT32_MAX, status);
    matcher->setMatchCallback(&Work::tick, &work, status);
    if (U_FAILURE(status)) return nullptr;
    return matcher;
}

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// Memo slot values: the location was never searched, or its search found no tag. Any value of 0 or
// more indexes found.
constexpr int32_t unknown = -2;
constexpr int32_t noTag = -1;

}  // namespace

struct TemplateMatcher::Impl {
    Work work;
    std::unique_ptr<icu::RegexMatcher> tag;
    std::unique_ptr<icu::RegexMatcher> words;
    std::unique_ptr<icu::RegexMatcher> colon;
    // The delimiters the tag pattern was last compiled for, in the order marker start/end,
    // expression start/end, filter.
    std::array<std::string, 5> builtFor;
    bool built = false;
    std::string patternText;

    const icu::UnicodeString empty;  // what the helper matchers hold between uses
    icu::UnicodeString text;   // read-only alias of the engine's UTF-16 template
    // Sized to length + 1, so a search that starts exactly at the end also has a slot.
    std::vector<int32_t> memo;  // per start location: unknown, noTag, or an index into found
    std::deque<TemplateMatch> found;
    // found's elements by index: a deque's index costs a division where this costs a load.
    std::vector<const TemplateMatch*> foundByIndex;
    // Holds the result of every search that does not run to the end, so each such search
    // overwrites the previous one.
    TemplateMatch scratch;

    std::vector<std::string> split(const icu::UnicodeString& s);
    std::optional<TemplateMatch> search(TemplateRange range);
};

// The words and colon patterns do not depend on the delimiters and are compiled once here. The tag
// pattern waits for engineSettingsChanged.
TemplateMatcher::TemplateMatcher(TemplateEngine& engine) : engine_(engine), impl_(std::make_unique<Impl>()) {
    impl_->work.limit = engine_.budget().maxMatchWork;
    // A double-quoted text, a single-quoted text, or a run of non-space characters. The lookbehind
    // keeps a backslash-escaped quote inside a quoted word, and the backslash stays in the result.
    // Example: "a b" c gives a b and c.
    impl_->words = compile(R"RX("(.*?)(?<!\\)"|'(.*?)(?<!\\)'|(\S+))RX", impl_->work);
    impl_->colon = compile(R"RX(:(?:\s+)?)RX", impl_->work);
}

TemplateMatcher::~TemplateMatcher() = default;

void TemplateMatcher::engineSettingsChanged() {
    std::array<std::string, 5> delimiters = {engine_.markerStartDelimiter(), engine_.markerEndDelimiter(),
                                             engine_.expressionStartDelimiter(), engine_.expressionEndDelimiter(),
                                             engine_.filterDelimiter()};
    if (!impl_->built || delimiters != impl_->builtFor) {
        const auto& [ms, me, es, ee, f] = delimiters;
        // The marker form takes groups 1 to 3 and the expression form takes groups 4 to 6. search
        // relies on this numbering.
        impl_->patternText = "(?m)(?:" + tagPattern(ms, f, me) + "|" + tagPattern(es, f, ee) + ")";
        impl_->tag = compile(impl_->patternText, impl_->work);
        impl_->builtFor = delimiters;
        impl_->built = true;
    }
    const std::u16string& text = engine_.templateText().utf16();
    // A read-only alias: the engine's UTF-16 string must stay alive and unchanged until the next
    // call.
    impl_->text.setTo(false, text.data(), static_cast<int32_t>(text.size()));
    if (impl_->tag) impl_->tag->reset(impl_->text);
    // Memo slots and stored matches refer to the previous text, so they are dropped.
    impl_->memo.clear();
    impl_->found.clear();
    impl_->foundByIndex.clear();
    impl_->work = Work{0, engine_.budget().maxMatchWork, false};
}

bool TemplateMatcher::workExhausted() const { return impl_->work.exhausted; }

std::string TemplateMatcher::pattern() const { return impl_->patternText; }

const TemplateMatch* TemplateMatcher::firstMarkerWithinRange(TemplateRange range) {
    Impl& d = *impl_;
    int64_t length = d.text.length();
    // Only a search that ends exactly at the text's end depends on its start alone, so only such
    // searches are memoized. Example: with length 100, {40, 60} uses slot 40, while {40, 30} goes
    // to scratch.
    bool toEnd = range.location >= 0 && range.location <= length && range.end() == length;
    if (!toEnd) {
        auto match = d.search(range);
        if (!match) return nullptr;
        d.scratch = std::move(*match);
        return &d.scratch;
    }
    if (d.memo.empty()) d.memo.assign(static_cast<size_t>(length) + 1, unknown);
    int32_t& slot = d.memo[static_cast<size_t>(range.location)];
    if (slot == unknown) {
        auto match = d.search(range);
        if (match) {
            // A deque does not move its elements on push_back, so pointers already returned stay
            // valid until the next clear.
            d.found.push_back(std::move(*match));
            d.foundByIndex.push_back(&d.found.back());
            slot = static_cast<int32_t>(d.found.size() - 1);
        } else {
            slot = noTag;
        }
    }
    return slot == noTag ? nullptr : d.foundByIndex[static_cast<size_t>(slot)];
}

std::optional<TemplateMatch> TemplateMatcher::Impl::search(TemplateRange range) {
    if (!tag) return std::nullopt;
    int64_t length = text.length();
    if (range.location < 0 || range.location > length || range.length < 0) return std::nullopt;
    // A length reaching past the text is cut to the text's end, which also avoids adding a huge
    // length to the location.
    int64_t limit = range.length > length - range.location ? length : range.end();
    UErrorCode status = U_ZERO_ERROR;
    tag->region(range.location, limit, status);
    if (U_FAILURE(status) || !tag->find(status) || U_FAILURE(status)) return std::nullopt;
    int32_t start = tag->start(status), end = tag->end(status);
    // A tag of no length (possible only with empty delimiters) would stop the
    // engine from advancing; it is no tag.
    if (U_FAILURE(status) || end <= start) return std::nullopt;

    TemplateMatch match;
    match.range = {start, end - start};
    auto group = [&](int g) {
        UErrorCode s = U_ZERO_ERROR;
        int32_t a = tag->start(g, s), b = tag->end(g, s);
        // A group that did not take part reports -1; such a group and an empty group both give an
        // empty string.
        if (U_FAILURE(s) || a < 0 || b <= a) return icu::UnicodeString();
        return icu::UnicodeString(text, a, b - a);
    };
    // Group 1 holds the marker start delimiter only when the marker form matched.
    bool isMarker = !group(1).isEmpty();
    match.type = isMarker ? TemplateMatch::Type::Marker : TemplateMatch::Type::Expression;
    icu::UnicodeString body = group(isMarker ? 2 : 5);
    // Without a body the tag has no name, and any filter text is not read.
    if (body.isEmpty()) return match;
    auto bodyWords = split(body);
    if (!bodyWords.empty()) {
        match.name = std::move(bodyWords.front());
        match.args.assign(std::make_move_iterator(bodyWords.begin() + 1), std::make_move_iterator(bodyWords.end()));
    }
    icu::UnicodeString filter = group(isMarker ? 3 : 6);
    if (filter.isEmpty()) return match;
    // "name: args" and "name args" are the same call: the first colon (and the
    // space after it) becomes one space.
    if (colon) {
        // Example: the filter text "date: short" becomes "date short", giving filter date and
        // argument short. Only the first colon is replaced.
        colon->reset(filter);
        UErrorCode s = U_ZERO_ERROR;
        bool hasColon = colon->find(s) && U_SUCCESS(s);
        int32_t a = hasColon ? colon->start(s) : 0, b = hasColon ? colon->end(s) : 0;
        // Detached because `filter` is a local that dies when this function returns.
        colon->reset(empty);
        if (hasColon && U_SUCCESS(s)) filter.replace(a, b - a, icu::UnicodeString(u' '));
    }
    auto filterWords = split(filter);
    if (!filterWords.empty()) {
        match.filter = std::move(filterWords.front());
        match.filterArgs.assign(std::make_move_iterator(filterWords.begin() + 1),
                                std::make_move_iterator(filterWords.end()));
    }
    return match;
}

std::vector<std::string> TemplateMatcher::Impl::split(const icu::UnicodeString& s) {
    std::vector<std::string> result;
    if (!words) return result;
    words->reset(s);
    int64_t position = 0;
    // Each find starts where the last word ended, so the words come out in text order.
    while (position <= s.length()) {
        UErrorCode status = U_ZERO_ERROR;
        if (!words->find(position, status) || U_FAILURE(status)) break;
        bool taken = false;
        for (int g = 1; g <= 3 && !taken; ++g) {
            int32_t a = words->start(g, status), b = words->end(g, status);
            if (U_SUCCESS(status) && a >= 0 && b > a) {
                result.push_back(utf8(icu::UnicodeString(s, a, b - a)));
                taken = true;
            }
        }
        if (!taken) break;  // an empty quoted word ends the list
        int32_t start = words->start(status), end = words->end(status);
        // The position advances by at least one unit, so a zero-length match cannot be found again
        // forever.
        position = end + (end == start ? 1 : 0);
    }
    // The matcher must not keep pointing at the caller's text.
    words->reset(empty);
    return result;
}

std::vector<std::string> TemplateMatcher::argumentsFromString(std::string_view text) {
    // Goes through the same word matcher and work budget as tag splitting, so once the budget is
    // spent it may return fewer words.
    return impl_->split(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))));
}

}  // namespace vantalo
