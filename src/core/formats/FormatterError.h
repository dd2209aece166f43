#pragma once

#include <string>

namespace vantalo {

// An error record a formatter hands to the view for its alert: the alert's
// message text is `description`, its informative text `recoverySuggestion`.
struct FormatterError {
    std::string domain;
    int code = 0;
    std::string description;
    std::string recoverySuggestion;
};

// The general error domain of this system's own errors.
inline constexpr const char* kGeneralErrorDomain = "VantaloErrorDomain";

}  // namespace vantalo
