#pragma once

#include <functional>
#include <memory>
#include <string>

#include "templates/TemplateFilter.h"

namespace vantalo {

class TemplateEngine;

// "currency_format": an exact decimal in the currency display; any other value
// passes unchanged.
//
// The display is a function so that the application's currency formatter can be
// put in its place; until then it is ICU's currency style for the engine's
// locale, zero shown as the locale's full zero amount.
class DXCurrencyTemplateFilter : public TemplateFilter {
public:
    using CurrencyDisplay = std::function<std::string(const Decimal&)>;

    explicit DXCurrencyTemplateFilter(TemplateEngine& engine);  // keeps the engine, not owned
    ~DXCurrencyTemplateFilter() override;

    Value filterInvoked(const std::string& filter, const std::vector<std::string>& arguments,
                        const Value& value) override;
    std::vector<std::string> filters() override { return {"currency_format"}; }

    void setCurrencyDisplay(CurrencyDisplay display) { display_ = std::move(display); }

    // The default display for a locale ("" = the user's).
    static std::string localeCurrencyText(const Decimal& amount, const std::string& localeIdentifier);

private:
    TemplateEngine& engine_;
    CurrencyDisplay display_;
};

}  // namespace vantalo
