/*
 * Exercises the recurring schedule commands end to end. A schedule is added for an existing
 * invoice, run to make the copies due up to today, then listed, paused, resumed and deleted. A
 * table of bad arguments checks each refusal's exit status and message. Dates come from daysAgo on
 * the real clock in UTC, the zone CommandLineToolTest runs the tool in by default, so expected
 * occurrences follow whatever day the test runs.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "ToolTest.h"
#include "formats/Date.h"
#include "model/RecurrenceRule.h"

namespace vantalo {
namespace {

using RecurringCommandsTest = CommandLineToolTest;

// Gives, as text, the calendar day that lies days before today in UTC. A negative count gives a
// day ahead, so daysAgo(-13) is thirteen days from now.
std::string daysAgo(int days) {
    return CivilDay::fromDayNumber(CivilDay::of(Date{double(std::time(nullptr))}, "UTC").dayNumber() - days).text();
}

// The README's round: a monthly schedule started three months ago makes its
// missed copies at the first run and none at the next; pausing, resuming and
// deleting show in the list.
TEST_F(RecurringCommandsTest, AScheduleIsAddedRunListedPausedAndDeleted) {
    ASSERT_EQ(run("client add Acme").exitCode, 0);
    const std::string uuid = run("--json invoice new Acme").json()["uuid"];
    ASSERT_EQ(run("invoice item " + uuid + " fixedCost=250").exitCode, 0);
    // The schedule is added by invoice number, so the number is read from invoice show.
    const std::string number = run("--json invoice show " + uuid).json()["invoiceNumber"];

    // Every second week, from 29 days ago: days 29, 15 and 1 ago.
    Result added = run("--json recurring add " + number + " --every 2w --start " + daysAgo(29) + " --publish");
    ASSERT_EQ(added.exitCode, 0) << added.err;
    const std::string schedule = added.json()[0]["uuid"];
    // The first occurrence is the start day itself.
    EXPECT_EQ(added.json()[0]["nextOccurrence"], daysAgo(29));
    EXPECT_EQ(added.json()[0]["publishes"], true);

    Result made = run("--json recurring run");
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // Two-week steps from 29 days ago land on 29, 15 and 1 days ago. The next step falls 13 days
    // ahead, so exactly three copies are made.
    ASSERT_EQ(made.json()["made"].size(), 3u) << made.out;
    EXPECT_EQ(made.json()["made"][0]["occurrence"], daysAgo(29));
    EXPECT_EQ(made.json()["made"][2]["occurrence"], daysAgo(1));
    EXPECT_EQ(made.json()["made"][0]["status"], "Published");
    EXPECT_EQ(made.json()["made"][0]["totalCost"], "250");
    // A second run straight after finds nothing due and makes no copies.
    Result again = run("recurring run");
    ASSERT_EQ(again.exitCode, 0);
    EXPECT_NE(again.out.find("0 invoices made"), std::string::npos) << again.out;
    // The source invoice plus its three copies.
    EXPECT_EQ(run("--json invoice list Acme").json().size(), 4u);

    Result list = run("recurring list");
    EXPECT_NE(list.out.find("every 2 weeks from " + daysAgo(29)), std::string::npos) << list.out;
    // The next occurrence is 1 day ago plus 14 days, that is 13 days ahead.
    EXPECT_NE(list.out.find("next " + daysAgo(-13)), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("active, publish"), std::string::npos) << list.out;

    // Pause is given the schedule's uuid while resume and delete are given the invoice number, so
    // both ways of naming a schedule are exercised.
    ASSERT_EQ(run("recurring pause " + schedule).exitCode, 0);
    EXPECT_NE(run("recurring list").out.find("paused"), std::string::npos);
    ASSERT_EQ(run("recurring resume " + number).exitCode, 0);
    EXPECT_EQ(run("--json recurring list").json()[0]["isPaused"], false);
    Result deleted = run("recurring delete " + number);
    ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_EQ(run("--json recurring list").json().size(), 0u);
    // The copies stay.
    EXPECT_EQ(run("--json invoice list Acme").json().size(), 4u);
}

TEST_F(RecurringCommandsTest, BadArgumentsAreRefusedWithWhatIsExpected) {
    ASSERT_EQ(run("client add Acme").exitCode, 0);
    const std::string uuid = run("--json invoice new Acme").json()["uuid"];
    struct Case {
        std::string arguments;
        int exitCode;
        std::string message;
    };
    // Every refusal exits with status 1 and names what was wrong, except add with no invoice at
    // all, which is a usage error with status 2.
    const Case cases[] = {
        {"recurring add " + uuid + " --every 1q", 1, "--every takes a number and w, m or y"},
        {"recurring add " + uuid + " --every 0m", 1, "from 1 to 999"},
        {"recurring add " + uuid + " --start 2026-01-01", 1, "--every is needed"},
        {"recurring add " + uuid + " --every 1m --start 2026-02-30", 1, "YYYY-MM-DD"},
        {"recurring add " + uuid + " --every 1m --until 2026-01-01 --count 3", 1, "not both"},
        {"recurring add " + uuid + " --every 1m --count 0", 1, "--count takes a whole number"},
        {"recurring add " + uuid + " --every 1m --start 2026-03-01 --until 2026-02-01", 1, "before the start"},
        {"recurring add 9999 --every 1m", 1, "no invoice numbered '9999'"},
        {"recurring add " + uuid + " --every", 1, "--every needs a value"},
        {"recurring add " + uuid + " --every 1m --weekly", 1, "unexpected argument '--weekly'"},
        {"recurring pause NOPE", 1, "no recurring schedule 'NOPE'"},
        {"recurring add " + uuid + " --every 1w --start " + daysAgo(100), 1, "more than 12 invoices at once"},
        {"recurring add", 2, "Usage:"},
    };
    for (const Case& c : cases) {
        Result r = run(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments;
        // Each message only needs to appear somewhere in standard error, not match it whole.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << ": " << r.err;
    }
    // Nothing was made by the refusals; confirmed, the long-ago start is taken.
    EXPECT_EQ(run("--json recurring list").json().size(), 0u);
    // Weekly from 100 days ago gives occurrences at 100, 93 and so on down to 2 days ago, 15 in
    // all. That is past the 12 made at once without --yes.
    EXPECT_EQ(run("--yes recurring add " + uuid + " --every 1w --start " + daysAgo(100)).exitCode, 0);
    EXPECT_EQ(run("--json recurring list").json().size(), 1u);
}

}  // namespace
}  // namespace vantalo
