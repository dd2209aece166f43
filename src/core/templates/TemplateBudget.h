#pragma once

#include <cstddef>
#include <cstdint>

namespace vantalo {

// What one rendering may take. Themes and report templates are outside input: a
// template that asks for more than this ends its run with a template error (the
// output so far is kept) instead of exhausting memory or time. The defaults are
// far above any real invoice or a report over ten years of records.
struct TemplateBudget {
    size_t maxTemplateBytes = size_t(8) << 20;  // the template text, UTF-8
    size_t maxOutputBytes = size_t(64) << 20;   // the text produced
    int64_t maxLoopPasses = 10'000'000;         // resumptions behind an earlier tag, over the whole run
    int64_t maxTags = 50'000'000;               // tags processed, loop passes included
    size_t maxOpenBlocks = 1000;                // blocks open at once
    // Work of the tag and word patterns over the run, in ICU's matching units
    // (about ten thousand backtracking steps each): unclosed tags on a long line
    // cost the patterns quadratic time.
    int64_t maxMatchWork = 5000;
    // Errors told to the delegate in one run; a loop repeating one fault would
    // otherwise flood the log. The run itself goes on.
    int maxReportedErrors = 100;
};

}  // namespace vantalo
