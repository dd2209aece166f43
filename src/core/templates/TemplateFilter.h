#pragma once

#include <string>
#include <vector>

#include "formats/Value.h"

namespace vantalo {

// A plug-in that transforms the value of a tag before it is printed.
class TemplateFilter {
public:
    virtual ~TemplateFilter() = default;

    // `arguments` are the words after the filter name (empty when none).
    virtual Value filterInvoked(const std::string& filter, const std::vector<std::string>& arguments,
                                const Value& value) = 0;

    // The names this object answers to.
    virtual std::vector<std::string> filters() = 0;
};

}  // namespace vantalo
