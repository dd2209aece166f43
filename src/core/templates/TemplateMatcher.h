#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "templates/TemplateMatch.h"
#include "templates/TemplateRange.h"

namespace vantalo {

class TemplateEngine;

// Finds tags in the engine's template with ICU regular expressions and splits
// them into name, arguments, filter and filter arguments.
//
// The patterns are compiled once and rebuilt only when the delimiters change.
// The engine parses a template into a TemplateTree with it once; the tag found
// from a position is remembered for the run, so a run that resumes off the
// tree's chain (a marker's own resume position) searches each place once.
class TemplateMatcher {
public:
    // Keeps the engine without owning it; the engine owns its matcher.
    explicit TemplateMatcher(TemplateEngine& engine);
    ~TemplateMatcher();
    TemplateMatcher(const TemplateMatcher&) = delete;
    TemplateMatcher& operator=(const TemplateMatcher&) = delete;

    // Takes the five delimiters and the template from the engine; called by the
    // engine at the start of every run.
    void engineSettingsChanged();

    // The first tag lying within `range`, or null. The match stays valid until
    // the next engineSettingsChanged.
    const TemplateMatch* firstMarkerWithinRange(TemplateRange range);

    // Splits text into words: a double-quoted text, a single-quoted text, or a
    // run of non-space characters. Quotes are removed; an empty quoted word ends
    // the list.
    std::vector<std::string> argumentsFromString(std::string_view text);

    // Whether the run's matching work (TemplateBudget::maxMatchWork) ran out; a
    // search that ran out finds nothing.
    bool workExhausted() const;

    // The ICU pattern built from the current delimiters (for diagnostics).
    std::string pattern() const;

private:
    struct Impl;
    TemplateEngine& engine_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantalo
