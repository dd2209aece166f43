#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantalo {

// The currency the locale formats amounts in, as ISO 4217 ("de_DE" -> "EUR");
// none when ICU does not know.
std::optional<std::string> currencyCodeOfLocale(const std::string& localeName);

// Which of the POSIX locale categories a formatter, a sort or the page setup follows.
enum class LocaleCategory { Monetary, Numeric, Time, Collate, Paper };

// Reads one environment variable; nullopt when unset. Tests pass their own.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The locale and time zone a formatter works in. Formatters built without one
// use the user's (FormatterLocale::user); tests build them with an explicit
// locale and zone so their output does not depend on the machine.
struct FormatterLocale {
    std::string localeName = "en_US";  // ICU locale id, for example "de_DE" or "fr_CH"
    std::string timeZoneId = "UTC";    // Olson id; an unknown id behaves as UTC

    static FormatterLocale of(std::string localeName, std::string timeZoneId = "UTC") {
        return FormatterLocale{std::move(localeName), std::move(timeZoneId)};
    }

    // The user's locale for the category, by the POSIX precedence LC_ALL, then
    // LC_MONETARY / LC_NUMERIC / LC_TIME / LC_COLLATE / LC_PAPER, then LANG; the C
    // and POSIX locales and an unset environment mean en_US. The time zone is the
    // system's (TZ honoured). Without an environment: the process's, as read once
    // (UserLocale::process).
    static FormatterLocale user(LocaleCategory category);
    static FormatterLocale user(LocaleCategory category, const EnvironmentLookup& environment);

    bool operator==(const FormatterLocale&) const = default;
};

// The user's locale for every category, read once. Records and controllers reach
// it through their context (RecordContext::userLocale), so a test gives its own
// instead of changing the process's environment.
struct UserLocale {
    FormatterLocale monetary, numeric, time, collate, paper;

    bool operator==(const UserLocale&) const = default;

    const FormatterLocale& of(LocaleCategory category) const;
    static UserLocale fromEnvironment(const EnvironmentLookup& environment);
    // One locale and zone for every category.
    static UserLocale uniform(FormatterLocale locale);
    // The process's environment as read at the latest launch (or the first call
    // before any): a formatter built later follows what the launch read.
    static const UserLocale& process();
    // Reads the process's environment again (an application does at its launch)
    // and answers it. Locales answered before stay valid.
    static const UserLocale& readProcessEnvironment();
};

// "de_DE.UTF-8@euro" -> "de_DE"; "C", "POSIX" and "" -> "en_US".
std::string localeNameFromPosix(std::string_view posixName);

// The system's current time zone id (TZ honoured), "UTC" when it can't be told.
std::string systemTimeZoneId();

}  // namespace vantalo
