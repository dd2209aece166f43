#pragma once

#include <functional>
#include <memory>
#include <string>

#include "templates/TemplateFilter.h"

namespace vantalo {

class DXCurrencyNumberFormatter;
class TemplateEngine;

// "currency_format": an exact decimal in the currency display of
// DXCurrencyNumberFormatter, in the engine's locale (the user's when the engine
// names none); any other value passes unchanged.
class DXCurrencyTemplateFilter : public TemplateFilter {
public:
    using CurrencyDisplay = std::function<std::string(const Decimal&)>;

    explicit DXCurrencyTemplateFilter(TemplateEngine& engine);  // keeps the engine, not owned
    ~DXCurrencyTemplateFilter() override;

    Value filterInvoked(const std::string& filter, const std::vector<std::string>& arguments,
                        const Value& value) override;
    std::vector<std::string> filters() override { return {"currency_format"}; }

    // Puts another display in the formatter's place (none restores it).
    void setCurrencyDisplay(CurrencyDisplay display) { display_ = std::move(display); }

private:
    TemplateEngine& engine_;
    CurrencyDisplay display_;
    // Building a formatter loads locale data: one serves every amount, for as
    // long as the engine formats money in the same locale.
    std::unique_ptr<DXCurrencyNumberFormatter> formatter_;
    std::string formatterLocale_;
};

}  // namespace vantalo
