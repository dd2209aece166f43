#pragma once

#include <memory>
#include <string>

#include "templates/TemplateFilter.h"

namespace vantalo {

class DXDecimalNumberFormatter;
class TemplateEngine;

// "hours_format": a number of hours as a to-do shows its time, always two
// decimals ("3.50"), in the engine's locale (the user's when it names none); a
// value that is no number passes unchanged. For the hour totals of reports.
class DXHoursTemplateFilter : public TemplateFilter {
public:
    static constexpr const char* name = "hours_format";

    explicit DXHoursTemplateFilter(TemplateEngine& engine);  // keeps the engine, not owned
    ~DXHoursTemplateFilter() override;

    Value filterInvoked(const std::string& filter, const std::vector<std::string>& arguments,
                        const Value& value) override;
    std::vector<std::string> filters() override { return {name}; }

private:
    TemplateEngine& engine_;
    // Built at first use, again when the engine's locale for numbers changes.
    std::unique_ptr<DXDecimalNumberFormatter> formatter_;
    std::string formatterLocale_;
};

}  // namespace vantalo
