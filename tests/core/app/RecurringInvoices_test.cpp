// Recurring invoices through the application: the copies a run makes (numbers,
// dates, rows moved, published or left open), each occurrence once across runs
// and launches, the user's zone across a change of the clocks, pausing and
// deleting, one undo step per run, and the store's side table.
#include <gtest/gtest.h>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <memory>

#include "app/AppController.h"
#include "controllers/InvoiceViewController.h"
#include "controllers/RecurringInvoices.h"
#include "controllers/TransactionViewController.h"
#include "formats/CalendarDate.h"
#include "model/DXCompany.h"
#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"
#include "model/DXRecurringSchedule.h"
#include "model/DXTransaction.h"
#include "model/EInvoiceFields.h"
#include "platform/UndoManager.h"
#include "store/LocalStore.h"
#include "support/ScriptedUserInterface.h"
#include "support/StoreFile.h"
#include "support/TempDir.h"
#include "EnvironmentPaths.h"
#include "PosixFileOps.h"
#include "SystemRandom.h"
#include "fakes/FixedClock.h"
#include "fakes/MemoryLogger.h"
#include "fakes/MemorySettings.h"

namespace vantalo {
namespace {

constexpr const char* kZone = "Europe/Berlin";

// An instant given as a local time in Berlin.
Date berlin(const char* day, int hour, int minute = 0) {
    CivilDay d = *CivilDay::parse(day);
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(kZone));
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(*zone, status);
    calendar.clear();
    calendar.set(d.year, d.month - 1, d.day, hour, minute, 0);
    return Date{calendar.getTime(status) / 1000.0};
}

std::string localDay(std::optional<Date> date) { return date ? CivilDay::of(*date, kZone).text() : "-"; }

struct Session {
    Session(const test::TempDir& dir, MemorySettings& settings, FixedClock& clock, const UserLocale& locale,
            LaunchMode mode = LaunchMode::Normal)
        : paths(dir.path().string()),
          app(AppServices{settings, ui, paths, clock, random, log, files, nullptr, nullptr, &locale}) {
        LaunchResult launched = app.launch(mode);
        EXPECT_TRUE(launched.ok()) << launched.message;
    }
    test::ScriptedUserInterface ui;
    EnvironmentPaths paths;
    MemoryLogger log;
    PosixFileOps files;
    SystemRandom random;
    AppController app;
};

class RecurringInvoicesTest : public ::testing::Test {
protected:
    RecurringInvoicesTest() { launch(); }

    void launch(LaunchMode mode = LaunchMode::Normal) {
        s.reset();
        s = std::make_unique<Session>(dir, settings, clock, locale, mode);
    }
    AppController& app() { return s->app; }
    RecurringInvoices& recurring() { return app().recurringInvoices(); }
    InvoiceViewController& invoices() { return app().invoiceController(); }
    std::string store() { return storePath(EnvironmentPaths(dir.path().string())); }

    // A client with a template invoice of two rows (100 on Jan 5, 50 without a
    // date), dated Jan 31 and due 14 days after sending.
    std::shared_ptr<DXInvoice> makeTemplate() {
        UndoManager::Grouping group(app().undoManager());
        auto client = app().companyController().createNewClient();
        client->setCompanyName(std::string("Ostsee Bakery"));
        client->setDefaultDueOnReceipt(false);
        client->setDefaultDueDateIncrement(14);
        auto invoice = invoices().createNewInvoiceInstanceForClient(*client);
        invoice->setDueOnReceipt(false);
        invoices().addInvoice(invoice);
        invoice->setCreatedOn(berlin("2026-01-31", 9));
        addRow(*invoice, "Hosting", "100", berlin("2026-01-05", 14));
        addRow(*invoice, "Support", "50", std::nullopt);
        invoice->setSideField(einvoicefield::serviceDate, std::string("2026-01-31"));
        templateUUID = invoice->uuid().str();
        return invoice;
    }
    void addRow(DXInvoice& invoice, const char* description, const char* cost, std::optional<Date> performed) {
        auto row = std::make_shared<DXInvoiceLineItem>(app().recordContext().newUUID(), clock.now());
        row->setLineItemOfInvoiceUUID(invoice.uuid().str());
        row->setLineItemDescription(std::string(description));
        row->setFixedCost(*Decimal::parse(cost));
        row->setDatePerformed(performed);
        invoice.addLineItem(row);
    }
    std::shared_ptr<DXInvoice> templateInvoice() { return invoices().invoiceWithUUID(templateUUID); }
    void deleteInvoice(const std::shared_ptr<DXInvoice>& invoice) {
        UndoManager::Grouping group(app().undoManager());
        invoice->setDeletedOn(clock.now());
    }

    std::shared_ptr<DXRecurringSchedule> schedule(const char* every, const char* start, bool publishes = false,
                                                  std::optional<int64_t> count = std::nullopt,
                                                  const char* until = nullptr) {
        std::string error;
        auto parsed = parseEvery(every, error);
        RecurringInvoices::ScheduleRequest request;
        request.rule.interval = parsed->first;
        request.rule.unit = parsed->second;
        request.rule.start = *CivilDay::parse(start);
        request.rule.count = count;
        if (until) request.rule.until = CivilDay::parse(until);
        request.publishes = publishes;
        auto made = recurring().makeInvoiceRecurring(templateInvoice(), request, error);
        EXPECT_TRUE(made) << error;
        return made;
    }

    // The copies made so far, by occurrence day (deleted ones too).
    std::vector<std::shared_ptr<DXInvoice>> copies() {
        std::vector<std::shared_ptr<DXInvoice>> list;
        for (const auto& invoice : invoices().invoices())
            if (invoice->sideField(recurringfield::scheduleUUID)) list.push_back(invoice);
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return a->sideField(recurringfield::occurrence) < b->sideField(recurringfield::occurrence);
        });
        return list;
    }
    std::vector<std::string> occurrences() {
        std::vector<std::string> list;
        for (const auto& copy : copies()) list.push_back(*copy->sideField(recurringfield::occurrence));
        return list;
    }

    test::TempDir dir;
    MemorySettings settings;
    FixedClock clock{berlin("2026-01-31", 9)};
    UserLocale locale = UserLocale::uniform(FormatterLocale::of("de_DE", kZone));
    std::unique_ptr<Session> s;
    std::string templateUUID;
};

TEST_F(RecurringInvoicesTest, AMissedRunMakesEachCopyOnceWithItsOwnDates) {
    makeTemplate();
    auto monthly = schedule("1m", "2026-01-31", /*publishes*/ true);
    clock.set(berlin("2026-05-15", 8, 30));
    auto run = recurring().runDueSchedules();
    ASSERT_EQ(run.made.size(), 4u);
    EXPECT_EQ(occurrences(), (std::vector<std::string>{"2026-01-31", "2026-02-28", "2026-03-31", "2026-04-30"}));
    auto list = copies();
    auto numberOfTemplate = templateInvoice()->invoiceNumberAsNumber();
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& copy = list[i];
        SCOPED_TRACE(*copy->sideField(recurringfield::occurrence));
        // The next numbers of the scheme, oldest first.
        EXPECT_EQ(copy->invoiceNumberAsNumber(), numberOfTemplate + int64_t(i) + 1);
        EXPECT_EQ(copy->status(), invoicetext::published);
        // Sent on its day at the run's time of day, due as the client's terms say.
        EXPECT_EQ(localDay(copy->sentDate()), *copy->sideField(recurringfield::occurrence));
        EXPECT_EQ(calendarDate(*copy->sentDate(), kZone).hour, 8);
        EXPECT_EQ(localDay(copy->dueDate()),
                  CivilDay::fromDayNumber(CivilDay::parse(localDay(copy->sentDate()))->dayNumber() + 14).text());
        EXPECT_EQ(copy->totalCost(), *Decimal::parse("150"));
        EXPECT_EQ(copy->sideField(recurringfield::scheduleUUID), monthly->uuid().str());
    }
    // The rows and the service date move by whole months from the template's Jan 31.
    auto rows = list[1]->lineItems();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(localDay(rows[0]->datePerformed()), "2026-02-05");
    EXPECT_EQ(calendarDate(*rows[0]->datePerformed(), kZone).hour, 14);
    EXPECT_FALSE(rows[1]->datePerformed());
    EXPECT_EQ(list[1]->sideField(einvoicefield::serviceDate), "2026-02-28");
    EXPECT_EQ(localDay(list[3]->lineItems()[0]->datePerformed()), "2026-04-05");
    // Each charge is booked on its occurrence's day.
    std::vector<std::string> chargeDays;
    for (const auto& t : app().transactionController().transactionArray())
        if (t->transactionType() == transactiontext::charge) chargeDays.push_back(localDay(t->transactionDate()));
    EXPECT_EQ(chargeDays, occurrences());
    EXPECT_EQ(monthly->madeThroughDay(), "2026-04-30");
    EXPECT_EQ(recurring().nextOccurrence(*monthly)->text(), "2026-05-31");

    // Again in the same hour, after a relaunch, and after a read-only look: nothing new.
    EXPECT_TRUE(recurring().runDueSchedules().made.empty());
    ASSERT_TRUE(app().save());
    launch();
    EXPECT_TRUE(recurring().runDueSchedules().made.empty());
    EXPECT_EQ(copies().size(), 4u);
    // The next month's copy on its day.
    clock.set(berlin("2026-05-31", 0, 5));
    EXPECT_EQ(recurring().runDueSchedules().made.size(), 1u);
    EXPECT_EQ(occurrences().back(), "2026-05-31");
}

// Today is the user's day: just after midnight in Berlin on the day the clocks
// change it is still the day before in UTC.
TEST_F(RecurringInvoicesTest, TheDayIsTheUsersAcrossTheClockChange) {
    makeTemplate();
    schedule("1w", "2026-03-01");
    clock.set(berlin("2026-03-28", 23, 59));
    recurring().runDueSchedules();
    EXPECT_EQ(occurrences(), (std::vector<std::string>{"2026-03-01", "2026-03-08", "2026-03-15", "2026-03-22"}));
    clock.set(berlin("2026-03-29", 0, 30));  // 23:30 UTC on the 28th
    auto run = recurring().runDueSchedules();
    ASSERT_EQ(run.made.size(), 1u);
    EXPECT_EQ(occurrences().back(), "2026-03-29");
    // Weekly rows: the template's row of Jan 5 moves by whole weeks (Jan 31 to Mar 29: 8).
    EXPECT_EQ(localDay(run.made[0].invoice->lineItems()[0]->datePerformed()), "2026-03-02");
    EXPECT_EQ(calendarDate(*run.made[0].invoice->lineItems()[0]->datePerformed(), kZone).hour, 14);
}

TEST_F(RecurringInvoicesTest, WhatEachKindOfScheduleMakes) {
    struct Case {
        const char* name;
        const char* every;
        const char* start;
        std::optional<int64_t> count;
        const char* until;
        const char* now;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"yearly from Feb 29", "1y", "2024-02-29", std::nullopt, nullptr, "2027-03-01",
         {"2024-02-29", "2025-02-28", "2026-02-28", "2027-02-28"}},
        {"a count of 2", "2w", "2026-02-02", 2, nullptr, "2026-06-01", {"2026-02-02", "2026-02-16"}},
        {"until a day", "1m", "2026-01-15", std::nullopt, "2026-03-14", "2026-06-01", {"2026-01-15", "2026-02-15"}},
        {"a start in the future", "1m", "2026-09-01", std::nullopt, nullptr, "2026-06-01", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.set(berlin("2026-01-31", 9));
        launch();
        makeTemplate();
        schedule(c.every, c.start, false, c.count, c.until);
        clock.set(berlin(c.now, 12));
        recurring().runDueSchedules();
        std::vector<std::string> made;
        for (const auto& copy : copies())
            if (copy->sideField(recurringfield::scheduleUUID) == recurring().schedulesOfInvoice(*templateInvoice()).front()->uuid().str())
                made.push_back(*copy->sideField(recurringfield::occurrence));
        EXPECT_EQ(made, c.expected);
        for (const auto& copy : copies()) EXPECT_EQ(copy->status(), invoicetext::open);
        ASSERT_TRUE(app().save());
    }
}

TEST_F(RecurringInvoicesTest, PausedDeletedAndTemplateDeletedSchedulesMakeNothing) {
    makeTemplate();
    auto monthly = schedule("1m", "2026-02-01");
    recurring().pause(*monthly);
    clock.set(berlin("2026-04-10", 10));
    EXPECT_TRUE(recurring().runDueSchedules().made.empty());
    // Resumed, it goes on from today: February to April fell in the pause.
    recurring().resume(*monthly);
    EXPECT_TRUE(recurring().runDueSchedules().made.empty());
    EXPECT_EQ(recurring().nextOccurrence(*monthly)->text(), "2026-05-01");
    clock.set(berlin("2026-05-01", 10));
    EXPECT_EQ(recurring().runDueSchedules().made.size(), 1u);

    // The template deleted: the schedule goes with it, and comes back with it.
    deleteInvoice(templateInvoice());
    EXPECT_TRUE(monthly->isDeleted());
    clock.set(berlin("2026-06-02", 10));
    EXPECT_TRUE(recurring().runDueSchedules().made.empty());
    app().undoManager().undo();
    EXPECT_FALSE(monthly->isDeleted());
    EXPECT_EQ(recurring().runDueSchedules().made.size(), 1u);

    recurring().remove(*monthly);
    clock.set(berlin("2026-09-02", 10));
    EXPECT_TRUE(recurring().runDueSchedules().made.empty());
    EXPECT_EQ(occurrences(), (std::vector<std::string>{"2026-05-01", "2026-06-01"}));
}

// A deleted copy stays made; undoing a run takes its copies and its progress
// back in one step.
TEST_F(RecurringInvoicesTest, ARunIsOneUndoStep) {
    makeTemplate();
    auto monthly = schedule("1m", "2026-02-01", true);
    app().undoManager().removeAllActions();
    clock.set(berlin("2026-04-10", 10));
    const size_t before = invoices().invoices().size();
    const size_t transactions = app().transactionController().transactionArray().size();
    ASSERT_EQ(recurring().runDueSchedules().made.size(), 3u);
    EXPECT_EQ(app().undoManager().undoCount(), 1u);
    EXPECT_EQ(app().undoManager().undoActionName(), recurringtext::makeRecurringInvoices);
    app().undoManager().undo();
    EXPECT_EQ(invoices().invoices().size(), before);
    EXPECT_EQ(app().transactionController().transactionArray().size(), transactions);
    EXPECT_FALSE(monthly->madeThroughDay());
    app().undoManager().redo();
    EXPECT_EQ(copies().size(), 3u);

    // A copy the user deletes is not made again.
    deleteInvoice(copies()[1]);
    EXPECT_TRUE(recurring().runDueSchedules().made.empty());
    ASSERT_TRUE(app().save());
    launch();
    EXPECT_TRUE(recurring().runDueSchedules().made.empty());
    EXPECT_EQ(copies().size(), 3u);
}

// A copy waits for the application to mail it; a duplicate of a copy is an
// invoice of its own, neither made by the schedule nor waiting for the mail.
TEST_F(RecurringInvoicesTest, ADuplicateOfACopyIsNoCopy) {
    makeTemplate();
    auto monthly = schedule("1m", "2026-01-31", true);
    monthly->setMails(true);
    clock.set(berlin("2026-02-01", 9));
    ASSERT_EQ(recurring().runDueSchedules().made.size(), 1u);
    auto copy = copies().front();
    EXPECT_EQ(recurring().copiesAwaitingMail(), (std::vector<std::shared_ptr<DXInvoice>>{copy}));
    invoices().setSelectedInvoices({copy});
    auto duplicate = invoices().duplicateSelectedInvoice();
    ASSERT_TRUE(duplicate);
    EXPECT_FALSE(duplicate->sideField(recurringfield::scheduleUUID));
    EXPECT_FALSE(duplicate->sideField(recurringfield::mailPending));
    EXPECT_EQ(duplicate->sideField(einvoicefield::serviceDate), "2026-01-31");
    recurring().markMailed(*copy);
    EXPECT_TRUE(recurring().copiesAwaitingMail().empty());
    ASSERT_TRUE(app().save());
    launch();
    EXPECT_TRUE(recurring().copiesAwaitingMail().empty()) << "the mark's removal was saved";
}

TEST_F(RecurringInvoicesTest, SchedulesLiveInASideTableMadeOnlyWhenOneIsWritten) {
    auto table = [this] {
        return test::storeInt(store(), "select count(*) from sqlite_master where name = 'recurring_schedules'");
    };
    ASSERT_TRUE(app().save());
    EXPECT_EQ(table(), 0);
    makeTemplate();
    auto weekly = schedule("2w", "2026-02-02", true, 6);
    ASSERT_TRUE(app().save());
    EXPECT_EQ(table(), 1);
    EXPECT_EQ(test::storeInt(store(), "select version from schema_info"), 7);
    const std::string uuid = weekly->uuid().str();

    // A reading launch sees it as saved.
    launch(LaunchMode::ReadOnly);
    auto loaded = recurring().scheduleWithUUID(uuid);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->ruleDescription(), "every 2 weeks from 2026-02-02, 6 times");
    EXPECT_TRUE(loaded->publishes());
    EXPECT_FALSE(loaded->hasChangedSinceSave());
    EXPECT_EQ(loaded->templateInvoice(), templateInvoice());

    // A store written by a release without the table loads as before.
    launch();
    ASSERT_EQ(test::storeExec(store(), "drop table recurring_schedules"), "");
    launch();
    EXPECT_TRUE(recurring().schedules().empty());
    EXPECT_TRUE(templateInvoice());
}

TEST_F(RecurringInvoicesTest, ABadRuleOrATemplateWithoutClientIsRefused) {
    makeTemplate();
    std::string error;
    RecurringInvoices::ScheduleRequest request;
    request.rule.start = *CivilDay::parse("2026-02-01");
    request.rule.until = CivilDay::parse("2026-01-01");
    EXPECT_FALSE(recurring().makeInvoiceRecurring(templateInvoice(), request, error));
    EXPECT_NE(error.find("before the start"), std::string::npos) << error;
    EXPECT_TRUE(recurring().schedules().empty());
}

}  // namespace
}  // namespace vantalo
