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
};

// An error as the delegate receives it.
struct TemplateEngineError {
    static constexpr const char* domain = "TemplateEngineErrorDomain";

    int code = 0;
    std::string description;  // localised; fatal ones carry the "Fatal Error: " prefix
};

}  // namespace vantalo
