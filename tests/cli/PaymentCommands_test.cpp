/*
 * Drives the payment commands of the command line tool through CommandLineToolTest. Each test
 * starts from a business with two reminder fees and one client, then publishes invoices with
 * chosen sent and due dates. The tests then check the reminder levels and fees, the printed
 * reminder PDF, the client balance, the overdue listing and what reached the store tables.
 */
#include "cli/ToolTest.h"
#include "support/PdfTools.h"

namespace vantalo {
namespace {

class PaymentCommandsTest : public CommandLineToolTest {
protected:
    void SetUp() override {
        // The fees 5 and 2.50 are what the first and second reminders book, and every later amount
        // in these tests follows from them.
        ASSERT_EQ(run("business set 'New Company' reminder1Fee=5 reminder2Fee=2.50 reminder2DueDays=3").exitCode, 0);
        ASSERT_EQ(run("client add Acme").exitCode, 0);
    }
    // An invoice of `amount` sent and due on the dates given (YYYY-MM-DD).
    std::string publishedInvoice(const char* amount, const std::string& sent, const std::string& due) {
        // The invoice's uuid is read from the JSON that invoice new prints, and the later item and
        // publish commands take it.
        std::string uuid = run("--json invoice new Acme").json()["uuid"];
        EXPECT_EQ(run("invoice item " + uuid + " fixedCost=" + amount).exitCode, 0);
        EXPECT_EQ(run("invoice publish " + uuid + " sentDateForPublish=" + sent + " dueDateForPublish=" + due +
                      " dueOnReceiptForPublish=0")
                      .exitCode,
                  0);
        return uuid;
    }
};

TEST_F(PaymentCommandsTest, RemindingBooksTheFeeAndPrintsTheReminder) {
    // Due far in the future, this invoice is not overdue, so reminding it fails with exit status 1
    // and nothing reaches the store.
    std::string open = publishedInvoice("100", "2000-01-01", "2999-01-01");
    Result early = run("invoice remind " + open);
    EXPECT_EQ(early.exitCode, 1);
    EXPECT_NE(early.err.find("Invoice 1001 is not overdue."), std::string::npos) << early.err;
    // Nothing was written: the store has no reminder table yet.
    EXPECT_EQ(storeText("select count(*) from sqlite_master where name = 'invoice_reminders'"), "0");

    std::string late = publishedInvoice("200", "2000-01-01", "2000-02-01");
    // A reminder at level 4 is refused with exit status 1.
    EXPECT_EQ(run("invoice remind " + late + " --level 4").exitCode, 1);
    const std::string pdf = dir.file("reminder.pdf");
    Result first = run("invoice remind " + late + " --pdf '" + pdf + "'");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.out.find("Reminder 1 for invoice 1002: fee $5.00"), std::string::npos) << first.out;
    const std::string bytes = slurp(pdf);
    std::string text = test::pdfText(Bytes(bytes.begin(), bytes.end()));
    EXPECT_NE(text.find("Payment Reminder"), std::string::npos) << text;
    // The reminder shows the invoice amount plus the first fee: 200 + 5 = 205.00.
    EXPECT_NE(text.find("$205.00"), std::string::npos) << text;

    nlohmann::json second = run("--json invoice remind " + late).json();
    // A second reminder of the same invoice moves to level 2 and books the second fee, which the
    // JSON gives as the decimal text "2.5".
    EXPECT_EQ(second["level"], 2);
    EXPECT_EQ(second["fee"], "2.5");
    // The balance counts both invoices and both fees, 100 + 200 + 5 + 2.50 = 307.50, shown
    // negative as owed by the client.
    EXPECT_EQ(run("client balance Acme").out, "Acme  -$307.50\n");
    EXPECT_EQ(storeText("select group_concat(reminderLevel || ':' || reminderFee, ' ') from invoice_reminders"),
              "1:5 2:2.5");
    EXPECT_EQ(storeText("select version from schema_info"), "7");
}

TEST_F(PaymentCommandsTest, OverdueListsInvoicesByAgeWithTotals) {
    // Two invoices due long ago add up to 10.10 + 0.20 = 10.30 in the oldest bucket; the third is
    // due in the future and is not listed.
    publishedInvoice("10.10", "2000-01-01", "2000-02-01");
    publishedInvoice("0.20", "2000-01-01", "2000-02-01");
    publishedInvoice("99", "2000-01-01", "2999-01-01");
    nlohmann::json overdue = run("--json overdue list").json();
    ASSERT_EQ(overdue["invoices"].size(), 2u);
    EXPECT_EQ(overdue["invoices"][0]["age"], ">90 days");
    EXPECT_EQ(overdue["buckets"][3]["total"], "10.3");
    EXPECT_EQ(overdue["buckets"][0]["total"], "0");
    EXPECT_EQ(overdue["total"], "10.3");
    Result plain = run("overdue list");
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_NE(plain.out.find("$10.30"), std::string::npos) << plain.out;
    // The ages' dashes take one column each: the amounts line up.
    EXPECT_NE(plain.out.find("0\u201330 days   $0.00\n"), std::string::npos) << plain.out;
    // With the dash counted as one column, "0–30 days" takes 9 columns plus 3 spaces and ">90
    // days" takes 8 plus 4, so both amounts start at column 12.
    EXPECT_NE(plain.out.find(">90 days    $10.30\n"), std::string::npos) << plain.out;
}

}  // namespace
}  // namespace vantalo
