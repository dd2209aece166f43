/*
 * Implements the case, date and color filters that the template engine calls by name through
 * filterInvoked. The case filters change ASCII text byte by byte and pass any other text through
 * ICU's root-locale mappings. date_format keeps one ICU SimpleDateFormat per pattern and drops
 * them all whenever the engine's time locale or zone changes. Once a pattern has served enough
 * dates, a DateLayout built from it and checked against ICU on sample instants formats later dates
 * directly. ICU still formats dates outside the layout's years. ICU failures are reported to the
 * engine, and the input value is returned unchanged.
 */
#include "templates/StandardFilters.h"

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>

#include "formats/FormatterLocale.h"
#include "templates/TemplateColor.h"
#include "templates/TemplateEngine.h"
#include "templates/TemplateMessages.h"
#include "templates/TemplateValueText.h"

namespace vantalo {

namespace {

// Any byte of 0x80 or above means UTF-8 beyond ASCII, which sends the caller down the ICU path.
bool isAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool asciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Converts between the engine's UTF-8 strings and ICU's UTF-16 strings.
icu::UnicodeString unicode(const std::string& text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}


// A date pattern of the plain fields (year, month, day, weekday, hours,
// minutes, seconds, AM/PM) laid out from the formatter's own names and the
// zone's offset, without ICU's calendar for each date: a loop prints thousands
// of dates through one pattern. Used only where it agrees with ICU on a range
// of dates and times; other patterns, calendars and digits stay with ICU.
class DateLayout {
public:
    // Compiles the pattern into pieces. It returns nullopt for a non-Gregorian calendar, for
    // missing symbols, or as soon as one field letter is one it cannot lay out.
    static std::optional<DateLayout> of(const icu::SimpleDateFormat& format) {
        if (std::string_view(format.getCalendar()->getType()) != "gregorian") return std::nullopt;
        const icu::DateFormatSymbols* symbols = format.getDateFormatSymbols();
        if (!symbols) return std::nullopt;
        icu::UnicodeString pattern;
        format.toPattern(pattern);
        DateLayout layout;
        for (int32_t i = 0; i < pattern.length();) {
            const char16_t c = pattern.charAt(i);
            if (c == u'\'') {
                // '' is a quote; 'text' is literal, a doubled quote inside it a quote.
                if (i + 1 < pattern.length() && pattern.charAt(i + 1) == u'\'') {
                    layout.literal(icu::UnicodeString(u'\''));
                    i += 2;
                    continue;
                }
                icu::UnicodeString text;
                int32_t j = i + 1;
                for (; j < pattern.length(); ++j) {
                    if (pattern.charAt(j) != u'\'') {
                        text.append(pattern.charAt(j));
                    } else if (j + 1 < pattern.length() && pattern.charAt(j + 1) == u'\'') {
                        text.append(u'\'');
                        ++j;
                    } else {
                        break;
                    }
                }
                layout.literal(text);
                // An unterminated quote takes the rest of the pattern as literal, and i ends past
                // the end.
                i = j + 1;
                continue;
            }
            if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) {
                layout.literal(icu::UnicodeString(c));
                ++i;
                continue;
            }
            // A run of one letter is one field, so "MMMM" arrives as M with count 4.
            int32_t count = 1;
            while (i + count < pattern.length() && pattern.charAt(i + count) == c) ++count;
            i += count;
            if (!layout.field(c, count, *symbols)) return std::nullopt;
        }
        return layout;
    }

    // The text, or nullopt for a date outside the years it lays out.
    std::optional<std::string> text(UDate when, const icu::TimeZone& zone) const {
        // The negated test also rejects NaN, so such a value falls back to ICU.
        if (!(when > minimum && when < maximum)) return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        int32_t raw = 0, dst = 0;
        // Passing false means when is read as UTC. The raw and daylight offsets together turn it
        // into local wall-clock milliseconds.
        zone.getOffset(when, false, raw, dst, status);
        if (U_FAILURE(status)) return std::nullopt;
        const double local = when + raw + dst;
        const double dayNumber = std::floor(local / 86400000.0);
        const auto days = static_cast<int64_t>(dayNumber);
        // Because the day number is floored, millis is always within 0..86399999, even before
        // 1970.
        const auto millis = static_cast<int64_t>(local - dayNumber * 86400000.0);
        // Days since 1970 to the proleptic Gregorian date (H. Hinnant's civil_from_days).
        const int64_t z = days + 719468;
        const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
        const int64_t dayOfEra = z - era * 146097;
        const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
        const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        const int64_t mp = (5 * dayOfYear + 2) / 153;
        const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
        const int64_t month = mp < 10 ? mp + 3 : mp - 9;
        const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
        // C++ remainders keep the sign of days, so 11 brings negatives back into range. For
        // example, days = -1 gives (-1 + 11) % 7 = 3, a Wednesday.
        const int64_t weekday = ((days % 7) + 11) % 7;  // 0 = Sunday; 1970-01-01 was a Thursday
        const int64_t hour = millis / 3600000, minute = millis / 60000 % 60, second = millis / 1000 % 60;

        std::string out;
        out.reserve(32);
        for (const Piece& piece : pieces_) {
            switch (piece.kind) {
                case Kind::Literal: out += piece.text; break;
                case Kind::Year:
                    // Two y letters print the last two digits, so 2024 gives "24". Other widths
                    // pad with zeros, so yyyyy gives "02024".
                    if (piece.width == 2) number(out, year % 100, 2);
                    else number(out, year, piece.width);
                    break;
                case Kind::MonthNumber: number(out, month, piece.width); break;
                case Kind::MonthName: out += piece.names[static_cast<size_t>(month - 1)]; break;
                case Kind::Day: number(out, day, piece.width); break;
                case Kind::Weekday: out += piece.names[static_cast<size_t>(weekday)]; break;
                case Kind::Hour24: number(out, hour, piece.width); break;
                // Hours 0 and 12 both show as 12, so 13:00 shows as 1.
                case Kind::Hour12: number(out, hour % 12 == 0 ? 12 : hour % 12, piece.width); break;
                case Kind::Minute: number(out, minute, piece.width); break;
                case Kind::Second: number(out, second, piece.width); break;
                case Kind::AmPm: out += piece.names[hour < 12 ? 0 : 1]; break;
            }
        }
        return out;
    }

private:
    enum class Kind { Literal, Year, MonthNumber, MonthName, Day, Weekday, Hour24, Hour12, Minute, Second, AmPm };
    struct Piece {
        Kind kind = Kind::Literal;
        int width = 0;
        std::string text;                // a literal
        std::vector<std::string> names;  // a named field's names, in ICU's order
    };
    // Years 1600 to 9999: after the switch to the Gregorian calendar, within four digits.
    static constexpr double minimum = -11676096000000.0, maximum = 253402300799000.0;

    static void number(std::string& out, int64_t value, int width) {
        char buffer[24];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
        // Pads with leading zeros up to width. Values wider than width are printed in full.
        for (int i = static_cast<int>(end - buffer); i < width; ++i) out += '0';
        out.append(buffer, end);
    }

    void literal(const icu::UnicodeString& text) {
        // Consecutive literals merge into a single piece, so each run of literal text is appended
        // once per date.
        if (pieces_.empty() || pieces_.back().kind != Kind::Literal) pieces_.push_back(Piece{});
        pieces_.back().text += utf8(text);
    }

    bool names(Kind kind, const icu::UnicodeString* list, int32_t count, int32_t from, int32_t expected) {
        // The symbol list must hold at least from + expected entries, or the layout is abandoned.
        if (!list || count < from + expected) return false;
        Piece piece{kind, 0, {}, {}};
        for (int32_t i = from; i < from + expected; ++i) piece.names.push_back(utf8(list[i]));
        pieces_.push_back(std::move(piece));
        return true;
    }

    bool field(char16_t letter, int count, const icu::DateFormatSymbols& symbols) {
        using Symbols = icu::DateFormatSymbols;
        auto numeric = [&](Kind kind) {
            // Numeric fields longer than nine letters are left to ICU.
            if (count > 9) return false;
            pieces_.push_back(Piece{kind, count, {}, {}});
            return true;
        };
        int32_t n = 0;
        switch (letter) {
            case u'y': return numeric(Kind::Year);
            case u'M':
            case u'L': {
                // One or two letters give a number. For names, three letters mean abbreviated,
                // four wide and five narrow. M takes format-context names and L standalone names.
                if (count <= 2) return numeric(Kind::MonthNumber);
                if (count > 5) return false;
                const auto context = letter == u'M' ? Symbols::FORMAT : Symbols::STANDALONE;
                const auto width = count == 3 ? Symbols::ABBREVIATED : count == 4 ? Symbols::WIDE : Symbols::NARROW;
                const icu::UnicodeString* list = symbols.getMonths(n, context, width);
                return names(Kind::MonthName, list, n, 0, 12);
            }
            // Day, hour, minute and second fields of three or more letters make the whole pattern
            // fall back to ICU.
            case u'd': return count <= 2 && numeric(Kind::Day);
            case u'E': {
                if (count > 6) return false;
                // One to three E letters give abbreviated names, four wide, five narrow and six
                // short.
                const auto width = count <= 3   ? Symbols::ABBREVIATED
                                   : count == 4 ? Symbols::WIDE
                                   : count == 5 ? Symbols::NARROW
                                                : Symbols::SHORT;
                const icu::UnicodeString* list = symbols.getWeekdays(n, Symbols::FORMAT, width);
                return names(Kind::Weekday, list, n, 1, 7);  // ICU's list starts at index 1, Sunday
            }
            case u'H': return count <= 2 && numeric(Kind::Hour24);
            case u'h': return count <= 2 && numeric(Kind::Hour12);
            case u'm': return count <= 2 && numeric(Kind::Minute);
            case u's': return count <= 2 && numeric(Kind::Second);
            case u'a': {
                // Up to three a letters use ICU's two AM/PM strings, index 0 before noon and 1
                // after.
                if (count > 3) return false;
                const icu::UnicodeString* list = symbols.getAmPmStrings(n);
                return names(Kind::AmPm, list, n, 0, 2);
            }
            default: return false;
        }
    }

    std::vector<Piece> pieces_;
};

// Instants the layout must show as ICU does before it is used: every month and
// weekday, one- and two-digit days and hours on both sides of noon, the turn of
// centuries and both ends of the years it covers.
bool layoutAgrees(const DateLayout& layout, const icu::SimpleDateFormat& format) {
    // The first sample lies 400 days after the layout's lower limit.
    std::vector<UDate> samples = {-11676096000000.0 + 86400000.0 * 400, 946684799000.0, 946684800000.0,
                                  1236211200000.0,  4102444800000.0,    253402214400000.0};
    // Sample i is shifted by (i*5)%24 hours, (i*7)%60 minutes and (i*13)%60 seconds. For example,
    // i = 3 adds 15 h 21 min 39 s.
    for (int i = 0; i < 40; ++i)  // 37 days apart: through every month and weekday
        samples.push_back(1704067200000.0 + 86400000.0 * 37 * i + 3600000.0 * ((i * 5) % 24) + 60000.0 * ((i * 7) % 60) +
                          1000.0 * ((i * 13) % 60));
    for (UDate when : samples) {
        icu::UnicodeString expected;
        format.format(when, expected);
        auto text = layout.text(when, format.getTimeZone());
        // One mismatch, or one sample the layout refuses, discards the layout for this pattern.
        if (!text || *text != utf8(expected)) return false;
    }
    return true;
}

}  // namespace

// The per-engine cache behind date_format. std::less<> lets find take the pattern without building
// a key.
struct StandardFilters::DateFormats {
    struct Format {
        std::unique_ptr<icu::SimpleDateFormat> icu;
        // Laid out without ICU once enough dates were asked for to repay checking
        // the layout; then only when the pattern has one that agrees with ICU.
        static constexpr int datesBeforeLayout = 32;
        // Counts up to datesBeforeLayout + 1 and then stays there, so a layout is tried at most
        // once per cached format.
        int datesShown = 0;
        std::optional<DateLayout> layout;
    };
    std::map<std::string, Format, std::less<>> byPattern;
    // Stays false until the first date is formatted, which forces the first locale and zone to be
    // recorded.
    bool known = false;
    std::string locale, timeZone;  // what they format in
};

StandardFilters::StandardFilters(TemplateEngine& engine)
    : engine_(engine), dateFormats_(std::make_unique<DateFormats>()) {}
StandardFilters::~StandardFilters() = default;

// These names match the strings that filterInvoked compares against.
std::vector<std::string> StandardFilters::filters() {
    return {"uppercase", "lowercase", "capitalized", "date_format", "color_format"};
}

// Case mapping is the same in every locale here, as for any text the user
// types; ASCII text, the usual case, skips the conversion to UTF-16.
std::string StandardFilters::uppercase(std::string text) {
    if (isAscii(text)) {
        for (char& c : text) c = asciiUpper(c);
        return text;
    }
    return utf8(unicode(text).toUpper(icu::Locale::getRoot()));
}

// Same scheme as uppercase: ASCII letters are lowered in place, and other text goes through ICU's
// root locale.
std::string StandardFilters::lowercase(std::string text) {
    if (isAscii(text)) {
        for (char& c : text) c = asciiLower(c);
        return text;
    }
    return utf8(unicode(text).toLower(icu::Locale::getRoot()));
}

std::string StandardFilters::capitalized(std::string text) {
    // On the ASCII path, only space, tab, newline, carriage return, form feed and vertical tab
    // separate words. For example, "hELLO wORLD" becomes "Hello World".
    if (isAscii(text)) {
        bool wordStart = true;
        for (char& c : text) {
            if (asciiSpace(c)) {
                wordStart = true;
                continue;
            }
            c = wordStart ? asciiUpper(c) : asciiLower(c);
            wordStart = false;
        }
        return text;
    }
    icu::UnicodeString in = unicode(text), out;
    bool wordStart = true;
    // moveIndex32 steps over whole code points, so a surrogate pair is title-cased as one
    // character.
    for (int32_t i = 0; i < in.length(); i = in.moveIndex32(i, 1)) {
        UChar32 c = in.char32At(i);
        if (u_isUWhiteSpace(c)) {
            wordStart = true;
            out.append(c);
            continue;
        }
        // Word starts use title case rather than upper case. For the few characters where the two
        // differ, this gives the titlecase form.
        out.append(wordStart ? u_totitle(c) : u_tolower(c));
        wordStart = false;
    }
    return utf8(out);
}

Value StandardFilters::formatDate(const Value& value, const std::string& pattern) {
    const Date* date = value.dateValue();
    // Anything that is not a date passes through unchanged, with no error.
    if (!date) return value;
    DateFormats& formats = *dateFormats_;
    // What the engine leaves open is the user's, as every date display has it.
    const FormatterLocale& wanted = engine_.formattingLocale(LocaleCategory::Time);
    // A change of locale or zone invalidates every cached formatter, since each was built for the
    // old pair.
    if (!formats.known || formats.locale != wanted.localeName || formats.timeZone != wanted.timeZoneId) {
        formats.byPattern.clear();
        formats.known = true;
        formats.locale = wanted.localeName;
        formats.timeZone = wanted.timeZoneId;
    }
    // ICU's failures become template errors naming the pattern; the value is
    // printed as it is.
    auto failed = [&](UErrorCode status) {
        engine_.reportError(template_messages::fillMessage(
                                template_messages::filterFailed,
                                {"date_format", "the pattern \"" + pattern + "\": " + u_errorName(status)}),
                            int(TemplateEngineErrorCode::FilterFailed), true);
        return value;
    };
    auto it = formats.byPattern.find(pattern);
    if (it == formats.byPattern.end()) {
        UErrorCode status = U_ZERO_ERROR;
        // The pattern is parsed once here. A pattern ICU rejects is reported on every call,
        // because nothing is cached for it.
        auto format = std::make_unique<icu::SimpleDateFormat>(unicode(pattern), icu::Locale(formats.locale.c_str()), status);
        if (U_FAILURE(status)) return failed(status);
        // adoptTimeZone hands ownership of the created zone to the formatter.
        format->adoptTimeZone(icu::TimeZone::createTimeZone(unicode(formats.timeZone)));
        it = formats.byPattern.emplace(pattern, DateFormats::Format{std::move(format), 0, std::nullopt}).first;
    }
    DateFormats::Format& found = it->second;
    // The first 32 calls only count. The 33rd raises datesShown to 33, builds and checks the
    // layout, and the test stays false afterwards.
    if (found.datesShown <= found.datesBeforeLayout && ++found.datesShown > found.datesBeforeLayout) {
        found.layout = DateLayout::of(*found.icu);
        if (found.layout && !layoutAgrees(*found.layout, *found.icu)) found.layout.reset();
    }
    // Seconds become ICU's milliseconds. For example, 1.5 s gives 1500.
    const auto when = static_cast<UDate>(date->secondsSince1970 * 1000.0);
    if (found.layout)
        if (auto text = found.layout->text(when, found.icu->getTimeZone())) return Value(std::move(*text));
    icu::UnicodeString out;
    UErrorCode status = U_ZERO_ERROR;
    found.icu->format(when, out, nullptr, status);
    if (U_FAILURE(status)) return failed(status);
    return Value(utf8(out));
}

Value StandardFilters::filterInvoked(const std::string& filter, const std::vector<std::string>& args,
                                     const Value& value) {
    if (filter == "uppercase") return Value(uppercase(templateText(value)));
    if (filter == "lowercase") return Value(lowercase(templateText(value)));
    if (filter == "capitalized") return Value(capitalized(templateText(value)));
    // With anything but exactly one argument, date_format returns the value as it came.
    if (filter == "date_format") return args.size() == 1 ? formatDate(value, args[0]) : value;
    if (filter == "color_format") {
        // Only the format name hex is accepted, in any case, so "HEX" works. Any other name
        // returns the value unchanged.
        if (args.size() != 1 || lowercase(args[0]) != "hex") return value;
        auto object = value.objectValue();
        auto color = object ? std::dynamic_pointer_cast<TemplateColor>(*object) : nullptr;
        // Values that are not TemplateColor objects pass through unformatted.
        return color ? Value(color->hexText()) : value;
    }
    // Unknown filter names return the value unchanged.
    return value;
}

}  // namespace vantalo
