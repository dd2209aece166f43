/*
 * Turns a company, or a country code given as text, into an HTML-escaped country name. Names are
 * cached per code for the engine's collation locale.
 */
#include "templates/DXCountryNameTemplateFilter.h"

#include "formats/strings.h"
#include "templates/CountryName.h"
#include "templates/TemplateEngine.h"

namespace vantalo {

Value DXCountryNameTemplateFilter::filterInvoked(const std::string&, const std::vector<std::string>&,
                                                 const Value& value) {
    const std::string& language = engine_.formattingLocale(LocaleCategory::Collate).localeName;
    // The cache is cleared when the locale changes, so names in one language never serve another.
    if (language != namesLanguage_) {
        namesOfCodes_.clear();
        namesLanguage_ = language;
    }
    // A report prints the same few countries on thousands of rows.
    auto nameOfCode = [&](const std::string& code) -> const std::string& {
        auto it = namesOfCodes_.find(code);
        if (it == namesOfCodes_.end()) it = namesOfCodes_.emplace(code, countryNameOfCode(code, language)).first;
        return it->second;
    };
    std::string name;
    // Any value that is neither a company nor text leaves name empty and prints nothing.
    if (auto company = value.objectValue()) {
        name = typedCountryOfCompany(**company);
        if (name.empty()) name = nameOfCode(codeOfCompany(**company));
    } else if (auto code = value.textValue()) {
        name = nameOfCode(*code);
    }
    return Value(escapedForHTML(name));
}

}  // namespace vantalo
