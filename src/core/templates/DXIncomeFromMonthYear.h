#pragma once

#include "templates/TemplateFilter.h"

namespace vantalo {

// "income_from_month_year": applied to a company with exactly two arguments it
// prints the two words joined by one space; it computes no income. Anything
// else passes unchanged.
class DXIncomeFromMonthYear : public TemplateFilter {
public:
    Value filterInvoked(const std::string& filter, const std::vector<std::string>& arguments,
                        const Value& value) override;
    std::vector<std::string> filters() override { return {"income_from_month_year"}; }
};

}  // namespace vantalo
