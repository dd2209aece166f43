#include "formats/DXDateFormatter.h"

#include <chrono>
#include <unordered_map>
#include <cmath>
#include <stdexcept>

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "formats/IcuNumbers.h"
#include "formats/strings.h"

namespace vantalo {

using icu_numbers::toUnicode;
using icu_numbers::toUtf8;
using icu_numbers::trimmed;

namespace {

UDate toUDate(Date date) { return date.secondsSince1970 * 1000.0; }
Date fromUDate(UDate date) { return Date{date / 1000.0}; }

// Whether the pattern names the year before the month and the day ("y/MM/dd").
bool yearComesFirst(const icu::UnicodeString& pattern) {
    bool quoted = false;
    for (int32_t i = 0; i < pattern.length(); ++i) {
        char16_t c = pattern.charAt(i);
        if (c == u'\'') quoted = !quoted;
        else if (!quoted && (c == u'y' || c == u'Y' || c == u'u')) return true;
        else if (!quoted && (c == u'M' || c == u'L' || c == u'd')) return false;
    }
    return false;
}

}  // namespace

struct DXDateFormatter::Impl {
    std::string localeName, timeZoneId;
    icu::Locale locale;
    std::unique_ptr<icu::TimeZone> zone;
    std::unique_ptr<icu::SimpleDateFormat> shortFormat;
    DXDateFormatter::Now clock;
    bool yearFirst = false;

    Date now() const {
        if (clock) return clock();
        using namespace std::chrono;
        return Date{duration<double>(system_clock::now().time_since_epoch()).count()};
    }

    // The short style over the whole text; nullopt when it can't be read. The
    // format forgives separators and spaces, but the calendar is strict: a day or
    // month out of range is refused, never rolled over into another date.
    std::optional<Date> parseShort(const icu::UnicodeString& text) const {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Calendar> calendar(shortFormat->getCalendar()->clone());
        calendar->clear();
        calendar->setLenient(false);
        icu::ParsePosition position(0);
        shortFormat->parse(text, *calendar, position);
        if (position.getIndex() != text.length() || text.isEmpty()) return std::nullopt;
        // Platforms that read "09" as the year 9 are why small years move to this century.
        if (calendar->get(UCAL_EXTENDED_YEAR, status) <= 999) calendar->add(UCAL_YEAR, 2000, status);
        UDate result = calendar->getTime(status);
        if (U_FAILURE(status)) return std::nullopt;
        return fromUDate(result);
    }

    // YYYY-MM-DD, in every locale: midnight of that day in the zone.
    std::optional<Date> parseISO(const icu::UnicodeString& text) const {
        if (text.length() != 10 || text.charAt(4) != u'-' || text.charAt(7) != u'-') return std::nullopt;
        int parts[3] = {0, 0, 0};
        const int32_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
        for (int p = 0; p < 3; ++p)
            for (int32_t i = starts[p]; i < starts[p] + lengths[p]; ++i) {
                const char16_t c = text.charAt(i);
                if (c < u'0' || c > u'9') return std::nullopt;
                parts[p] = parts[p] * 10 + (c - u'0');
            }
        UErrorCode status = U_ZERO_ERROR;
        icu::GregorianCalendar calendar(*zone, status);
        calendar.setLenient(false);
        calendar.clear();
        calendar.set(parts[0], parts[1] - 1, parts[2]);
        const UDate result = calendar.getTime(status);
        if (U_FAILURE(status)) return std::nullopt;
        return fromUDate(result);
    }

    icu::UnicodeString currentYear() const {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Calendar> calendar(shortFormat->getCalendar()->clone());
        calendar->setTime(toUDate(now()), status);
        int32_t year = calendar->get(UCAL_YEAR, status);
        return icu::UnicodeString(toUnicode(std::to_string(year)));
    }

    // The short style names a day and nothing finer, so its text is kept per day
    // of the zone: a report prints tens of thousands of dates over a few thousand
    // days, and ICU's formatting costs far more than finding the day.
    static constexpr size_t maximumCachedDays = 8192;  // over twenty years
    mutable std::unordered_map<int64_t, std::string> days;

    std::string shortText(Date date) const {
        if (!std::isfinite(date.secondsSince1970)) return {};
        const UDate when = toUDate(date);
        UErrorCode status = U_ZERO_ERROR;
        int32_t raw = 0, dst = 0;
        zone->getOffset(when, false, raw, dst, status);
        const double localDay = std::floor((when + raw + dst) / 86400000.0);
        const bool cacheable = U_SUCCESS(status) && std::fabs(localDay) < 1e12;
        const int64_t day = cacheable ? static_cast<int64_t>(localDay) : 0;
        if (cacheable)
            if (auto found = days.find(day); found != days.end()) return found->second;
        icu::UnicodeString out;
        shortFormat->format(when, out);
        std::string text = toUtf8(out);
        if (cacheable) {
            if (days.size() >= maximumCachedDays) days.clear();
            days.emplace(day, text);
        }
        return text;
    }
};

DXDateFormatter::DXDateFormatter() : DXDateFormatter(FormatterLocale::user(LocaleCategory::Time)) {}

DXDateFormatter::DXDateFormatter(const FormatterLocale& locale, Now now)
    : impl_(std::make_unique<Impl>()) {
    impl_->localeName = locale.localeName;
    impl_->timeZoneId = locale.timeZoneId;
    impl_->locale = icu::Locale(locale.localeName.c_str());
    impl_->zone.reset(icu::TimeZone::createTimeZone(toUnicode(locale.timeZoneId)));
    impl_->clock = std::move(now);

    std::unique_ptr<icu::DateFormat> created(
        icu::DateFormat::createDateInstance(icu::DateFormat::kShort, impl_->locale));
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(created.get());
    if (!simple) throw std::runtime_error("ICU short date format unavailable for locale " + locale.localeName);
    created.release();
    impl_->shortFormat.reset(simple);
    impl_->shortFormat->setTimeZone(*impl_->zone);
    impl_->shortFormat->setLenient(true);  // separators and spaces; the calendar is strict

    // Two-digit years are this century's, whatever the real clock says.
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar start(*impl_->zone, status);
    start.clear();
    start.set(2000, UCAL_JANUARY, 1);
    impl_->shortFormat->set2DigitYearStart(start.getTime(status), status);

    icu::UnicodeString pattern;
    impl_->shortFormat->toPattern(pattern);
    impl_->yearFirst = yearComesFirst(pattern);
}

DXDateFormatter::~DXDateFormatter() = default;
DXDateFormatter::DXDateFormatter(DXDateFormatter&&) noexcept = default;
DXDateFormatter& DXDateFormatter::operator=(DXDateFormatter&&) noexcept = default;

ParseResult<std::optional<Date>> DXDateFormatter::parse(std::string_view text) const {
    using Result = ParseResult<std::optional<Date>>;
    icu::UnicodeString input = trimmed(toUnicode(text));
    if (input.isEmpty()) return Result::accepted(std::nullopt);
    // The store reads an instant at or before 1970-01-01 00:00 UTC as no date: such
    // a day is refused rather than kept as one that later reads as none.
    auto accepted = [](Date date) { return date.secondsSince1970 > 0 ? Result::accepted(date) : Result::rejected(); };
    if (auto date = impl_->parseISO(input)) return accepted(*date);
    if (auto date = impl_->parseShort(input)) return accepted(*date);

    // A day and month alone take this year. Appending the year to a year-first
    // pattern would read the month as the year, so there it goes in front.
    icu::UnicodeString year = impl_->currentYear();
    for (char16_t separator : {u'/', u'.'}) {
        icu::UnicodeString candidate;
        if (impl_->yearFirst) candidate.append(year).append(separator).append(input);
        else candidate.append(input).append(separator).append(year);
        if (auto date = impl_->parseShort(candidate)) return accepted(*date);
    }
    // "15.3." already ends with its separator.
    char16_t last = input.charAt(input.length() - 1);
    if (!impl_->yearFirst && (last == u'/' || last == u'.'))
        if (auto date = impl_->parseShort(icu::UnicodeString(input).append(year))) return accepted(*date);
    return Result::rejected();
}

std::string DXDateFormatter::stringFromDate(std::optional<Date> date) const {
    return date ? impl_->shortText(*date) : std::string();
}

std::string DXDateFormatter::stringFromDate(Date date, std::string_view pattern) const {
    if (!std::isfinite(date.secondsSince1970)) return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(toUnicode(pattern), impl_->locale, status);
    if (U_FAILURE(status)) return {};
    format.setTimeZone(*impl_->zone);
    icu::UnicodeString out;
    format.format(toUDate(date), out);
    return toUtf8(out);
}

DXDateFormatter::PartialResult DXDateFormatter::isPartialStringValid(std::string_view partial) const {
    if (partial == "t" || partial == "T") return PartialResult{false, impl_->shortText(impl_->now())};
    return PartialResult{};
}

FormatterError DXDateFormatter::typicalErrorMessageForInvalidDate() const {
    return FormatterError{kGeneralErrorDomain, kInvalidDateErrorCode, kInvalidDateDescription,
                          formatWithObjects(kInvalidDateRecoverySuggestion, {impl_->shortText(impl_->now())})};
}

std::string DXDateFormatter::shortDatePattern() const {
    icu::UnicodeString pattern;
    impl_->shortFormat->toPattern(pattern);
    return toUtf8(pattern);
}

const std::string& DXDateFormatter::localeName() const { return impl_->localeName; }
const std::string& DXDateFormatter::timeZoneId() const { return impl_->timeZoneId; }

}  // namespace vantalo
