#pragma once

#include <string>
#include <vector>

#include "templates/TemplateFilter.h"

namespace vantalo {

// "escape_html": the value's text form with the HTML characters escaped (& < > " ')
// and each line break turned into "<br />". Themes print every text a user typed
// that has no ...AsHTML form through it (names, descriptions, invoice numbers,
// tax labels), so a field value can never become markup. Invoice rendering
// registers it beside the standard filters.
class DXEscapeHTMLTemplateFilter : public TemplateFilter {
public:
    static constexpr const char* name = "escape_html";

    Value filterInvoked(const std::string& filter, const std::vector<std::string>& arguments,
                        const Value& value) override;
    std::vector<std::string> filters() override { return {name}; }
};

}  // namespace vantalo
