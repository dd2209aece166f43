/*
 * Wraps ICU decimal formats for exact display and strict parsing of typed numbers. makeFormat
 * builds a format for a style and locale that rounds halves up and does not parse leniently.
 * parseCascade converts UTF-8 and tries each format through parseWhole, which first needs an exact
 * read of the trimmed text. It then retries with the input's spaces replaced by the format's affix
 * space, and finally with affix spaces removed from both the format and the input. format passes
 * digits as ICU's decimal string, so they never go through double.
 */
#include "formats/IcuNumbers.h"

#include <stdexcept>

#include <unicode/dcfmtsym.h>
#include <unicode/fmtable.h>
#include <unicode/numfmt.h>
#include <unicode/parsepos.h>
#include <unicode/uchar.h>

namespace vantalo::icu_numbers {

namespace {

// A character counts as space when either ICU test holds, so the trimming, affix and respacing
// helpers all agree on what a space is.
bool isSpace(UChar32 c) { return u_isUWhiteSpace(c) || u_charType(c) == U_SPACE_SEPARATOR; }

// The space character the format's own prefixes and suffixes use ("1.234,50 €"
// in de_DE has a no-break space before the sign), or 0 when they use none.
UChar32 affixSpace(const icu::DecimalFormat& format) {
    // All four affixes are joined in a fixed order, so the first space found in any of them is the
    // one answered.
    icu::UnicodeString affixes, part;
    affixes += format.getPositivePrefix(part);
    affixes += format.getPositiveSuffix(part);
    affixes += format.getNegativePrefix(part);
    affixes += format.getNegativeSuffix(part);
    // moveIndex32 steps by code point, so a surrogate pair is read as one character.
    for (int32_t i = 0; i < affixes.length(); i = affixes.moveIndex32(i, 1)) {
        UChar32 c = affixes.char32At(i);
        if (isSpace(c)) return c;
    }
    return 0;
}

// The text with each space turned into `space`, or dropped when `space` is 0.
icu::UnicodeString withSpacesAs(const icu::UnicodeString& text, UChar32 space) {
    icu::UnicodeString result;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        UChar32 c = text.char32At(i);
        if (!isSpace(c)) result.append(c);
        else if (space) result.append(space);
    }
    return result;
}

// The text without the spaces that don't stand between two digits, so what
// may be grouping stays as typed.
icu::UnicodeString withoutSpacesBesideAffixes(const icu::UnicodeString& text) {
    icu::UnicodeString result;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        UChar32 c = text.char32At(i);
        if (isSpace(c)) {
            int32_t next = text.moveIndex32(i, 1);
            // A space needs a digit directly on both sides to stay, so "1 234 €" becomes "1 234€".
            bool betweenDigits = i > 0 && next < text.length() && u_isdigit(text.char32At(text.moveIndex32(i, -1))) &&
                                 u_isdigit(text.char32At(next));
            if (!betweenDigits) continue;
        }
        result.append(c);
    }
    return result;
}

// A copy of the format whose prefixes and suffixes have no spaces ("8%" for
// de_DE's "8 %").
std::unique_ptr<icu::DecimalFormat> withoutAffixSpaces(const icu::DecimalFormat& format) {
    // The affixes are read from the original format; the clone only receives the stripped ones.
    std::unique_ptr<icu::DecimalFormat> copy(format.clone());
    icu::UnicodeString part;
    copy->setPositivePrefix(withSpacesAs(format.getPositivePrefix(part), 0));
    copy->setPositiveSuffix(withSpacesAs(format.getPositiveSuffix(part), 0));
    copy->setNegativePrefix(withSpacesAs(format.getNegativePrefix(part), 0));
    copy->setNegativeSuffix(withSpacesAs(format.getNegativeSuffix(part), 0));
    return copy;
}

std::optional<Decimal> parseExactly(const icu::DecimalFormat& format, const icu::UnicodeString& text) {
    icu::Formattable result;
    icu::ParsePosition position(0);
    format.parse(text, result, position);
    // Parsing starts at 0 and must consume every character; empty text is refused even though its
    // end index is also 0.
    if (position.getIndex() != text.length() || text.isEmpty()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // ICU's decimal string keeps the exact digits, and Decimal::parse may still refuse them, which
    // also gives nullopt.
    icu::StringPiece digits = result.getDecimalNumber(status);
    if (U_FAILURE(status)) return std::nullopt;
    auto value = Decimal::parse(std::string_view(digits.data(), static_cast<size_t>(digits.size())));
    if (!value || value->isNaN()) return std::nullopt;
    return value;
}

}  // namespace

icu::UnicodeString toUnicode(std::string_view utf8) {
    // The byte length is narrowed to int32_t for ICU's StringPiece.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

icu::UnicodeString trimmed(const icu::UnicodeString& text) {
    int32_t start = 0, end = text.length();
    while (start < end && isSpace(text.char32At(start))) start = text.moveIndex32(start, 1);
    while (end > start) {
        int32_t previous = text.moveIndex32(end, -1);
        if (!isSpace(text.char32At(previous))) break;
        end = previous;
    }
    return icu::UnicodeString(text, start, end - start);
}

std::unique_ptr<icu::DecimalFormat> makeFormat(Style style, const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> created;
    switch (style) {
        case Style::Currency: created.reset(icu::NumberFormat::createCurrencyInstance(locale, status)); break;
        case Style::Percent: created.reset(icu::NumberFormat::createPercentInstance(locale, status)); break;
        case Style::Decimal: created.reset(icu::NumberFormat::createInstance(locale, status)); break;
        case Style::Bare: {
            // The DecimalFormat constructor adopts the symbols object, so it is not deleted here.
            auto symbols = new icu::DecimalFormatSymbols(locale, status);  // adopted below
            created.reset(new icu::DecimalFormat(u"0", symbols, status));
            break;
        }
    }
    auto* decimal = dynamic_cast<icu::DecimalFormat*>(created.get());
    // A failed status or a created format that is not a DecimalFormat throws instead of answering
    // null.
    if (U_FAILURE(status) || !decimal)
        throw std::runtime_error("ICU number format unavailable for locale " + std::string(locale.getName()));
    // Ownership moves from created to result only after the cast succeeds, so the object is never
    // freed twice.
    created.release();
    std::unique_ptr<icu::DecimalFormat> result(decimal);
    // Ties round away from zero: 2.345 at two places gives 2.35, and -2.345 gives -2.35.
    result->setRoundingMode(icu::NumberFormat::kRoundHalfUp);
    result->setLenient(false);
    if (style == Style::Bare) result->setGroupingUsed(false);
    return result;
}

std::optional<Decimal> parseWhole(const icu::DecimalFormat& format, const icu::UnicodeString& text) {
    icu::UnicodeString input = trimmed(text);
    if (auto value = parseExactly(format, input)) return value;
    // People type ordinary spaces where the locale shows a no-break one, or
    // leave the space out ("8%" where de_DE shows "8 %").
    UChar32 space = affixSpace(format);
    // A format without an affix space has nothing to respace, so the first failure stands.
    if (!space) return std::nullopt;
    icu::UnicodeString respaced = withSpacesAs(input, space);
    // The second try is skipped when respacing changed nothing.
    if (respaced != input)
        if (auto value = parseExactly(format, respaced)) return value;
    // In de_DE the percent style shows "8 %". Typed "8%" fails both earlier tries, then parses
    // against the stripped format.
    return parseExactly(*withoutAffixSpaces(format), withoutSpacesBesideAffixes(input));
}

std::optional<Decimal> parseCascade(std::initializer_list<const icu::DecimalFormat*> formats,
                                    std::string_view text) {
    icu::UnicodeString input = toUnicode(text);
    // Order matters: an earlier format that reads the whole text wins even if a later one would
    // read it differently. An empty list gives nullopt.
    for (const auto* format : formats)
        if (auto value = parseWhole(*format, input)) return value;
    return std::nullopt;
}

icu::UnicodeString format(const icu::DecimalFormat& format, const Decimal& value) {
    if (value.isNaN())
        return format.getDecimalFormatSymbols()->getConstSymbol(icu::DecimalFormatSymbols::kNaNSymbol);
    std::string digits = value.text();
    icu::UnicodeString out;
    UErrorCode status = U_ZERO_ERROR;
    format.format(icu::StringPiece(digits.data(), static_cast<int32_t>(digits.size())), out, nullptr, status);
    // A formatting failure yields empty text rather than an error.
    if (U_FAILURE(status)) return icu::UnicodeString();
    return out;
}

bool isBlank(std::string_view text) { return trimmed(toUnicode(text)).isEmpty(); }

}  // namespace vantalo::icu_numbers
