/*
 * Tests a complete invoice workflow and then checks it after a relaunch. A client and a blueprint
 * are made, the invoice is published and paid, and the invoice, the client's balance, the
 * numbering and the blueprint are checked once the application is launched again. Session launches
 * the application when it is constructed, with LC_ALL set and a US English locale. Its command()
 * wraps each user step in one undo group.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/AppController.h"
#include "model/DXTransaction.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "support/ScopedEnvironment.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"
#include "EnvironmentPaths.h"
#include "PosixFileOps.h"
#include "fakes/FixedClock.h"
#include "fakes/MemoryLogger.h"
#include "fakes/MemorySettings.h"
#include "SystemRandom.h"

namespace vantalo {
namespace {

// One launch of the application on a data folder that outlives it.
struct Session {
    Session(const test::TempDir& dir, MemorySettings& settings, FixedClock& clock)
        : paths(dir.path().string()),
          app(AppServices{settings, ui, paths, clock, random, log, files, nullptr, nullptr, &locale}) {
        LaunchResult launched = app.launch();
        EXPECT_TRUE(launched.ok()) << launched.message;
    }
    // One user command, one undo group.
    template <typename F>
    void command(F&& f) {
        app.undoManager().beginUndoGrouping();
        f();
        app.undoManager().endUndoGrouping();
    }
    // Declared first, so the environment is already set when app is constructed and launched.
    test::ScopedEnvironment environment{{"LC_ALL", "en_US.UTF-8"}};
    UserLocale locale = test::usEnglish();
    test::ScriptedUserInterface ui;
    EnvironmentPaths paths;
    MemoryLogger log;
    PosixFileOps files;
    SystemRandom random;
    AppController app;
};

TEST(InvoiceWorkflowRelaunchTest, APublishedAndPaidInvoiceAndABlueprintSurviveARelaunch) {
    test::TempDir dir;
    MemorySettings settings;
    FixedClock clock{Date{1700000000}};
    std::string invoiceUUID, clientUUID;
    {
        Session s(dir, settings, clock);
        AppController& app = s.app;
        InvoiceViewController& invoices = app.invoiceController();
        auto client = app.companyController().createNewClient();
        clientUUID = client->uuid();
        app.companyController().selectedClients = {client};
        // The client and the Invoices view are selected before the commands below.
        app.selectedMainView = "Invoices";

        s.command([&] { invoices.createLineItemBlueprint(); });
        // The 240 set on the blueprint becomes the invoice total checked after relaunch.
        s.command([&] { invoices.selectedBlueprints[0]->setFixedCost(*Decimal::parse("240")); });
        // Adding the blueprint creates an invoice, which then becomes the selected invoice.
        s.command([&] { invoices.addSelectedBlueprintsToInvoice(); });
        auto invoice = invoices.selectedInvoice();
        ASSERT_TRUE(invoice);
        invoiceUUID = invoice->uuid();
        s.command([&] { invoices.endEditInvoiceSheet(); });
        // Publishing happens in two steps: this opens the sheet, and the OK command below does the
        // publishing.
        ASSERT_EQ(invoices.publishSelectedInvoice(), InvoiceViewController::PublishStep::SheetOpened);
        s.command([&] { invoices.publishSelectedInvoiceOKButtonClicked(); });
        // addPayment also only opens the sheet, and the OK command records the payment that makes
        // the invoice Paid.
        ASSERT_TRUE(invoices.addPayment());
        s.command([&] { invoices.addPaymentOKButtonClicked(); });
        ASSERT_EQ(invoice->status(), "Paid");
        ASSERT_TRUE(app.applicationShouldTerminate());
    }
    Session s(dir, settings, clock);
    AppController& app = s.app;
    auto invoice = app.invoiceController().invoiceWithUUID(invoiceUUID);
    ASSERT_TRUE(invoice);
    EXPECT_EQ(invoice->status(), "Paid");
    // The first invoice number is 1001, and both the client and the business then move on to 1002.
    EXPECT_EQ(invoice->invoiceNumber(), "1001");
    EXPECT_EQ(invoice->sentDate(), clock.now());
    EXPECT_EQ(invoice->totalCost(), *Decimal::parse("240"));
    EXPECT_EQ(invoice->totalDue(), Decimal());
    auto client = app.companyController().companyWithUUID(clientUUID);
    ASSERT_TRUE(client);
    // The two transactions stored for the client leave a zero balance.
    EXPECT_EQ(app.transactionController().balanceOfClient(*client), Decimal());
    EXPECT_EQ(app.transactionController().transactions().size(), 2u);
    EXPECT_EQ(client->nextInvoiceNumber(), 1002);
    EXPECT_EQ(app.companyController().activeBusiness()->nextInvoiceNumber(), 1002);
    ASSERT_EQ(app.invoiceController().shownLineItemBlueprints().size(), 1u);
    EXPECT_EQ(app.invoiceController().shownLineItemBlueprints()[0]->fixedCost(), *Decimal::parse("240"));
}

}  // namespace
}  // namespace vantalo
