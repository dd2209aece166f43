/*
 * Checks how the printed page layout is derived. paperForLocale picks Letter or A4 from a locale
 * name, and pageLayoutFromSettings uses that choice unless the paper-size setting names a paper.
 * Margins come from the settings, but a value out of range falls back to the default.
 */
#include "controllers/PageSetup.h"

#include <gtest/gtest.h>

#include "platform/Settings.h"
#include "fakes/MemorySettings.h"

namespace vantalo {
namespace {

// Each locale is checked three ways: the bare mapping, the layout from empty settings, and the
// layout once the paper-size setting names Letter and then A4, which wins over the locale. An
// unknown name such as "nonsense" gets A4.
TEST(PageSetupTest, PaperFollowsTheLocaleUnlessASettingNamesIt) {
    struct Case {
        const char* locale;
        PageLayout::Paper paper;
    } cases[] = {{"en_US", PageLayout::Paper::Letter}, {"en_CA", PageLayout::Paper::Letter},
                 {"es_MX", PageLayout::Paper::Letter}, {"de_DE", PageLayout::Paper::A4},
                 {"en_GB", PageLayout::Paper::A4},     {"fr_FR", PageLayout::Paper::A4},
                 {"ja_JP", PageLayout::Paper::A4},     {"nonsense", PageLayout::Paper::A4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(paperForLocale(c.locale), c.paper);
        // A fresh store for each case, so a paper size set for the previous locale cannot carry
        // over.
        MemorySettings settings;
        EXPECT_EQ(pageLayoutFromSettings(settings, c.locale).paper, c.paper);
        settings.setValueForKey(printsettingkey::paperSize, Value("Letter"));
        EXPECT_EQ(pageLayoutFromSettings(settings, c.locale).paper, PageLayout::Paper::Letter);
        settings.setValueForKey(printsettingkey::paperSize, Value("A4"));
        EXPECT_EQ(pageLayoutFromSettings(settings, c.locale).paper, PageLayout::Paper::A4);
    }
}

TEST(PageSetupTest, MarginsComeFromTheSettingsWithinReason) {
    MemorySettings settings;
    // With no margin settings the defaults are 27 at top and bottom and 54 at left and right.
    PageLayout layout = pageLayoutFromSettings(settings, "de_DE");
    EXPECT_EQ(layout.topMargin, 27);
    EXPECT_EQ(layout.bottomMargin, 27);
    EXPECT_EQ(layout.leftMargin, 54);
    EXPECT_EQ(layout.rightMargin, 54);
    settings.setValueForKey(printsettingkey::topMargin, Value(72.0));
    // A margin stored as text is read as a number, just as a stored double is.
    settings.setValueForKey(printsettingkey::leftMargin, Value("36"));
    settings.setValueForKey(printsettingkey::rightMargin, Value(-5.0));     // refused
    settings.setValueForKey(printsettingkey::bottomMargin, Value(5000.0));  // refused: no room for a page
    layout = pageLayoutFromSettings(settings, "de_DE");
    EXPECT_EQ(layout.topMargin, 72);
    EXPECT_EQ(layout.leftMargin, 36);
    // A refused margin keeps its default rather than becoming zero: -5 on the right gives 54, and
    // 5000 at the bottom gives 27.
    EXPECT_EQ(layout.rightMargin, 54);
    EXPECT_EQ(layout.bottomMargin, 27);
}

}  // namespace
}  // namespace vantalo
