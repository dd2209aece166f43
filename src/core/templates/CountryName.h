#pragma once

#include <string>

#include "formats/KeyValueObject.h"

namespace vantalo {

// The country of an address as a person reads it: the name of an ISO code
// ("IE" -> "Ireland") in the language of `localeName`; a code that names no
// country stays as written.
std::string countryNameOfCode(const std::string& code, const std::string& localeName);

// A company's country as typed (addressCountryKey) and its code
// (addressCountryCode); the empty text for none.
std::string typedCountryOfCompany(const KeyValueObject& company);
std::string codeOfCompany(const KeyValueObject& company);

// The country of a company's address as its page shows it: the country typed as
// a name (addressCountryKey) where there is one, else the name of its code
// (addressCountryCode), else the empty text.
std::string countryNameOfCompany(const KeyValueObject& company, const std::string& localeName);

}  // namespace vantalo
