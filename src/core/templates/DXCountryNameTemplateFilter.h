#pragma once

#include <map>
#include <string>

#include "templates/TemplateFilter.h"

namespace vantalo {

class TemplateEngine;

// "country_name": the country a person reads for an address, as HTML text.
//   {{ item.invoice.client | country_name }}
// Given a company, its typed country name, else the name of its country code in
// the user's language ("IE" -> "Ireland"), else nothing; given a text, the name of
// that code. Escaped as escape_html escapes (a filter's output is not filtered
// again, and typed names and names such as "Trinidad & Tobago" need it).
class DXCountryNameTemplateFilter : public TemplateFilter {
public:
    static constexpr const char* name = "country_name";

    explicit DXCountryNameTemplateFilter(TemplateEngine& engine) : engine_(engine) {}  // not owned

    Value filterInvoked(const std::string& filter, const std::vector<std::string>& arguments,
                        const Value& value) override;
    std::vector<std::string> filters() override { return {name}; }

private:
    TemplateEngine& engine_;
    std::string namesLanguage_;
    std::map<std::string, std::string, std::less<>> namesOfCodes_;
};

}  // namespace vantalo
