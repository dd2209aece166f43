/*
 * Normalisers that turn typed text for e-invoice fields into stored text, plus two helpers that
 * pick a line item's default unit code. Each normaliser trims or compacts its input. Empty input
 * gives an empty string, so the caller can clear the field, and text that breaks its format gives
 * none. The IBAN normaliser also runs the mod-97 check.
 */
#include "model/EInvoiceFields.h"

#include <cctype>

namespace vantalo::einvoicefield {

namespace {

// Text made only of whitespace gives an empty string.
std::string trimmed(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    return std::string(text.substr(b, e - b));
}

// Letters and digits only, in capitals; blanks, dots and dashes people type are dropped.
std::optional<std::string> compactCode(std::string_view text) {
    std::string out;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (std::isspace(u) || c == '.' || c == '-') continue;
        // Bytes of 0x80 and above are refused even under a locale whose isalnum accepts them.
        // Empty or all-blank input gives an empty code, not none.
        if (!std::isalnum(u) || u >= 0x80) return std::nullopt;
        out += static_cast<char>(std::toupper(u));
    }
    return out;
}

bool isUpperAlpha(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

std::optional<std::string> plainText(std::string_view text) { return trimmed(text); }

std::optional<std::string> vatIdentifier(std::string_view text) {
    auto code = compactCode(text);
    if (!code) return std::nullopt;
    // An empty code passes through so the field is cleared. "de 123.456.789" compacts to
    // "DE123456789": 11 characters with two leading letters, so it is accepted.
    if (code->empty()) return code;
    // Two letters of the country, then 2 to 13 letters or digits (EL for Greece, XI for Northern Ireland).
    if (code->size() < 4 || code->size() > 15 || !isUpperAlpha((*code)[0]) || !isUpperAlpha((*code)[1]))
        return std::nullopt;
    return code;
}

bool ibanChecks(std::string_view iban) {
    // Expects compacted capitals: 15 to 34 characters, two letters, then two check digits.
    if (iban.size() < 15 || iban.size() > 34) return false;
    if (!isUpperAlpha(iban[0]) || !isUpperAlpha(iban[1]) || !std::isdigit(static_cast<unsigned char>(iban[2])) ||
        !std::isdigit(static_cast<unsigned char>(iban[3])))
        return false;
    // The first four characters move to the end and the number is reduced one digit at a time. A
    // letter stands for the two digits 10 to 35, so it shifts the remainder by 100. The remainder
    // stays below 97, so remainder*100+35 never overflows an int.
    std::string moved = std::string(iban.substr(4)) + std::string(iban.substr(0, 4));
    int remainder = 0;
    for (char c : moved) {
        if (std::isdigit(static_cast<unsigned char>(c)))
            remainder = (remainder * 10 + (c - '0')) % 97;
        else if (isUpperAlpha(c))
            remainder = (remainder * 100 + (c - 'A' + 10)) % 97;
        else
            return false;
    }
    // Right check digits leave exactly 1, and a blank or symbol anywhere gives false.
    return remainder == 1;
}

std::optional<std::string> ibanText(std::string_view text) {
    auto code = compactCode(text);
    if (!code) return std::nullopt;
    if (code->empty()) return code;
    if (!ibanChecks(*code)) return std::nullopt;
    return code;
}

std::optional<std::string> bicText(std::string_view text) {
    auto code = compactCode(text);
    if (!code) return std::nullopt;
    if (code->empty()) return code;
    // Eight or eleven characters whose first six are letters, as in "COBADEFF" or "COBADEFFXXX".
    if (code->size() != 8 && code->size() != 11) return std::nullopt;
    for (size_t i = 0; i < 6; ++i)
        if (!isUpperAlpha((*code)[i])) return std::nullopt;
    return code;
}

std::optional<std::string> currencyText(std::string_view text) {
    std::string t = trimmed(text);
    if (t.empty()) return t;
    if (t.size() != 3) return std::nullopt;
    // Capitalises before checking, so " eur " is stored as "EUR".
    for (char& c : t) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!isUpperAlpha(c)) return std::nullopt;
    }
    return t;
}

std::optional<std::string> calendarDateText(std::string_view text) {
    std::string t = trimmed(text);
    if (t.empty()) return t;
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return std::nullopt;
    int y = std::stoi(t.substr(0, 4)), m = std::stoi(t.substr(5, 2)), d = std::stoi(t.substr(8, 2));
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1900 || m < 1 || m > 12 || d < 1) return std::nullopt;
    // 2024-02-29 passes; 1900-02-29 is refused because 1900 divides by 100 but not by 400.
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > days[m - 1] + (m == 2 && leap ? 1 : 0)) return std::nullopt;
    return t;
}

std::optional<std::string> unitCodeText(std::string_view text) {
    auto code = compactCode(text);
    if (!code) return std::nullopt;
    // Recommendation 20 codes are two or three letters and digits.
    if (!code->empty() && (code->size() < 2 || code->size() > 3)) return std::nullopt;
    return code;
}

std::string defaultUnitCode(int32_t costType, bool milesAreTheCustom) {
    // Types 2 and 3 each have a code, and type 4 picks miles or kilometres by the flag. Every
    // other value, unknown ones too, gets the default code.
    switch (costType) {
        case 2: return "HUR";
        case 3: return "H87";
        case 4: return milesAreTheCustom ? "SMI" : "KMT";
        default: return "C62";
    }
}

bool milesAreTheCustomIn(std::string_view localeName) {
    size_t underscore = localeName.find('_');
    if (underscore == std::string_view::npos) return false;
    // Takes up to two characters after the first underscore, so "en_US.UTF-8" gives "US"; "en" or
    // "en_" gives false.
    std::string_view region = localeName.substr(underscore + 1, 2);
    return region == "US" || region == "GB" || region == "LR" || region == "MM";
}

}  // namespace vantalo::einvoicefield
