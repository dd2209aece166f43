#include "QtSettings.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace vantalo {
namespace {

TEST(QtSettingsTest, ValuesSurviveAReopenWithTheirKinds) {
    test::TempDir dir;
    std::string file = dir.file("Vantalo.conf");
    const ValueDictionary defaults = {{"DXShowWelcomeWindow", Value(true)}, {"DXPrinterTopMargin", Value(27.0)},
                                      {"DXActiveBusinessUUID", Value("")}};
    {
        QtSettings s(file);
        s.registerDefaults(defaults);
        EXPECT_EQ(s.valueForKey("DXShowWelcomeWindow"), Value(true));
        EXPECT_EQ(s.valueForKey("unknown"), Value());
        s.setValueForKey("DXShowWelcomeWindow", Value(false));
        s.setValueForKey("DXPrinterTopMargin", Value(30.5));
        s.setValueForKey("DXActiveBusinessUUID", Value("ABC"));
        s.setValueForKey("rate", Value(*Decimal::parse("8.25")));
        s.setValueForKey("DXDictionaryOfAlertsToSuppress",
                         Value(ValueDictionary{{"DXDeleteWarningForClients", Value(true)}}));
        s.synchronize();
    }
    QtSettings s(file);
    s.registerDefaults(defaults);
    EXPECT_EQ(s.valueForKey("DXShowWelcomeWindow"), Value(false));
    EXPECT_EQ(s.valueForKey("DXPrinterTopMargin"), Value(30.5));
    EXPECT_EQ(s.valueForKey("DXActiveBusinessUUID"), Value("ABC"));
    EXPECT_EQ(s.valueForKey("rate"), Value(*Decimal::parse("8.25")));
    Value alerts = s.valueForKey("DXDictionaryOfAlertsToSuppress");
    ASSERT_TRUE(alerts.dictionaryValue());
    EXPECT_EQ(alerts.dictionaryValue()->at("DXDeleteWarningForClients").toBool(), true);
    s.removeValueForKey("DXShowWelcomeWindow");
    EXPECT_EQ(s.valueForKey("DXShowWelcomeWindow"), Value(true));
}

}  // namespace
}  // namespace vantalo
