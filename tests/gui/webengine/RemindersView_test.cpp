/*
 * Drives the Invoices view's reminder command end to end in a German locale, from setting a
 * level-one fee on the business to checking the reminder's undo. The test builds a client and a
 * published invoice whose due date lies 65 days in the past, selects that invoice and triggers the
 * reminder action. Without a mail program the action shows one alert, yet the reminder level, the
 * fee charged to the client, the Reminder column and the Balance Sheet's overdue ages all reflect
 * the recorded reminder. A single undo then clears the level, the fee and the column together.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QTest>

#include "app/AppController.h"
#include "app/DesktopApp.h"
#include "controllers/CompanyController.h"
#include "controllers/InvoiceViewController.h"
#include "controllers/ReminderController.h"
#include "controllers/TransactionViewController.h"
#include "fakes/FreshUUID.h"
#include "gui/GuiTest.h"
#include "model/DXCompany.h"
#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"
#include "model/ReminderSettings.h"
#include "models/InvoiceTableModel.h"
#include "support/TempDir.h"
#include "views/BalanceSheetView.h"
#include "views/InvoicesView.h"
#include "window/MainWindow.h"

namespace vantalo {
namespace {

// The Invoices view's reminder command and column and the Balance Sheet's ages,
// through the real widgets in a German locale.
class RemindersViewTest : public ::testing::Test {
protected:
    // LC_ALL is set before the GUI application is created, so the formatters later render amounts
    // with comma decimals, as in the expected "30,00" text.
    RemindersViewTest() {
        ::setenv("LC_ALL", "de_DE.UTF-8", 1);
        test::guiApplication();
    }
    // Clearing the variable keeps later tests in the same process out of the German locale.
    ~RemindersViewTest() override { ::unsetenv("LC_ALL"); }

    test::TempDir folder;
    std::shared_ptr<test::SharedClock> clock = std::make_shared<test::SharedClock>();
    test::ScriptedChooser chooser;
};

TEST_F(RemindersViewTest, AReminderIsRecordedShownInTheListAndItsAgeInTheBalanceSheet) {
    DesktopOptions options = test::desktopOptions(folder, clock, chooser);
    DesktopApp app(options);
    ASSERT_TRUE(app.launch());
    MainWindow& w = app.window();
    AppController& controller = app.controller();
    InvoiceViewController& invoices = controller.invoiceController();
    auto business = controller.companyController().activeBusiness();
    // A level-one fee of 5 is charged when the first reminder is recorded, which is why the
    // client's balance becomes -5 below.
    business->setSideField(reminderfield::feeKey(1), "5");
    auto client = controller.companyController().createNewClient();
    client->setCompanyName(std::string("Zenith"));
    client->setEmailAddress(std::string("billing@zenith.example"));
    auto invoice = invoices.createNewInvoiceInstanceForClient(*client);
    auto row = std::make_shared<DXInvoiceLineItem>(freshUUID(), clock->t);
    row->setLineItemOfInvoiceUUID(invoice->uuid());
    row->setFixedCost(*Decimal::parse("30"));
    invoice->addLineItem(row);
    invoices.addInvoice(invoice);
    invoice->setStatus("Published");
    // Sent 80 days ago and due 65 days ago, the invoice is overdue by 65 days and lands in the
    // 61–90 day age bucket of the Balance Sheet.
    invoice->setSentDate(clock->t.addingSeconds(-80 * 86400.0));
    invoice->setDueOnReceipt(false);
    invoice->setDueDate(clock->t.addingSeconds(-65 * 86400.0));
    controller.companyController().selectedClients = {client};
    app.endEvent();
    w.router().switchMainWindowView("Invoices");
    InvoicesView* view = w.invoicesView();
    invoices.setSelectedInvoices({invoice});
    app.endEvent();
    // Action enablement is recomputed from the current selection before the enabled state is
    // checked.
    view->updateActions();
    QAction* remind = view->action("sendReminderAction");
    ASSERT_TRUE(remind);
    EXPECT_TRUE(remind->isEnabled());

    // No mail program on this machine: the reminder stays recorded, and the alert says how to take it back.
    test::AlertAnswerer answers({{"OK"}});
    remind->trigger();
    QTRY_VERIFY(answers.done());
    EXPECT_EQ(answers.messages, std::vector<QString>{"The reminder could not be handed to a mail program."});
    EXPECT_EQ(controller.reminderController().reminderLevelOfInvoice(*invoice), 1);
    // The fee is the only charge: the invoice was marked published without its own.
    EXPECT_EQ(*controller.transactionController().balanceOfClient(*client), *Decimal::parse("-5"));
    // The row is looked up once and reused after the undo, so the Reminder cell is read again from
    // the same model row.
    const int r = view->model()->rowOf(invoice.get());
    ASSERT_GE(r, 0);
    EXPECT_EQ(view->model()->index(r, InvoiceTableModel::Reminder).data().toString(), "Level 1");
    EXPECT_EQ(view->model()->headerData(InvoiceTableModel::Reminder, Qt::Horizontal, Qt::DisplayRole).toString(),
              "Reminder");

    w.router().switchMainWindowView("Balance Sheet");
    app.endEvent();
    const QString ages = w.balanceSheetView()->overdueByAgeLabel()->text();
    EXPECT_TRUE(ages.contains(QString::fromUtf8("61\u201390 days: <b>30,00\u00a0€</b>"))) << ages.toStdString();
    EXPECT_TRUE(ages.contains(QString::fromUtf8("Total: <b>30,00\u00a0€</b>"))) << ages.toStdString();

    // Undo takes the reminder back with its fee, and the column follows.
    controller.undoManager().undo();
    app.endEvent();
    EXPECT_EQ(controller.reminderController().reminderLevelOfInvoice(*invoice), 0);
    EXPECT_EQ(*controller.transactionController().balanceOfClient(*client), Decimal());
    EXPECT_EQ(view->model()->index(r, InvoiceTableModel::Reminder).data().toString(), "");
    w.close();
}

}  // namespace
}  // namespace vantalo
