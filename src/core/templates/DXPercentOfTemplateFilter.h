#pragma once

#include "templates/TemplateFilter.h"

namespace vantalo {

class TemplateEngine;

// "percent_of": how much of a whole the value is, in percent, for the width or
// height of a chart's bar.
//   <div style="width: {{ line.cost | percent_of: most }}%">
// The argument is a variable holding the whole (a number), else a number written
// out. Prints the share rounded to two places, held between 0 and 100; 0 when the
// whole is 0 or negative or either side is no number.
class DXPercentOfTemplateFilter : public TemplateFilter {
public:
    static constexpr const char* name = "percent_of";

    explicit DXPercentOfTemplateFilter(TemplateEngine& engine) : engine_(engine) {}  // not owned

    Value filterInvoked(const std::string& filter, const std::vector<std::string>& arguments,
                        const Value& value) override;
    std::vector<std::string> filters() override { return {name}; }

private:
    TemplateEngine& engine_;
};

}  // namespace vantalo
