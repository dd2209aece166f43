#pragma once

#include <optional>
#include <string>
#include <vector>

#include "templates/TemplateRange.h"

namespace vantalo {

// One tag found by the matcher, split into its words.
struct TemplateMatch {
    enum class Type { Marker, Expression };

    TemplateRange range;                  // the whole tag, delimiters included
    Type type = Type::Marker;
    std::optional<std::string> name;      // first word of the body; absent for an empty body
    std::vector<std::string> args;        // further words of the body (empty: none)
    std::optional<std::string> filter;    // first word of the filter text; absent without one
    std::vector<std::string> filterArgs;  // further words of the filter text (empty: none)
};

}  // namespace vantalo
