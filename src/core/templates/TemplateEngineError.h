#pragma once

#include <string>

namespace vantalo {

// The codes the engine reports to its delegate.
enum class TemplateEngineErrorCode {
    BlockStartedAndEnded = 0,
    BlockEndedWithoutBlock = 1,
    InvalidMarker = 2,
    InvalidVariable = 3,
    BlockWithoutEndMarkers = 4,
    InvalidResumeRange = 5,
    BlocksLeftOpen = 6,
    NoMatcher = 7,
    BudgetExceeded = 8,  // a limit of TemplateBudget; the run ends
    FilterFailed = 9,    // a filter could not format its value; the value is printed unchanged
    MarkerFailed = 10,   // a marker failed; the run ends
    TooManyErrors = 11,  // further errors of the run are not reported
};

// An error as the delegate receives it.
struct TemplateEngineError {
    static constexpr const char* domain = "TemplateEngineErrorDomain";

    int code = 0;
    std::string description;  // localised; fatal ones carry the "Fatal Error: " prefix
    // Where it happened: 1-based line and column (in characters) of the tag in the
    // template; 0 when the error belongs to no tag.
    int line = 0;
    int column = 0;
    std::string templateName;  // the template file, when the run read one
    std::string expected;      // what would have been right there (a tag), or empty

    // The description with where it happened and what was expected, as a theme
    // author reads it: "template.html, line 3, column 5: ... (expected {% /for %})".
    std::string located() const;
};

}  // namespace vantalo
