#pragma once

#include <optional>
#include <string>
#include <vector>

#include "einvoice/EInvoice.h"

namespace vantalo {
class DXCompany;
class DXInvoice;
}  // namespace vantalo

namespace vantalo::einvoice {

// One finding of the pre-flight check: an error stops the e-invoice (the official
// rules would reject it, or it cannot say what the invoice says); a warning is
// worth knowing but the document is valid.
struct Problem {
    enum class Severity { Error, Warning };
    Severity severity = Severity::Error;
    std::string text;
    bool isError() const { return severity == Severity::Error; }
};

struct Mapped {
    Invoice invoice;
    std::vector<Problem> problems;
    bool hasErrors() const;
};

// The invoice as the business terms of EN 16931 for `format`, with every missing
// or contradictory datum it found. The document is complete only without errors.
Mapped mapInvoice(const DXInvoice& invoice, Format format);
std::vector<Problem> problems(const DXInvoice& invoice, Format format);

// The format the client asked for (einvoiceFormat), else its business's, else
// Factur-X; none when either says "none".
std::optional<Format> preferredFormat(const DXInvoice& invoice);

// A company's country as ISO 3166 alpha-2: its code in capitals ("de" -> "DE",
// "UK" -> "GB"), else the country typed as a name in English or the user's
// language; none when neither names a country.
std::optional<std::string> isoCountryCode(const DXCompany& company, const std::string& localeName);

// The currency the locale formats amounts in ("de_DE" -> "EUR"); none when ICU
// does not know.
std::optional<std::string> currencyOfLocale(const std::string& localeName);

}  // namespace vantalo::einvoice
