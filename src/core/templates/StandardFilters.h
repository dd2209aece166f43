#pragma once

#include <memory>
#include <string>
#include <vector>

#include "templates/TemplateFilter.h"

namespace vantalo {

class TemplateEngine;

// The text and date filters every engine registers: uppercase, lowercase,
// capitalized, date_format and color_format. Dates format in the engine's locale
// and time zone, or the user's where the engine names none.
class StandardFilters : public TemplateFilter {
public:
    explicit StandardFilters(TemplateEngine& engine);  // keeps the engine, not owned
    ~StandardFilters() override;

    Value filterInvoked(const std::string& filter, const std::vector<std::string>& arguments,
                        const Value& value) override;
    std::vector<std::string> filters() override;

    // The case mappings on their own, for any text.
    static std::string uppercase(std::string text);
    static std::string lowercase(std::string text);
    // First letter of each word (a run between white space) in upper case, the
    // other letters in lower case.
    static std::string capitalized(std::string text);

private:
    Value formatDate(const Value& value, const std::string& pattern);

    TemplateEngine& engine_;
    // Date formatters by pattern, kept while the locale and time zone stay: a loop
    // formats many dates with one pattern.
    struct DateFormats;
    std::unique_ptr<DateFormats> dateFormats_;
};

}  // namespace vantalo
