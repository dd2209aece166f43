#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vantalo {

class Clock;
class DXInvoice;
class DXTemplateBundle;
class TemplateEngineDelegate;

// Turning an invoice into HTML through an invoice theme. A fresh engine serves
// each rendering; only the standard markers and filters and "escape_html" are
// registered, and no variables are passed. The globals a theme sees:
//   invoice, business, client   the records
//   randomNumberString          "%i" of a random number in 0..9999998
//   pathToBundle                the theme's folder, for its own pictures and styles
struct InvoiceRendering {
    // Where the random number comes from (the application's random source); none: 0.
    std::function<long()> randomNumber;
    // The clock the themes' "now" reads; may be null.
    const Clock* clock = nullptr;
    // Receives the template errors; may be null.
    TemplateEngineDelegate* delegate = nullptr;
    // The locale and time zone filters format in; empty: the user's.
    std::string localeIdentifier;

    // The theme's template.html rendered for the invoice; none when it cannot be read.
    std::optional<std::string> render(const DXInvoice& invoice, const DXTemplateBundle& theme) const;
};

}  // namespace vantalo
