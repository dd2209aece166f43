// The figures of a report follow the locale of the application that renders it:
// formatters are kept between values, runs and launches, and none of them may
// carry an earlier locale into a later rendering.
#include <gtest/gtest.h>

#include "ReportWorld.h"
#include "controllers/ReportViewController.h"
#include "model/DXReport.h"

namespace vantalo {
namespace {

using test::utc;

// One launch on its own store, in the locale the environment names at that
// moment unless it is given one, with two payments in the books.
struct Launch {
    explicit Launch(const UserLocale* locale = nullptr)
        : app(AppServices{settings, ui, paths, clock, random, log, files, nullptr, nullptr, locale}) {
        EXPECT_TRUE(app.launch().ok());
        auto business = app.companyController().activeBusiness();
        auto client = app.companyController().createNewClient();
        client->setCompanyName(std::string("Acme"));
        for (auto [when, value] : {std::pair{utc(2024, 1, 5), "1100"}, std::pair{utc(2024, 2, 5), "134.5"}}) {
            auto t = std::make_shared<DXTransaction>(app.recordContext().newUUID(), clock.now());
            t->setTransactionOfClientUUID(client->uuid());
            t->setTransactionType("Payment");
            t->setTransactionDate(when);
            t->setTransactionValue(*Decimal::parse(value));
            app.transactionController().addTransaction(t);
        }
        app.reportViewController().timeZoneIdentifier = "UTC";
    }

    std::string render(const std::string& name) {
        auto& reports = app.reportViewController();
        auto business = app.companyController().activeBusiness();
        for (const auto& r : reports.reportsOfBusinessWithUUID(business->uuid()).value_or(
                 std::vector<std::shared_ptr<DXReport>>{}))
            if (r->reportName() == name) return reports.htmlRepresentation(*r);
        ADD_FAILURE() << "no report " << name;
        return {};
    }

    test::TempDir dir;
    MemorySettings settings;
    FixedClock clock{utc(2024, 6, 15, 12 * 3600)};
    SystemRandom random;
    test::ScriptedUserInterface ui;
    MemoryLogger log;
    PosixFileOps files;
    EnvironmentPaths paths{dir.path().string()};
    AppController app;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A month's figure (from the data set) and the total (from the currency filter)
// in German, then in American English, in one process: the amounts, formatters
// and filters formatted the first time are not what the second launch shows.
TEST(ReportLocale, EachLaunchFormatsInTheLocaleItFinds) {
    const std::string nbsp = "\xC2\xA0";
    struct Case {
        const char* environment;
        std::string month, total;
        const char* absent;
    } cases[] = {
        {"de_DE.UTF-8", "1.100,00" + nbsp + "\xE2\x82\xAC", "1.234,50" + nbsp + "\xE2\x82\xAC", "$"},
        {"en_US.UTF-8", "$1,100.00", "$1,234.50", "\xE2\x82\xAC"},
        {"de_DE.UTF-8", "1.100,00" + nbsp + "\xE2\x82\xAC", "1.234,50" + nbsp + "\xE2\x82\xAC", "$"},
    };
    for (const Case& c : cases) {
        test::ScopedEnvironment environment{{"LC_ALL", c.environment}};
        Launch launch;
        std::string page = launch.render("Monthly Income");
        EXPECT_TRUE(contains(page, c.month)) << c.environment << "\n" << page;
        EXPECT_TRUE(contains(page, c.total)) << c.environment << "\n" << page;
        EXPECT_FALSE(contains(page, c.absent)) << c.environment;
    }
}

// An application given its own locale formats everything of a report in it,
// the data sets' figures as well as the template's filters, whatever the
// environment says.
TEST(ReportLocale, AnApplicationsOwnLocaleReachesDataSetsAndFilters) {
    test::ScopedEnvironment environment{{"LC_ALL", "en_US.UTF-8"}};
    UserLocale german = UserLocale::uniform(FormatterLocale::of("de_DE", "UTC"));
    Launch launch(&german);
    std::string page = launch.render("Monthly Income");
    EXPECT_TRUE(contains(page, "1.100,00\xC2\xA0\xE2\x82\xAC")) << page;
    EXPECT_TRUE(contains(page, "1.234,50\xC2\xA0\xE2\x82\xAC")) << page;
    EXPECT_FALSE(contains(page, "$")) << page;
}

}  // namespace
}  // namespace vantalo
