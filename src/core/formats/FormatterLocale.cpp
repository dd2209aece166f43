/*
 * Works out the user's locale for each category from the POSIX environment, turning it into an ICU
 * locale name paired with the system time zone, and keeps a snapshot for the whole process.
 * FormatterLocale::user picks a variable and normalises its name through localeNameFromPosix.
 * UserLocale::process hands back the current snapshot and reads the environment only on the first
 * call. readProcessEnvironment rereads it and publishes a new snapshot only when something
 * differs.
 */
#include "formats/FormatterLocale.h"

#include <atomic>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/ucurr.h>
#include <unicode/unistr.h>

namespace vantalo {

std::optional<std::string> currencyCodeOfLocale(const std::string& localeName) {
    UErrorCode status = U_ZERO_ERROR;
    UChar buffer[4] = {};
    int32_t length = ucurr_forLocale(localeName.c_str(), buffer, 4, &status);
    // A failed lookup, or any length other than three code units, yields nullopt rather than a
    // partial code.
    if (U_FAILURE(status) || length != 3) return std::nullopt;
    std::string code;
    icu::UnicodeString(buffer, length).toUTF8String(code);
    return code;
}

namespace {

const char* categoryVariable(LocaleCategory category) {
    switch (category) {
        case LocaleCategory::Monetary: return "LC_MONETARY";
        case LocaleCategory::Numeric: return "LC_NUMERIC";
        case LocaleCategory::Time: return "LC_TIME";
        case LocaleCategory::Collate: return "LC_COLLATE";
        case LocaleCategory::Paper: return "LC_PAPER";
    }
    // Reached only for a value outside the listed enumerators. LANG is checked last in the lookup
    // anyway.
    return "LANG";
}

std::optional<std::string> processEnvironment(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

}  // namespace

std::string localeNameFromPosix(std::string_view posixName) {
    std::string_view name = posixName;
    // The code set and modifier say nothing ICU needs ("@euro" only restates the
    // currency of the euro countries).
    if (auto at = name.find('@'); at != std::string_view::npos) name = name.substr(0, at);
    // The '@' part is cut before the '.' part, so "de_DE.UTF-8@euro" becomes "de_DE".
    if (auto dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    if (name.empty() || name == "C" || name == "POSIX") return "en_US";
    icu::Locale locale = icu::Locale::createCanonical(std::string(name).c_str());
    // If canonicalising fails or gives an empty name, the result is "en_US", as for an unset
    // variable.
    if (locale.isBogus() || std::string_view(locale.getName()).empty()) return "en_US";
    return locale.getName();
}

std::string systemTimeZoneId() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    if (!zone) return "UTC";
    icu::UnicodeString id;
    zone->getID(id);
    std::string text;
    id.toUTF8String(text);
    // Both a missing default zone and an empty ID fall back to "UTC".
    return text.empty() ? "UTC" : text;
}

FormatterLocale FormatterLocale::user(LocaleCategory category) { return UserLocale::process().of(category); }

FormatterLocale FormatterLocale::user(LocaleCategory category, const EnvironmentLookup& environment) {
    std::string chosen;
    // LC_ALL overrides the category's own variable, which overrides LANG. An empty value is
    // skipped like an unset one, so with none set `chosen` stays empty and maps to "en_US".
    for (const char* variable : {"LC_ALL", categoryVariable(category), "LANG"}) {
        auto value = environment(variable);
        if (value && !value->empty()) {
            chosen = *value;
            break;
        }
    }
    return FormatterLocale{localeNameFromPosix(chosen), systemTimeZoneId()};
}

const FormatterLocale& UserLocale::of(LocaleCategory category) const {
    switch (category) {
        case LocaleCategory::Monetary: return monetary;
        case LocaleCategory::Numeric: return numeric;
        case LocaleCategory::Time: return time;
        case LocaleCategory::Collate: return collate;
        case LocaleCategory::Paper: return paper;
    }
    return numeric;
}

UserLocale UserLocale::fromEnvironment(const EnvironmentLookup& environment) {
    auto user = [&](LocaleCategory c) { return FormatterLocale::user(c, environment); };
    return UserLocale{user(LocaleCategory::Monetary), user(LocaleCategory::Numeric), user(LocaleCategory::Time),
                      user(LocaleCategory::Collate), user(LocaleCategory::Paper)};
}

UserLocale UserLocale::uniform(FormatterLocale locale) { return UserLocale{locale, locale, locale, locale, locale}; }

namespace {
// Every locale ever read stays in place, as references to them are held; a
// process reads a handful at most (one per launch, fewer when nothing changed).
struct ProcessLocales {
    std::mutex mutex;
    std::deque<UserLocale> read;
    std::atomic<const UserLocale*> current{nullptr};

    const UserLocale& readNow() {
        // The environment is read outside the lock, so two threads may both read it. The second
        // then finds an equal snapshot and reuses it.
        UserLocale fresh = UserLocale::fromEnvironment(processEnvironment);
        std::lock_guard lock(mutex);
        const UserLocale* now = current.load();
        // A new entry is added only when the environment changed. push_back on a deque leaves
        // earlier elements in place, so references already handed out stay valid.
        if (!now || !(*now == fresh)) {
            read.push_back(std::move(fresh));
            now = &read.back();
            current.store(now);
        }
        return *now;
    }
};

ProcessLocales& processLocales() {
    static ProcessLocales locales;
    return locales;
}
}  // namespace

const UserLocale& UserLocale::process() {
    ProcessLocales& locales = processLocales();
    // This fast path takes no lock; only the first call, with no snapshot yet, goes on to read the
    // environment.
    if (const UserLocale* now = locales.current.load()) return *now;
    return locales.readNow();
}

const UserLocale& UserLocale::readProcessEnvironment() { return processLocales().readNow(); }

}  // namespace vantalo
