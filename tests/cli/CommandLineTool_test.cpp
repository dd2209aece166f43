/*
 * Runs the built command-line tool and checks what it reports against the SQLite store. The
 * fixture's run returns the exit code, the output, the error text and the output parsed as JSON,
 * and storeText queries the store file directly. Exit code 0 means success, 1 a refused or failed
 * command, and 2 a usage error. The tests cover the first launch, clients, the invoice cycle,
 * confirmations given with --yes, the writer lock, template limits, decimal range checks, local
 * days and SQLite errors.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ToolTest.h"

namespace vantalo {
namespace {

TEST_F(CommandLineToolTest, ReadingFirstRunsTheFirstLaunchThenReadsWithoutWriting) {
    Result status = run("--json status");
    ASSERT_EQ(status.exitCode, 0) << status.err;
    EXPECT_EQ(status.json()["businesses"], 1);
    // Read from the store itself, so the check covers what reached disk and not only what the tool
    // printed.
    EXPECT_EQ(storeText("select count(*) from companies"), "1");
    // The schema version a first launch leaves in the store.
    EXPECT_EQ(storeText("select version from schema_info"), "7");
    Result list = run("--json business list");
    ASSERT_EQ(list.exitCode, 0) << list.err;
    ASSERT_EQ(list.json().size(), 1u);
    EXPECT_EQ(list.json()[0]["companyName"], "New Company");
    EXPECT_EQ(list.json()[0]["defaultHourlyRate"], "75");  // decimals as text
}

TEST_F(CommandLineToolTest, ClientsAreAddedSetAndDeletedWithConfirmation) {
    // The name holds a space and an ampersand, so it is quoted for the shell. The key=value pairs
    // after it set fields, with rates and booleans parsed from text.
    Result added = run("--json client add 'Acme & Co' defaultTax1Label=GST defaultTax1Rate=8.25 isActiveClient=false");
    ASSERT_EQ(added.exitCode, 0) << added.err;
    nlohmann::json client = added.json();
    std::string uuid = client["uuid"];
    EXPECT_EQ(client["defaultTax1Rate"], "8.25");
    EXPECT_EQ(client["isActiveClient"], false);
    EXPECT_TRUE(client["updatedOn"].is_string());
    // The rate is stored as the same text the JSON shows.
    EXPECT_EQ(storeText("select defaultTax1Rate from companies where uuid = '" + uuid + "'"), "8.25");

    // Each refusal gives its arguments, the expected exit code (1 for a refused change, 2 for a
    // usage error) and a fragment of the error text.
    const struct {
        const char* arguments;
        int exitCode;
        const char* message;
    } refusals[] = {
        {"client set 'Acme & Co' defaultTax1Rate=abc", 1, "defaultTax1Rate: 'abc' is not a number"},
        {"client set 'Acme & Co' nonsense=1", 1, "unknown key nonsense"},
        {"client set 'Acme & Co' isDeleted=1", 1, "isDeleted is derived"},
        {"client set Nobody companyName=X", 1, "no client named 'Nobody'"},
        {"client set 'Acme & Co' createdOn=2026-02-30", 1, "is not a date"},
        {"client delete 'Acme & Co'", 1, "refused without confirmation: Delete Client Acme & Co?"},
        {"client", 2, "unknown command"},
        {"client add", 2, "Usage:"},
        {"--frobnicate status", 2, "unknown option"},
    };
    for (const auto& r : refusals) {
        Result result = run(r.arguments);
        EXPECT_EQ(result.exitCode, r.exitCode) << r.arguments << "\n" << result.err;
        EXPECT_NE(result.err.find(r.message), std::string::npos) << r.arguments << "\n" << result.err;
    }
    // No refusal, including the delete given without confirmation, marked the client deleted.
    EXPECT_EQ(storeText("select deletedOn is null from companies where uuid = '" + uuid + "'"), "1");

    // A client can also be named by its uuid; a bare date is stored as midnight UTC.
    Result set = run("--json client set " + uuid + " phoneNumber=555-0100 createdOn=2026-03-01");
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(set.json()["phoneNumber"], "555-0100");
    EXPECT_EQ(set.json()["createdOn"], "2026-03-01T00:00:00Z");

    // --yes answers the confirmation. The row stays in the store with deletedOn set instead of
    // being removed.
    Result deleted = run("--yes client delete 'Acme & Co'");
    ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_EQ(storeText("select deletedOn is not null from companies where uuid = '" + uuid + "'"), "1");
    // Deleted clients drop out of the list.
    EXPECT_EQ(run("--json client list").json().size(), 0u);
}

TEST_F(CommandLineToolTest, RenumberingPublishedInvoicesFailsUnlessConfirmed) {
    ASSERT_EQ(run("client add Acme").exitCode, 0);
    Result created = run("--json invoice new Acme");
    ASSERT_EQ(created.exitCode, 0) << created.err;
    const std::string uuid = created.json()["uuid"];
    ASSERT_EQ(run("invoice publish " + uuid).exitCode, 0);
    const std::string number = "select invoiceNumber from invoices where uuid = '" + uuid + "'";
    // The first invoice of a new business is numbered 1001.
    ASSERT_EQ(storeText(number), "1001");

    // Renumbering from 5 would change a published number. Without --yes the question is printed,
    // the exit code is 1 and the number stays.
    Result refused = run("business renumber 'New Company' 5");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("Renumber published invoices?"), std::string::npos) << refused.err;
    EXPECT_EQ(storeText(number), "1001");

    Result confirmed = run("--yes business renumber 'New Company' 5");
    ASSERT_EQ(confirmed.exitCode, 0) << confirmed.err;
    // With --yes the published invoice takes the new starting number.
    EXPECT_EQ(storeText(number), "5");
}

TEST_F(CommandLineToolTest, AmbiguousNamesAreRefused) {
    // Two businesses may share a name, but naming one by that name is then ambiguous and refused
    // with a count.
    ASSERT_EQ(run("business add Twin").exitCode, 0);
    ASSERT_EQ(run("business add Twin").exitCode, 0);
    Result used = run("business use Twin");
    EXPECT_EQ(used.exitCode, 1);
    EXPECT_NE(used.err.find("2 businesss are named 'Twin'"), std::string::npos) << used.err;
}

// A writer must take the lock file in the data folder, while a command that only reads does not
// need it.
TEST_F(CommandLineToolTest, ASecondWriterIsRefusedWhileTheFirstHoldsTheStore) {
    ASSERT_EQ(run("status").exitCode, 0);
    // Hold the writer lock as the desktop application would.
    std::string hold = "flock -n '" + dir.file("data/Vantalo.lock") + "' -c 'sleep 3' & sleep 0.5";
    std::system(hold.c_str());
    Result refused = run("business add Other");
    EXPECT_EQ(refused.exitCode, 1);
    // The refusal names the data folder whose store is busy.
    EXPECT_NE(refused.err.find(dir.file("data")), std::string::npos) << refused.err;
    EXPECT_EQ(run("status").exitCode, 0);  // reading goes on
}

// A template or variables with no end: refused with a clear message and exit 1.
TEST_F(CommandLineToolTest, TemplateRenderingHasLimits) {
    // /dev/zero never ends, so it is refused as not a regular file.
    Result device = run("template render /dev/zero");
    EXPECT_EQ(device.exitCode, 1);
    EXPECT_EQ(device.err, "vantalo-cli: the template /dev/zero is not a regular file\n");

    // A variables file nested 100,000 brackets deep is refused once it passes 100 levels.
    std::ofstream(dir.file("deep.json")) << "{\"a\": " << std::string(100'000, '[') << std::string(100'000, ']') << "}";
    std::ofstream(dir.file("t.html")) << "{{ a }}";
    Result deep = run("template render '" + dir.file("t.html") + "' --vars '" + dir.file("deep.json") + "'");
    EXPECT_EQ(deep.exitCode, 1);
    EXPECT_NE(deep.err.find("nested deeper than 100 levels"), std::string::npos) << deep.err;
}

TEST_F(CommandLineToolTest, SettingsAndTemplates) {
    // A boolean setting prints as 1 or 0; false sets it to 0 and maybe is refused.
    EXPECT_EQ(run("settings get DXShouldCreateBackupOfDatabaseOnLaunch").out, "1\n");
    EXPECT_EQ(run("settings set DXShouldCreateBackupOfDatabaseOnLaunch false").exitCode, 0);
    EXPECT_EQ(run("settings get DXShouldCreateBackupOfDatabaseOnLaunch").out, "0\n");
    EXPECT_EQ(run("settings set DXShouldCreateBackupOfDatabaseOnLaunch maybe").exitCode, 1);

    // The loop prints each name upper-cased, decimalMath sets t to total times 3, and n and flag
    // are printed after it. With total 0.1, t is exactly 0.3, and flag true prints as 1.
    std::ofstream(dir.file("t.html")) << "{% for x in items %}{{ x.name | uppercase }};{% /for %}"
                                         "{% decimalMath t = total * 3 %}{{ t }}|{{ n }}|{{ flag }}";
    std::ofstream(dir.file("v.json")) << R"({"items": [{"name": "a"}, {"name": "b"}], "total": 0.1, "t": 0, "n": 7,
                                             "flag": true})";
    // The t of 0 in the variables does not show, because the computed t is what prints: A;B;0.3.
    Result rendered = run("template render '" + dir.file("t.html") + "' --vars '" + dir.file("v.json") + "'");
    ASSERT_EQ(rendered.exitCode, 0) << rendered.err;
    EXPECT_EQ(rendered.out, "A;B;0.3|7|1");
    // With no variables the loop prints nothing and t, n and flag print empty, leaving "||". The
    // errors are reported with file, line and column, and the exit code is 1.
    Result bare = run("template render '" + dir.file("t.html") + "'");
    EXPECT_EQ(bare.exitCode, 1);  // the engine reported errors; the output is still written
    EXPECT_EQ(bare.out, "||");
    EXPECT_NE(bare.err.find("Template error: " + dir.file("t.html") + ", line 1, column "), std::string::npos);
    // Truncated JSON in the variables file fails to parse, and the render exits 1.
    std::ofstream(dir.file("bad.json")) << "{\"items\": [";
    EXPECT_EQ(run("template render '" + dir.file("t.html") + "' --vars '" + dir.file("bad.json") + "'").exitCode, 1);
}

}  // namespace
}  // namespace vantalo

namespace vantalo {
namespace {

// A whole billing cycle through the built tool: its JSON and the store agree.
TEST_F(CommandLineToolTest, BillingCycle) {
    ASSERT_EQ(run("business set 'New Company' companyName='Lee Design' 'invoiceNumberSchemeMutableArray=none'").exitCode,
              1);  // the scheme is set as text, not as a field
    // The scheme puts the number through a template placeholder and uses %y for the two-digit
    // year; publishing below shows 2010 as 10.
    ASSERT_EQ(run("business scheme 'New Company' 'INV-{{nextBusinessInvoiceNumber2}}-%y'").exitCode, 0);
    Result client = run("--json client add Acme defaultTax1Label=GST defaultTax1Rate=5 defaultTax2Label=PST "
                        "defaultTax2Rate=7 defaultDueOnReceipt=false");
    ASSERT_EQ(client.exitCode, 0) << client.err;
    std::string clientUUID = client.json()["uuid"];

    Result created = run("--json invoice new Acme");
    ASSERT_EQ(created.exitCode, 0) << created.err;
    std::string uuid = created.json()["uuid"];
    // An open invoice has no sent date, so the year part shows as (year) until it is published.
    EXPECT_EQ(created.json()["invoiceNumber"], "INV-1001-(year)");
    EXPECT_EQ(created.json()["status"], "Open");

    // A row that sets only fixedCost costs that amount.
    ASSERT_EQ(run("invoice item " + uuid + " lineItemDescription=Design fixedCost=100").exitCode, 0);
    // costType=3 is product cost times quantity: 16.666 × 3 = 49.998. taxableForTax2=false keeps
    // the row out of tax 2.
    Result items = run("--json invoice item " + uuid + " 'lineItemDescription=Hosting' costType=3 productCost=16.666 "
                       "quantityOfProduct=3 taxableForTax2=false");
    ASSERT_EQ(items.exitCode, 0) << items.err;
    nlohmann::json invoice = items.json();
    ASSERT_EQ(invoice["lineItems"].size(), 2u);
    EXPECT_EQ(invoice["lineItems"][1]["cost"], "49.998");
    // Subtotal 100 + 49.998 = 149.998. Tax 1 is 5% of that, 7.4999, shown as 7.5. Tax 2 is 7% of
    // the Design row alone, 7. Total 149.998 + 7.5 + 7 = 164.498.
    EXPECT_EQ(invoice["subtotalCost"], "149.998");
    EXPECT_EQ(invoice["tax1Cost"], "7.5");
    EXPECT_EQ(invoice["tax2Cost"], "7");
    EXPECT_EQ(invoice["totalCost"], "164.498");
    // A cost type that is not a number is refused.
    EXPECT_EQ(run("invoice item " + uuid + " costType=banana").exitCode, 1);
    // Guessed names are refused, the keys that work named, and no row is added.
    for (const char* wrong : {"description=Design", "hours=10"}) {
        Result refused = run("invoice item " + uuid + " " + wrong + " costType=2 hourlyRate=85");
        EXPECT_EQ(refused.exitCode, 1) << wrong;
        EXPECT_NE(refused.err.find("the keys that can be set:"), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find(" lineItemDescription"), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find(" timeInSeconds"), std::string::npos) << refused.err;
    }
    // The refused tries added no rows.
    EXPECT_EQ(run("--json invoice show " + uuid).json()["lineItems"].size(), 2u);

    // Publishing with a sent date fills the year part of the number from that date.
    Result published = run("--json invoice publish " + uuid + " sentDateForPublish=2010-03-05");
    ASSERT_EQ(published.exitCode, 0) << published.err;
    invoice = published.json();
    EXPECT_EQ(invoice["status"], "Published");
    EXPECT_EQ(invoice["invoiceNumber"], "INV-1001-10");  // renumbered by the sent date
    EXPECT_EQ(invoice["sentDate"], "2010-03-05T00:00:00Z");
    // The due date is 14 days after the sent date; the client was added with
    // defaultDueOnReceipt=false.
    EXPECT_EQ(invoice["dueDate"], "2010-03-19T00:00:00Z");
    EXPECT_EQ(invoice["totalDue"], "164.498");
    Result again = run("invoice publish " + uuid);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("already Published"), std::string::npos);
    // The published charge puts the client's balance at minus the total.
    EXPECT_EQ(run("--json client balance Acme").json()["clientBalance"], "-164.498");

    // The invoice is named by its number. A payment with an amount is a deposit: 164.498 − 50 =
    // 114.498 still due.
    Result deposit = run("--json invoice pay INV-1001-10 paymentAmount=50 'paymentNote=Deposit, thanks'");
    ASSERT_EQ(deposit.exitCode, 0) << deposit.err;
    EXPECT_EQ(deposit.json()["depositPaid"], "50");
    EXPECT_EQ(deposit.json()["totalDue"], "114.498");
    // pay without an amount pays the rest, 114.498, which marks the invoice Paid and brings the
    // balance to 0.
    Result paid = run("--json invoice pay INV-1001-10");
    ASSERT_EQ(paid.exitCode, 0) << paid.err;
    EXPECT_EQ(paid.json()["status"], "Paid");
    EXPECT_EQ(paid.json()["isPaid"], true);
    EXPECT_EQ(paid.json()["totalDue"], "0");
    EXPECT_EQ(run("--json client balance Acme").json()["clientBalance"], "0");
    Result transactions = run("--json transaction list Acme");
    // One charge and two payments.
    ASSERT_EQ(transactions.json().size(), 3u);

    // A copy goes back to Open with no sent date.
    Result copy = run("--json invoice duplicate " + uuid);
    ASSERT_EQ(copy.exitCode, 0) << copy.err;
    EXPECT_EQ(copy.json()["status"], "Open");
    EXPECT_TRUE(copy.json()["sentDate"].is_null());
    std::string copyUUID = copy.json()["uuid"];
    EXPECT_EQ(run("invoice delete " + copyUUID).exitCode, 1);  // no confirmation
    // --yes confirms the delete of the copy; nextInvoiceNumber reads 1002 below, one past the
    // published invoice.
    ASSERT_EQ(run("--yes invoice delete " + copyUUID + " --decrement").exitCode, 0);

    // The store holds what the tool showed.
    EXPECT_EQ(storeText("select status from invoices where uuid = '" + uuid + "'"), "Paid");
    EXPECT_EQ(storeText("select count(*) from invoice_line_items where lineItemOfInvoiceUUID = '" + uuid + "'"), "2");
    // The client's transactions in the store: the charge, the deposit and the remainder.
    EXPECT_EQ(storeText("select group_concat(transactionType || ' ' || transactionValue, ', ') from transactions "
                        "where transactionOfClientUUID = '" + clientUUID + "'"),
              "Charge 164.498, Payment 50, Payment 114.498");
    EXPECT_EQ(storeText("select deletedOn is not null from invoices where uuid = '" + copyUUID + "'"), "1");
    EXPECT_EQ(storeText("select nextInvoiceNumber from companies where isBusiness = 1"), "1002");
    // The deleted copy is not listed.
    EXPECT_EQ(run("--json invoice list Acme").json().size(), 1u);

    // 5400 seconds is 1.5 hours.
    Result toDo = run("--json todo add Acme 'Write report' timeInSeconds=5400");
    ASSERT_EQ(toDo.exitCode, 0) << toDo.err;
    Result billed = run("--json todo invoice " + std::string(toDo.json()["uuid"]));
    ASSERT_EQ(billed.exitCode, 0) << billed.err;
    EXPECT_EQ(billed.json()["lineItems"][0]["lineItemDescription"], "Write report");
    // 1.5 hours × 75, the business's default hourly rate seen in the first test, gives 112.5.
    EXPECT_EQ(billed.json()["lineItems"][0]["cost"], "112.5");
}

}  // namespace
}  // namespace vantalo

namespace vantalo {
namespace {

// A row billed to an expense category is booked as an expense when published.
TEST_F(CommandLineToolTest, PublishingBooksReBilledExpenses) {
    Result categories = run("--json category list");
    ASSERT_EQ(categories.exitCode, 0) << categories.err;
    ASSERT_EQ(categories.json().size(), 4u);  // the new business's four
    std::string travel;
    for (const auto& category : categories.json())
        if (category["name"] == "Travel") travel = category["uuid"];
    ASSERT_FALSE(travel.empty());
    ASSERT_EQ(run("category add Software").exitCode, 0);
    // A plain expense, so the list below holds it and the one that publishing books.
    ASSERT_EQ(run("expense add Software fixedCost=12.99 'note=Font licence' date=2026-01-15").exitCode, 0);

    ASSERT_EQ(run("client add Acme").exitCode, 0);
    std::string uuid = run("--json invoice new Acme").json()["uuid"];
    // costType=4 is mileage: 0.5 × 120 = 60, billed to the Travel category.
    ASSERT_EQ(run("invoice item " + uuid + " lineItemDescription=Train costType=4 mileageCost=0.5 milesTraveled=120 "
                  "expenseCategoryUUID=" + travel).exitCode, 0);
    ASSERT_EQ(run("invoice item " + uuid + " lineItemDescription=Work fixedCost=200").exitCode, 0);
    ASSERT_EQ(run("invoice publish " + uuid + " sentDateForPublish=2026-02-01").exitCode, 0);

    Result expenses = run("--json expense list");
    ASSERT_EQ(expenses.exitCode, 0) << expenses.err;
    ASSERT_EQ(expenses.json().size(), 2u);
    // The second expense is the booked one. Its note is the row's description and its date is the
    // sent date.
    nlohmann::json booked = expenses.json()[1];
    EXPECT_EQ(booked["note"], "Train");
    EXPECT_EQ(booked["cost"], "60");
    EXPECT_EQ(booked["date"], "2026-02-01T00:00:00Z");
    // Publishing still made exactly one charge, alongside the booked expense.
    EXPECT_EQ(storeText("select count(*) from transactions where transactionType = 'Charge'"), "1");
    EXPECT_EQ(storeText("select count(*) from expenses where category_uuid = '" + travel + "'"), "1");
    // An expense needs an existing category name.
    EXPECT_EQ(run("expense add Nowhere fixedCost=1").exitCode, 1);
}

}  // namespace
}  // namespace vantalo

namespace vantalo {
namespace {

// A change whose backup cannot be made is kept all the same, and the user is told.
TEST_F(CommandLineToolTest, AChangeIsSavedAndTheUserToldWhenItsBackupIsNotUsable) {
    ASSERT_EQ(run("client add Acme").exitCode, 0);
    const std::string folder = dir.file("data/Backup");
    std::error_code ec;
    // The backup folder is removed and a plain file put in its place, so no backup can be written
    // there.
    std::filesystem::remove_all(folder, ec);
    std::ofstream(folder) << "not a folder";
    Result added = run("client add Beta");
    // The change still exits 0; only a warning goes to standard error.
    EXPECT_EQ(added.exitCode, 0) << added.err;
    EXPECT_NE(added.err.find("warning: the change was saved, but the backup made before it could not be written"),
              std::string::npos)
        << added.err;
    EXPECT_EQ(storeText("select count(*) from companies where companyName = 'Beta'"), "1");
    Result read = run("client list");
    EXPECT_EQ(read.err.find("warning"), std::string::npos) << "a command that writes nothing backs nothing up";
}

// Regression: `invoice item … costType=3 productCost=1e100 quantityOfProduct=1e100`
// was taken, the row cost NaN, publishing booked a "NaN" charge; two 38-digit
// amounts made a rounded subtotal; a counter at the largest value wrapped.
TEST_F(CommandLineToolTest, FiguresBeyondTheExactRangeOfADecimalAreRefusedNamingTheField) {
    ASSERT_EQ(run("client add Acme").exitCode, 0);
    Result created = run("--json invoice new Acme");
    ASSERT_EQ(created.exitCode, 0) << created.err;
    const std::string uuid = created.json()["uuid"];
    const std::string big = "98765432109876543210987654321098765432";  // 38 digits; twice it needs 39
    // Each refusal below would leave a decimal's exact range: 1e100 × 1e100, 1.5 × a 38-digit
    // number, and 2 hours × 9e164.
    const struct {
        const char* what;
        std::string fields;
        const char* message;
    } refusals[] = {
        {"product beyond the range", "costType=3 productCost=1e100 quantityOfProduct=1e100",
         "quantityOfProduct: '1e100' is refused"},
        {"product of more than 38 digits", "costType=3 productCost=1.5 quantityOfProduct=" + big, "quantityOfProduct"},
        {"time beyond the range", "costType=2 timeInSeconds=7200 hourlyRate=9e164", "hourlyRate"},
    };
    for (const auto& r : refusals) {
        Result refused = run("invoice item " + uuid + " " + r.fields);
        EXPECT_EQ(refused.exitCode, 1) << r.what;
        EXPECT_NE(refused.err.find(r.message), std::string::npos) << r.what << "\n" << refused.err;
        EXPECT_NE(refused.err.find("range of a decimal"), std::string::npos) << refused.err;
    }
    // One 38-digit row fits. A second would need a 39-digit subtotal, so it is refused, naming
    // both the field and the subtotal.
    ASSERT_EQ(run("invoice item " + uuid + " fixedCost=" + big).exitCode, 0);
    Result second = run("invoice item " + uuid + " fixedCost=" + big);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find("fixedCost"), std::string::npos) << second.err;
    EXPECT_NE(second.err.find("subtotal"), std::string::npos) << second.err;
    nlohmann::json invoice = run("--json invoice show " + uuid).json();
    EXPECT_EQ(invoice["lineItems"].size(), 1u) << "nothing refused reached the store";
    EXPECT_EQ(invoice["subtotalCost"], big);
    // Publishing books the 38-digit total unchanged, so the balance is its negative and no NaN
    // charge exists.
    ASSERT_EQ(run("invoice publish " + uuid).exitCode, 0);
    EXPECT_EQ(run("--json client balance Acme").json()["clientBalance"], "-" + big);
    EXPECT_EQ(storeText("select count(*) from transactions where transactionValue = 'NaN'"), "0");

    // 9223372036854775807 is the largest signed 64-bit integer. Numbering an invoice needs the
    // counter to go one past it, so the new invoice is refused and the counter left as it was.
    ASSERT_EQ(run("business set 'New Company' nextInvoiceNumber=9223372036854775807").exitCode, 0);
    Result wrapped = run("invoice new Acme");
    EXPECT_EQ(wrapped.exitCode, 1);
    EXPECT_NE(wrapped.err.find("largest"), std::string::npos) << wrapped.err;
    EXPECT_EQ(storeText("select nextInvoiceNumber from companies where isBusiness = 1"), "9223372036854775807");
}

// Regression: lists printed the UTC day (a row of 2026-03-05 in Berlin showed
// 2026-03-04), and transactions came oldest first.
TEST_F(CommandLineToolTest, ListsShowLocalDaysAndTransactionsNewestFirst) {
    // Berlin is one hour ahead of UTC on 5 March and two hours ahead on 1 April, so a local
    // midnight falls on the previous UTC day.
    timeZone = "Europe/Berlin";
    ASSERT_EQ(run("client add Acme").exitCode, 0);
    for (const char* day : {"2026-03-05", "2026-04-01"}) {
        Result created = run("--json invoice new Acme");
        ASSERT_EQ(created.exitCode, 0) << created.err;
        const std::string uuid = created.json()["uuid"];
        ASSERT_EQ(run("invoice item " + uuid + " fixedCost=10").exitCode, 0);
        ASSERT_EQ(run("invoice publish " + uuid + " sentDateForPublish=" + day).exitCode, 0);
    }
    Result list = run("transaction list Acme");
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const size_t april = list.out.find("2026-04-01"), march = list.out.find("2026-03-05");
    ASSERT_NE(april, std::string::npos) << list.out;
    ASSERT_NE(march, std::string::npos) << list.out;
    // Newest first: April's row comes before March's. In the JSON that follows, April's day is
    // 2026-03-31T22:00:00Z, which is Berlin midnight at UTC+2.
    EXPECT_LT(april, march) << list.out;
    // JSON keeps the instant, in ISO 8601 with its offset.
    EXPECT_EQ(run("--json transaction list Acme").json()[0]["transactionDate"], "2026-03-31T22:00:00Z");

    ASSERT_EQ(run("expense add Travel fixedCost=5 date=2026-03-05").exitCode, 0);
    Result expenses = run("expense list");
    EXPECT_NE(expenses.out.find("2026-03-05"), std::string::npos) << expenses.out;
    // A date that the store would read as none is refused.
    Result early = run("expense add Travel fixedCost=5 date=1969-12-31");
    EXPECT_EQ(early.exitCode, 1);
    // The earliest day an expense accepts is 1970-01-02.
    EXPECT_NE(early.err.find("from 1970-01-02 on"), std::string::npos) << early.err;
}

// Regression: `business add Second` made Second the active business of the next command.
TEST_F(CommandLineToolTest, AddingABusinessKeepsTheActiveOne) {
    ASSERT_EQ(run("client add Acme").exitCode, 0);
    // Adding a business does not make it the active one.
    ASSERT_EQ(run("business add Second").exitCode, 0);
    Result status = run("--json status");
    ASSERT_EQ(status.exitCode, 0) << status.err;
    EXPECT_EQ(status.json()["activeBusiness"]["companyName"], "New Company");
    Result client = run("--json client add Beta");
    ASSERT_EQ(client.exitCode, 0) << client.err;
    EXPECT_EQ(run("--json client list").json().size(), 2u) << "Beta went to the business in use";
}

// Regression: with --yes or without a terminal, a failed save said only "could not be saved".
TEST_F(CommandLineToolTest, AFailedSaveTellsWhatSQLiteSaid) {
    ASSERT_EQ(run("client add Acme").exitCode, 0);
    // A trigger aborts each insert into companies with the message no room, so the save fails
    // inside SQLite. storeExec returns an empty string when the statement runs.
    ASSERT_EQ(test::storeExec(dir.file("data/Vantalo.sqlite"),
                              "CREATE TRIGGER refuse BEFORE INSERT ON companies BEGIN SELECT RAISE(ABORT, 'no room'); END"),
              "");
    // Tried both without and with --yes, since each way must pass on SQLite's own message.
    for (const char* yes : {"", "--yes "}) {
        Result failed = run(std::string(yes) + "client add Beta");
        EXPECT_EQ(failed.exitCode, 1);
        EXPECT_NE(failed.err.find("the store could not be saved; nothing was changed"), std::string::npos) << failed.err;
        EXPECT_NE(failed.err.find("Error codes and messages:"), std::string::npos) << yes << failed.err;
        EXPECT_NE(failed.err.find(": no room"), std::string::npos) << yes << failed.err;
    }
}

}  // namespace
}  // namespace vantalo
