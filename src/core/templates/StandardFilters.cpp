#include "templates/StandardFilters.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <map>

#include "formats/FormatterLocale.h"
#include "templates/TemplateColor.h"
#include "templates/TemplateEngine.h"
#include "templates/TemplateMessages.h"
#include "templates/TemplateValueText.h"

namespace vantalo {

namespace {

bool isAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool asciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

icu::UnicodeString unicode(const std::string& text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}


}  // namespace

struct StandardFilters::DateFormats {
    std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>, std::less<>> byPattern;
    bool known = false;
    std::string locale, timeZone;  // what they format in
};

StandardFilters::StandardFilters(TemplateEngine& engine)
    : engine_(engine), dateFormats_(std::make_unique<DateFormats>()) {}
StandardFilters::~StandardFilters() = default;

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

std::string StandardFilters::lowercase(std::string text) {
    if (isAscii(text)) {
        for (char& c : text) c = asciiLower(c);
        return text;
    }
    return utf8(unicode(text).toLower(icu::Locale::getRoot()));
}

std::string StandardFilters::capitalized(std::string text) {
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
    for (int32_t i = 0; i < in.length(); i = in.moveIndex32(i, 1)) {
        UChar32 c = in.char32At(i);
        if (u_isUWhiteSpace(c)) {
            wordStart = true;
            out.append(c);
            continue;
        }
        out.append(wordStart ? u_totitle(c) : u_tolower(c));
        wordStart = false;
    }
    return utf8(out);
}

Value StandardFilters::formatDate(const Value& value, const std::string& pattern) {
    const Date* date = value.dateValue();
    if (!date) return value;
    DateFormats& formats = *dateFormats_;
    // What the engine leaves open is the user's, as every date display has it.
    const FormatterLocale& wanted = engine_.formattingLocale(LocaleCategory::Time);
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
        auto format = std::make_unique<icu::SimpleDateFormat>(unicode(pattern), icu::Locale(formats.locale.c_str()), status);
        if (U_FAILURE(status)) return failed(status);
        format->adoptTimeZone(icu::TimeZone::createTimeZone(unicode(formats.timeZone)));
        it = formats.byPattern.emplace(pattern, std::move(format)).first;
    }
    icu::UnicodeString out;
    UErrorCode status = U_ZERO_ERROR;
    it->second->format(static_cast<UDate>(date->secondsSince1970 * 1000.0), out, nullptr, status);
    if (U_FAILURE(status)) return failed(status);
    return Value(utf8(out));
}

Value StandardFilters::filterInvoked(const std::string& filter, const std::vector<std::string>& args,
                                     const Value& value) {
    if (filter == "uppercase") return Value(uppercase(templateText(value)));
    if (filter == "lowercase") return Value(lowercase(templateText(value)));
    if (filter == "capitalized") return Value(capitalized(templateText(value)));
    if (filter == "date_format") return args.size() == 1 ? formatDate(value, args[0]) : value;
    if (filter == "color_format") {
        if (args.size() != 1 || lowercase(args[0]) != "hex") return value;
        auto object = value.objectValue();
        auto color = object ? std::dynamic_pointer_cast<TemplateColor>(*object) : nullptr;
        return color ? Value(color->hexText()) : value;
    }
    return value;
}

}  // namespace vantalo
