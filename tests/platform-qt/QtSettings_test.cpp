#include "QtSettings.h"

#include <gtest/gtest.h>

#include <QLockFile>

#include <filesystem>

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

// Regression: a lock path that was a folder made every write (and the exit after
// it) wait forever. A lock that cannot be had is an error with its reason, the
// change stays readable in memory, and it is written once the lock is free.
TEST(QtSettingsTest, ALockThatCannotBeHadIsAnErrorAndNeverAWait) {
    test::TempDir dir;
    const std::string file = dir.file("Vantalo.conf");
    const std::string lockPath = file + ".lock";
    {
        std::filesystem::create_directories(lockPath);
        QtSettings s(file);
        s.setValueForKey("DXShowLineItemNotes", Value(true));
        EXPECT_EQ(s.valueForKey("DXShowLineItemNotes"), Value(true));
        EXPECT_FALSE(s.synchronize());
        EXPECT_EQ(s.synchronizeProblem(), "the settings lock " + lockPath + " is not a file; remove it and try again");
    }  // leaving must not wait either
    EXPECT_FALSE(std::filesystem::exists(file));
    std::filesystem::remove(lockPath);

    // Another holder of the lock: the write waits a bounded time, then says so.
    QLockFile holder(QString::fromStdString(lockPath));
    ASSERT_TRUE(holder.tryLock(0));
    QtSettings s(file);
    s.setValueForKey("DXShowLineItemNotes", Value(true));
    EXPECT_FALSE(s.synchronize());
    EXPECT_EQ(s.synchronizeProblem(), "the settings are locked by another program (" + lockPath + ")");
    holder.unlock();
    EXPECT_TRUE(s.synchronize());
    EXPECT_EQ(QtSettings(file).valueForKey("DXShowLineItemNotes"), Value(true));
}

}  // namespace
}  // namespace vantalo
