/*
 * Drives ReminderController through the Office fixture. Published invoices become overdue as the
 * fixed clock moves past their due dates. Each reminder has a level from 1 to 3 and adds its fee
 * to the client's balance as a charge. The tests cover undo, storage in a table of its own, ageing
 * into buckets, and the HTML wording. Every change runs through command, so each reminder forms
 * one undo group, as it does in the shell.
 */
#include <gtest/gtest.h>

#include "core/controllers/Office.h"
#include "controllers/ReminderController.h"
#include "controllers/ReportViewController.h"
#include "model/DXReport.h"
#include "formats/CalendarDate.h"
#include "model/DXTransaction.h"
#include "model/ReminderSettings.h"
#include "store/DXDatabase.h"

namespace vantalo {
namespace {

constexpr double kDay = 86400;

class ReminderControllerTest : public test::Office {
protected:
    // Sets a fee for level 1 (5) and for level 2 (7.50), and 3 due days for level 2. Level 3 gets
    // no fee key here, and levels 1 and 3 keep the due days the steps below expect (14 and 7).
    ReminderControllerTest() {
        command([&] {
            business->setSideField(reminderfield::feeKey(1), "5");
            business->setSideField(reminderfield::feeKey(2), "7.50");
            business->setSideField(reminderfield::dueDaysKey(2), "3");
            client->setDefaultDueOnReceipt(false);
        });
    }
    ReminderController& reminders() { return app.reminderController(); }

    // A published invoice of one row, due `dueInDays` after today.
    std::shared_ptr<DXInvoice> publishedInvoice(const char* cost, int dueInDays = 30) {
        // Opens the publish sheet first, then overrides its proposed dates, so the invoice is sent
        // now and due `dueInDays` days later. A zero or negative count makes an invoice that falls
        // overdue as soon as the clock moves.
        auto invoice = newInvoice({cost});
        invoices().setSelectedInvoices({invoice});
        EXPECT_EQ(invoices().publishSelectedInvoice(), InvoiceViewController::PublishStep::SheetOpened);
        invoices().publishSheet.sentDateForPublish = clock.now();
        invoices().publishSheet.dueOnReceiptForPublish = false;
        invoices().publishSheet.dueDateForPublish = clock.now().addingSeconds(dueInDays * kDay);
        EXPECT_TRUE(command([&] { return invoices().publishSelectedInvoiceOKButtonClicked(); }));
        return invoice;
    }
    // An empty level lets the controller choose the next level. A given level asks for exactly
    // that one.
    ReminderController::Outcome remind(const std::shared_ptr<DXInvoice>& invoice, std::optional<int> level = {}) {
        return command([&] { return reminders().remindInvoice(invoice, level); });
    }
    // Opens the saved store file with its own database handle and looks the table name up in
    // sqlite_master, independent of the application's view.
    bool storeHasReminderTable() {
        DXDatabase db(app.storePath(), log);
        EXPECT_TRUE(db.open());
        return db.intForQuery("select count(*) from sqlite_master where name = 'invoice_reminders'") > 0;
    }
};

// The invoice is due in 30 days, so it is refused at first and the balance holds only the 100
// owed. After 40 days, automatic reminders go 1 (fee 5, balance -105), 2 (fee 7.50, -112.5), 3 (no
// fee, -112.5). A fourth is refused, but an explicit level 2 is still accepted and adds 7.50 more,
// giving -120.
TEST_F(ReminderControllerTest, LevelsFollowEachOtherAndEachFeeIsACharge) {
    auto invoice = publishedInvoice("100");
    EXPECT_EQ(remind(invoice).refusal, "Invoice 1001 is not overdue.");
    EXPECT_EQ(balance(), dec("-100"));

    clock.advance(40 * kDay);
    struct Step {
        std::optional<int> level;
        int expectedLevel;  // 0: refused
        const char* balance;
        int dueDays;
    } steps[] = {
        {{}, 1, "-105", 14}, {{}, 2, "-112.5", 3}, {{}, 3, "-112.5", 7}, {{}, 0, "-112.5", 0}, {2, 2, "-120", 3},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.expectedLevel);
        auto outcome = remind(invoice, s.level);
        // An expected level of 0 marks a step that must be refused and must create no reminder.
        if (!s.expectedLevel) {
            EXPECT_FALSE(outcome.reminder);
            EXPECT_EQ(outcome.refusal, "Invoice 1001 has had its last reminder (level 3).");
        } else {
            ASSERT_TRUE(outcome.reminder) << outcome.refusal;
            EXPECT_EQ(outcome.reminder->reminderLevel(), s.expectedLevel);
            // The due date counts calendar days in the user's time zone from the current clock,
            // not a fixed number of seconds.
            EXPECT_EQ(outcome.reminder->reminderDueDate(),
                      addingCalendarDays(clock.now(), s.dueDays, locale.time.timeZoneId));
        }
        EXPECT_EQ(balance(), dec(s.balance));
    }
    // The fees are the client's to pay, not the invoice's: its figures stay.
    EXPECT_EQ(invoice->totalDue(), dec("100"));
    EXPECT_EQ(invoice->status(), "Published");
    // After the later level-2 reminder the level is still 3, the highest sent. The four stored
    // reminders are levels 1, 2, 3 and 2; the refused attempt left none.
    EXPECT_EQ(reminders().reminderLevelOfInvoice(*invoice), 3);
    EXPECT_EQ(reminders().remindersOfInvoiceWithUUID(invoice->uuid().view()).size(), 4u);
    // Levels outside 1 to 3 are refused with a message that names the range.
    EXPECT_EQ(remind(invoice, 4).refusal, "A reminder's level is 1, 2 or 3.");

    // Paid, it is no longer overdue.
    pay();
    // Once the invoice is paid it no longer counts as overdue, and that check comes before any
    // level check.
    EXPECT_EQ(remind(invoice).refusal, "Invoice 1001 is not overdue.");
}

// One undo removes both the reminder and its fee charge, because command puts them in one group.
// Redo restores both.
TEST_F(ReminderControllerTest, UndoTakesBackTheReminderWithItsFee) {
    auto invoice = publishedInvoice("100");
    clock.advance(40 * kDay);
    ASSERT_TRUE(remind(invoice).reminder);
    EXPECT_EQ(balance(), dec("-105"));
    app.undoManager().undo();
    EXPECT_EQ(balance(), dec("-100"));
    EXPECT_EQ(reminders().reminderLevelOfInvoice(*invoice), 0);
    app.undoManager().redo();
    EXPECT_EQ(balance(), dec("-105"));
    EXPECT_EQ(reminders().reminderLevelOfInvoice(*invoice), 1);
}

// Saving with no reminders does not create the reminders table. The first save after a reminder
// exists creates it, and the schema version then reads 7. A read-only second application then sees
// the reminder's fields exactly as saved.
TEST_F(ReminderControllerTest, RemindersLiveInTheirOwnTableMadeByTheFirstSaveThatNeedsIt) {
    auto invoice = publishedInvoice("100");
    ASSERT_TRUE(app.save());
    EXPECT_FALSE(storeHasReminderTable());
    clock.advance(40 * kDay);
    auto sent = remind(invoice).reminder;
    ASSERT_TRUE(sent);
    ASSERT_TRUE(app.save());
    EXPECT_TRUE(storeHasReminderTable());
    {
        DXDatabase db(app.storePath(), log);
        ASSERT_TRUE(db.open());
        EXPECT_EQ(db.intForQuery("select version from schema_info"), 7);
    }

    // A second program reading the store finds the reminder as it was saved.
    AppController reader{AppServices{settings, ui, paths, clock, random, log, files, nullptr, &mail, &locale}};
    ASSERT_TRUE(reader.launch(AppController::LaunchMode::ReadOnly).ok());
    auto readInvoice = reader.invoiceController().invoiceWithUUID(invoice->uuid().view());
    ASSERT_TRUE(readInvoice);
    auto read = reader.reminderController().remindersOfInvoiceWithUUID(invoice->uuid().view());
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->uuid().view(), sent->uuid().view());
    EXPECT_EQ(read[0]->reminderLevel(), 1);
    EXPECT_EQ(read[0]->reminderFee(), dec("5"));
    EXPECT_EQ(read[0]->reminderDueDate(), sent->reminderDueDate());
    EXPECT_EQ(read[0]->reminderChargeUUID(), sent->reminderChargeUUID());
}

// Days overdue are whole calendar days in the user's zone. Two hours after a 23:30 due time is
// 01:30 the next Berlin day, so it counts as one day. The buckets are cut as the cases show: up to
// 30 days is bucket 0, 31 to 60 is 1, 61 to 90 is 2, and 91 or more is 3.
TEST_F(ReminderControllerTest, OverdueInvoicesByAgeInTheUsersTimeZone) {
    // The application holds a pointer to this locale, so assigning a new value switches the time
    // zone the controller uses.
    locale = UserLocale::uniform(FormatterLocale::of("en_US", "Europe/Berlin"));
    // Due at 23:30 Berlin time on 14 November 2023 (22:30 UTC); each case moves the
    // clock to a Berlin day and time after it.
    const Date due{1700001000};
    struct Case {
        double secondsAfterDue;
        int days;
        int bucket;
    } cases[] = {
        {2 * 3600, 1, 0},                  // 01:30 the next day: one calendar day late
        {30 * kDay, 30, 0},  {31 * kDay, 31, 1}, {60 * kDay, 60, 1},
        {61 * kDay, 61, 2},  {90 * kDay, 90, 2}, {91 * kDay, 91, 3},
    };
    auto invoice = publishedInvoice("100.10");
    // Pins the due date to the exact instant under test, with a sent date ten days earlier.
    command([&] {
        invoice->setSentDate(due.addingSeconds(-10 * kDay));
        invoice->setDueDate(due);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        clock.set(due.addingSeconds(c.secondsAfterDue));
        OverdueByAge overdue = reminders().overdueByAge(*business, clock.now());
        ASSERT_EQ(overdue.invoices.size(), 1u);
        EXPECT_EQ(overdue.invoices[0].daysOverdue, c.days);
        EXPECT_EQ(overdue.invoices[0].bucket, c.bucket);
        // The single invoice's amount lands in the total of its own bucket, indexed by bucket
        // number.
        EXPECT_EQ(overdue.bucketTotals[size_t(c.bucket)], dec("100.10"));
        EXPECT_EQ(overdue.total, dec("100.10"));
    }
}

// After 5 days, a and b are each 5 days late (bucket 0), and c is 55 days late (bucket 1). The
// not-yet-due invoice and the paid one drop out. The sums are exact decimals: 0.10 + 0.20 = 0.3,
// and the total keeps its cents at a trillion.
TEST_F(ReminderControllerTest, TheAgeTotalsAddUpExactly) {
    auto a = publishedInvoice("0.10", 0);
    auto b = publishedInvoice("0.20", 0);
    auto c = publishedInvoice("1000000000000.01", -50);
    auto notDue = publishedInvoice("7");
    auto paid = publishedInvoice("9", -100);
    invoices().setSelectedInvoices({paid});
    pay();
    clock.advance(5 * kDay);
    OverdueByAge overdue = reminders().overdueByAge(*business, clock.now());
    ASSERT_EQ(overdue.invoices.size(), 3u);
    // Invoices are listed with the most overdue first.
    EXPECT_EQ(overdue.invoices[0].invoice, c);  // most overdue first
    EXPECT_EQ(overdue.bucketTotals[0], dec("0.3"));
    EXPECT_EQ(overdue.bucketTotals[1], dec("1000000000000.01"));
    EXPECT_EQ(overdue.total, dec("1000000000000.31"));
}

// After two reminders, the second one's HTML shows its level title, the fees of both reminders (5
// + 7.50 = 12.50) and what is now due (100 + 12.50 = 112.50). The PDF name joins the level and the
// invoice number. Changing the business's Reminder2Title word pair changes the heading.
TEST_F(ReminderControllerTest, TheBuiltInThemeWordsEachLevel) {
    auto invoice = publishedInvoice("100");
    clock.advance(40 * kDay);
    remind(invoice);
    auto second = remind(invoice).reminder;
    ASSERT_TRUE(second);
    auto html = reminders().htmlRepresentation(*second);
    ASSERT_TRUE(html);
    EXPECT_NE(html->find("Second Reminder"), std::string::npos);
    EXPECT_NE(html->find("$12.50"), std::string::npos);   // the fees of both reminders
    EXPECT_NE(html->find("$112.50"), std::string::npos);  // what is due now
    EXPECT_EQ(ReminderController::recommendedFilenameForPDF(*second), "Reminder-2-1001.pdf");
    // The wording is the business's own.
    command([&] {
        for (const auto& pair : business->wordPairArray())
            if (pair->wordPairName() == "Reminder2Title") pair->setWordPairValue(std::string("Zweite Mahnung"));
    });
    EXPECT_NE(reminders().htmlRepresentation(*second)->find("Zweite Mahnung"), std::string::npos);
}

}  // namespace
}  // namespace vantalo

namespace vantalo {
namespace {

// After 5 days, the 100 invoice is 5 days overdue (0–30), the 250.25 one is 75 days overdue
// (61–90) and has been reminded once, and the 40 one is not due yet and so is absent. The grand
// total is 350.25.
TEST_F(ReminderControllerTest, TheOverdueByAgeReportListsEachAgeWithItsTotal) {
    publishedInvoice("100", 0);
    auto old = publishedInvoice("250.25", -70);
    publishedInvoice("40");  // not yet due
    clock.advance(5 * kDay);
    remind(old);
    auto reports = *app.reportViewController().reportsOfBusinessWithUUID(business->uuid().view());
    auto it = std::find_if(reports.begin(), reports.end(),
                           [](const auto& r) { return r->reportTemplate() == "Overdue by Age"; });
    ASSERT_NE(it, reports.end());
    // The log is cleared first, so any line logged while rendering fails the check that follows.
    log.lines.clear();
    std::string html = app.reportViewController().htmlRepresentation(**it);
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    for (const char* shown : {"0\u201330 days", "61\u201390 days", "$100.00", "$250.25", "$350.25", "<td class=\"num\">75</td>",
                              "<td class=\"num\">1</td><td class=\"num\">$250.25</td>"})
        EXPECT_NE(html.find(shown), std::string::npos) << shown << "\n" << html;
    EXPECT_EQ(html.find("$40.00"), std::string::npos);
}

}  // namespace
}  // namespace vantalo
