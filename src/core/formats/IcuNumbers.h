#pragma once

// ICU glue shared by the number formatters. Included only by .cpp files, so ICU
// headers stay out of the public ones.

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "formats/Decimal.h"

namespace vantalo::icu_numbers {

icu::UnicodeString toUnicode(std::string_view utf8);
std::string toUtf8(const icu::UnicodeString& text);

// The text without white space (ordinary, no-break and the other Unicode
// spaces) at either end.
icu::UnicodeString trimmed(const icu::UnicodeString& text);

enum class Style {
    Currency,  // the locale's currency style
    Percent,   // the locale's percent style
    Decimal,   // the locale's plain decimal style
    Bare,      // digits only: no grouping, the locale's symbols
};

// A formatter of the style for the locale, rounding halves away from zero like
// Decimal does. Parsing is strict: a grouping separator in the wrong place stops
// the number, so "12.50" is never read as 1250 in a locale that groups with ".".
std::unique_ptr<icu::DecimalFormat> makeFormat(Style style, const icu::Locale& locale);

// Reads the whole text (outer white space aside) as an exact decimal through
// ICU's decimal string. nullopt when anything is left over, when the number is
// not finite (ICU reads "NaN" and "∞") or when it is outside Decimal's range.
std::optional<Decimal> parseWhole(const icu::DecimalFormat& format, const icu::UnicodeString& text);

// Tries each format in turn; the first that reads the whole text wins.
std::optional<Decimal> parseCascade(std::initializer_list<const icu::DecimalFormat*> formats,
                                    std::string_view text);

// Exact display through ICU's decimal-string interface; never through double.
icu::UnicodeString format(const icu::DecimalFormat& format, const Decimal& value);

// True when the text is empty or white space only.
bool isBlank(std::string_view text);

}  // namespace vantalo::icu_numbers
