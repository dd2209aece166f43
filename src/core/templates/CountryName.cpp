/*
 * Turns ISO region codes and company address fields into country names for display, using ICU
 * display names in a given locale. countryNameOfCompany prefers the typed country, then the name
 * of the code.
 */
#include "templates/CountryName.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace vantalo {

namespace {

// ISO 3166 codes only: two letters or three digits. ICU would answer other
// text too, upper-cased, which reads as if it were a code.
bool looksLikeRegionCode(const std::string& code) {
    // Every byte must pass the test. The size checks below decide which test applies, so an empty
    // code is never accepted.
    auto all = [&](auto test) {
        for (char c : code)
            if (!test(static_cast<unsigned char>(c))) return false;
        return true;
    };
    if (code.size() == 2) return all([](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
    if (code.size() == 3) return all([](unsigned char c) { return c >= '0' && c <= '9'; });
    return false;
}

std::string textOf(const Value& value) {
    auto text = value.textValue();
    return text ? *text : std::string();
}

}  // namespace

std::string countryNameOfCode(const std::string& code, const std::string& localeName) {
    if (!looksLikeRegionCode(code)) return code;
    // The locale has no language and the code as its region, so only its display country is asked
    // for, named in the requested locale.
    icu::Locale region("", code.c_str());
    icu::UnicodeString name;
    region.getDisplayCountry(icu::Locale(localeName.c_str()), name);
    std::string out;
    name.toUTF8String(out);
    // An empty result falls back to the code as given.
    return out.empty() ? code : out;
}

std::string typedCountryOfCompany(const KeyValueObject& company) {
    return textOf(company.valueForKey("addressCountryKey"));
}

std::string codeOfCompany(const KeyValueObject& company) { return textOf(company.valueForKey("addressCountryCode")); }

std::string countryNameOfCompany(const KeyValueObject& company, const std::string& localeName) {
    std::string typed = typedCountryOfCompany(company);
    // A typed name wins even when a code is present.
    if (!typed.empty()) return typed;
    return countryNameOfCode(codeOfCompany(company), localeName);
}

}  // namespace vantalo
