#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/AppController.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/MailHandoff.h"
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

namespace vantalo::test {

// The user's mail program: remembers what it was handed, fails on request.
struct RecordingMailHandoff : MailHandoff {
    std::string defaultMailProgramLocation() const override { return location; }
    bool mailInvoice(const std::string& script, const MailRequest& request, std::string& error) override {
        scripts.push_back(script);
        requests.push_back(request);
        if (!failure.empty()) error = failure;
        return failure.empty();
    }
    std::string location = "/usr/share/applications/thunderbird.desktop";
    std::string failure;  // empty: the hand-off succeeds
    std::vector<std::string> scripts;
    std::vector<MailRequest> requests;
};

// The application launched on a fresh store in a temporary folder, with one
// client selected in the invoice view. Commands run as the shell runs them: one
// undo group per command.
class Office : public ::testing::Test {
protected:
    Office() {
        LaunchResult launched = app.launch();
        EXPECT_TRUE(launched.ok()) << launched.message;
        business = app.companyController().activeBusiness();
        client = app.companyController().createNewClient();
        app.companyController().selectedClients = {client};
        app.selectedMainView = "Invoices";
        app.undoManager().removeAllActions();
    }

    static Decimal dec(const char* text) { return *Decimal::parse(text); }

    // Runs one user command in its own undo group.
    template <typename F>
    auto command(F&& f) {
        UndoManager& undo = app.undoManager();
        undo.beginUndoGrouping();
        if constexpr (std::is_void_v<decltype(f())>) {
            f();
            undo.endUndoGrouping();
        } else {
            auto result = f();
            undo.endUndoGrouping();
            return result;
        }
    }

    // A new invoice of the selected client with Fixed rows of these costs, its
    // edit sheet closed again.
    std::shared_ptr<DXInvoice> newInvoice(std::initializer_list<const char*> costs) {
        auto invoice = command([&] { return invoices().createNewInvoice(); });
        for (const char* cost : costs) {
            auto row = command([&] { return invoices().createNewInvoiceLineItem(); });
            command([&] { row->setFixedCost(dec(cost)); });
        }
        command([&] { invoices().endEditInvoiceSheet(); });
        return invoice;
    }

    // Publishes the selected invoice with the sheet's proposals.
    void publish(InvoiceViewController::PublishFollowUp followUp = InvoiceViewController::PublishFollowUp::None) {
        ASSERT_EQ(invoices().publishSelectedInvoice(), InvoiceViewController::PublishStep::SheetOpened);
        invoices().publishSheet.followUp = followUp;
        ASSERT_TRUE(command([&] { return invoices().publishSelectedInvoiceOKButtonClicked(); }));
    }
    // Records the proposed payment for the selected invoice.
    void pay() {
        ASSERT_TRUE(invoices().addPayment());
        ASSERT_TRUE(command([&] { return invoices().addPaymentOKButtonClicked(); }));
    }

    InvoiceViewController& invoices() { return app.invoiceController(); }
    TransactionViewController& transactions() { return app.transactionController(); }
    Decimal balance() { return *transactions().balanceOfClient(*client); }

    ScopedEnvironment environment{{"LC_ALL", "en_US.UTF-8"}};
    UserLocale locale = usEnglish();
    TempDir dir;
    MemorySettings settings;
    FixedClock clock{Date{1700000000}};  // 2023-11-14
    SystemRandom random;
    ScriptedUserInterface ui;
    MemoryLogger log;
    PosixFileOps files;
    RecordingMailHandoff mail;
    EnvironmentPaths paths{dir.path().string()};
    AppController app{AppServices{settings, ui, paths, clock, random, log, files, nullptr, &mail, &locale}};
    std::shared_ptr<DXCompany> business, client;
};

}  // namespace vantalo::test
