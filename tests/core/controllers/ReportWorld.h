/*
 * A test fixture that launches a real AppController on a fresh store in a temporary folder, with
 * fake settings, a fixed clock, a scripted UI and an in-memory logger. After launch it clears the
 * undo stack, so a test's first undoable action is its own. Its helpers build invoices,
 * transactions, expenses and to-dos with the model setters and add them through the controllers,
 * and dataSets() builds ReportDataSets over those same controllers. Members are initialized in
 * declaration order, so every service and the temporary folder exist before app is built from
 * them.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "app/AppController.h"
#include "controllers/ReportDataSets.h"
#include "controllers/ToDoViewController.h"
#include "model/DXExpense.h"
#include "model/DXExpenseCategory.h"
#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"
#include "model/DXToDoItem.h"
#include "model/DXTransaction.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "fakes/FreshUUID.h"
#include "support/ScopedEnvironment.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"
#include "EnvironmentPaths.h"
#include "PosixFileOps.h"
#include "fakes/FixedClock.h"
#include "fakes/MemoryLogger.h"
#include "fakes/MemorySettings.h"
#include "SystemRandom.h"

namespace vantalo::test {

// 00:00:00 UTC of a calendar day, plus seconds.
inline Date utc(int year, int month, int day, int seconds = 0) {
    // Zeroed so the time fields are midnight; timegm reads the struct as UTC, so e.g. utc(2024, 6,
    // 15, 43200) is noon on that day.
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    return Date{double(timegm(&t)) + seconds};
}

// The application launched on a fresh store, with helpers that put records of
// every kind into the active business's books directly (no questions, no
// workflow), and the data sets gathered over them.
class ReportWorld : public ::testing::Test {
public:
    ReportWorld() {
        // Runs after every member is built, so app already holds its services; a failed launch is
        // reported with its message but the test still runs.
        LaunchResult launched = app.launch();
        EXPECT_TRUE(launched.ok()) << launched.message;
        business = app.companyController().activeBusiness();
        // Discards whatever launch registered, so undo in a test reaches only the test's own
        // actions.
        app.undoManager().removeAllActions();
    }

    static Decimal dec(const char* text) { return *Decimal::parse(text); }

    // Rebuilt only when the requested time zone differs from the cached one; otherwise the same
    // instance and its gathered sets are reused.
    ReportDataSets& dataSets(const std::string& zone = "UTC") {
        if (!dataSets_ || dataSets_->timeZoneId() != zone)
            dataSets_ = std::make_unique<ReportDataSets>(
                ReportSources{app.invoiceController(), app.transactionController(), app.expenseController(),
                              app.toDoViewController()},
                zone, FormatterLocale::of("en_US", zone), &log);
        return *dataSets_;
    }

    // Address fields are set only when given, so a client made with the name alone has no country,
    // state or city.
    std::shared_ptr<DXCompany> client(const std::string& name, const char* country = nullptr,
                                      const char* state = nullptr, const char* city = nullptr) {
        auto c = app.companyController().createNewClient();
        c->setCompanyName(name);
        if (country) c->setAddressCountryCode(std::string(country));
        if (state) c->setAddressState(std::string(state));
        if (city) c->setAddressCity(std::string(city));
        return c;
    }
    std::shared_ptr<DXCompany> defaultClient() {
        // Made once on first use and reused, so records made without an explicit owner all share
        // one client named "Acme".
        if (!client_) client_ = client("Acme");
        return client_;
    }

    // An invoice with one Fixed row of `cost` (taxed at `taxRate` % in slot 1 when given).
    std::shared_ptr<DXInvoice> invoice(std::optional<Date> sent, const char* cost = "100",
                                       const char* status = "Published", const char* number = nullptr,
                                       std::shared_ptr<DXCompany> of = nullptr, const char* taxRate = nullptr) {
        // Added to the controller before its line item, and the item is linked by UUID as well as
        // attached. The invoice total is the one fixed cost plus any tax.
        auto i = std::make_shared<DXInvoice>(freshUUID(), clock.now());
        i->setInvoiceOfClientUUID((of ? of : defaultClient())->uuid());
        i->setStatus(status);
        i->setSentDate(sent);
        if (number) i->setInvoiceNumber(std::string(number));
        // Tax goes into slot 1 with the label "VAT" only when a rate is passed.
        if (taxRate) {
            i->setTax1Label(std::string("VAT"));
            i->setTax1Rate(dec(taxRate));
        }
        app.invoiceController().addInvoice(i);
        auto row = std::make_shared<DXInvoiceLineItem>(freshUUID(), clock.now());
        row->setLineItemOfInvoiceUUID(i->uuid());
        row->setFixedCost(dec(cost));
        i->addLineItem(row);
        return i;
    }
    std::shared_ptr<DXTransaction> transaction(const char* type, Date when, const char* value,
                                               std::shared_ptr<DXInvoice> against = nullptr,
                                               std::shared_ptr<DXCompany> of = nullptr) {
        auto t = std::make_shared<DXTransaction>(freshUUID(), clock.now());
        // The owner is chosen in order: an explicit company, then the invoiced client, then the
        // default client.
        t->setTransactionOfClientUUID((of ? of : against ? against->client() : defaultClient())->uuid());
        t->setTransactionType(type);
        t->setTransactionDate(when);
        t->setTransactionValue(dec(value));
        if (against) t->setTransactionRelatedToInvoiceUUID(against->uuid());
        app.transactionController().addTransaction(t);
        return t;
    }
    std::shared_ptr<DXTransaction> payment(Date when, const char* value, std::shared_ptr<DXInvoice> against = nullptr) {
        return transaction("Payment", when, value, std::move(against));
    }
    // An invoice paid in full on `paidOn`.
    std::shared_ptr<DXInvoice> paidInvoice(Date sent, Date paidOn, const char* number = nullptr,
                                           std::shared_ptr<DXCompany> of = nullptr) {
        // Status "Paid" plus a payment of 100 matching the single row's cost of 100 makes the
        // invoice paid in full.
        auto i = invoice(sent, "100", "Paid", number, std::move(of));
        payment(paidOn, "100", i);
        return i;
    }
    std::shared_ptr<DXExpenseCategory> category(const std::string& name) {
        // Looks only among the active business's categories; when the name is missing it records a
        // test failure and returns nullptr.
        for (const auto& c : app.expenseController().expenseCategoryArray())
            if (c->name() == name && c->expenseCategoryOfBusinessUUID() == business->uuid()) return c;
        ADD_FAILURE() << "no category " << name;
        return nullptr;
    }
    // The default "Travel" category must already exist in the launched business's books.
    std::shared_ptr<DXExpense> expense(Date when, const char* cost, const std::string& categoryName = "Travel") {
        auto e = std::make_shared<DXExpense>(freshUUID(), clock.now());
        e->setExpenseOfBusinessUUID(business->uuid());
        e->setCategoryUUID(category(categoryName)->uuid());
        e->setDate(when);
        e->setFixedCost(dec(cost));
        app.expenseController().addExpense(e);
        return e;
    }
    std::shared_ptr<DXToDoItem> toDo(std::optional<Date> performed, const std::string& name = "Work",
                                     std::shared_ptr<DXCompany> of = nullptr, int32_t seconds = 3600) {
        auto t = std::make_shared<DXToDoItem>(freshUUID(), clock.now());
        t->setTodoOfClientUUID((of ? of : defaultClient())->uuid());
        t->setName(name);
        t->setDatePerformed(performed);
        t->setTimeInSeconds(seconds);
        app.toDoViewController().addToDo(t);
        return t;
    }

    // Sets LC_ALL for the fixture's whole lifetime, before the other members are built.
    ScopedEnvironment environment{{"LC_ALL", "en_US.UTF-8"}};
    UserLocale locale = usEnglish();
    TempDir dir;
    MemorySettings settings;
    // Fixed at noon UTC on 2024-06-15, and used as the creation time of every record these helpers
    // make.
    FixedClock clock{utc(2024, 6, 15, 12 * 3600)};
    SystemRandom random;
    ScriptedUserInterface ui;
    MemoryLogger log;
    PosixFileOps files;
    // Every path the app uses is rooted in the temporary folder, so tests do not share a store.
    EnvironmentPaths paths{dir.path().string()};
    AppController app{AppServices{settings, ui, paths, clock, random, log, files, nullptr, nullptr, &locale}};
    std::shared_ptr<DXCompany> business;

private:
    // Cached default client for defaultClient().
    std::shared_ptr<DXCompany> client_;
    // Cached data sets for the time zone they were built with.
    std::unique_ptr<ReportDataSets> dataSets_;
};

}  // namespace vantalo::test
