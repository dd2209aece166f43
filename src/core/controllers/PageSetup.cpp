/*
 * Works out the paper size and margins used for printing: a paper setting of exactly "A4" or
 * "Letter" wins, any other value falls back to the paper size ICU gives for the locale, and each
 * margin setting is kept only when it is a usable number.
 */
#include "controllers/PageSetup.h"

#include <unicode/locid.h>
#include <unicode/ulocdata.h>

#include <cmath>

#include "formats/FormatterLocale.h"

#include "platform/Settings.h"

namespace vantalo {

// An empty identifier means the user's paper locale; an ICU failure gives A4, as does any size
// other than exactly 279 by 216.
PageLayout::Paper paperForLocale(const std::string& localeIdentifier) {
    const std::string id = localeIdentifier.empty() ? FormatterLocale::user(LocaleCategory::Paper).localeName : localeIdentifier;
    icu::Locale locale(id.c_str());
    UErrorCode status = U_ZERO_ERROR;
    int32_t height = 0, width = 0;
    ulocdata_getPaperSize(locale.getName(), &height, &width, &status);
    if (U_FAILURE(status)) return PageLayout::Paper::A4;
    // Letter is 279 by 216 millimetres; A4 297 by 210.
    return (height == 279 && width == 216) ? PageLayout::Paper::Letter : PageLayout::Paper::A4;
}

PageLayout pageLayoutFromSettings(const Settings& settings, const std::string& localeIdentifier) {
    PageLayout layout;
    std::string paper = settings.stringForKey(printsettingkey::paperSize);
    if (paper == "A4")
        layout.paper = PageLayout::Paper::A4;
    else if (paper == "Letter")
        layout.paper = PageLayout::Paper::Letter;
    else
        layout.paper = paperForLocale(localeIdentifier);
    // A margin must leave room for the page: at most a third of A4's narrow side each.
    auto margin = [&](const char* key, double fallback) {
        auto v = settings.valueForKey(key).toDouble();
        // Missing, non-numeric, NaN, infinite or negative values take the fallback, as does
        // anything above 198; so 198 is kept and 198.5 becomes the default.
        return v && std::isfinite(*v) && *v >= 0 && *v <= 198 ? *v : fallback;
    };
    layout.topMargin = margin(printsettingkey::topMargin, printdefault::topMargin);
    layout.bottomMargin = margin(printsettingkey::bottomMargin, printdefault::bottomMargin);
    layout.leftMargin = margin(printsettingkey::leftMargin, printdefault::leftMargin);
    layout.rightMargin = margin(printsettingkey::rightMargin, printdefault::rightMargin);
    return layout;
}

}  // namespace vantalo
