// Recurring invoices in the desktop application: the sheet that makes the
// selected invoice recurring, the run at launch and every hour (one undo step),
// and the window that lists, pauses and deletes schedules.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "GuiTest.h"
#include "app/AppController.h"
#include "app/DesktopApp.h"
#include "controllers/InvoiceViewController.h"
#include "controllers/RecurringInvoices.h"
#include "model/DXCompany.h"
#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"
#include "model/DXRecurringSchedule.h"
#include "platform/UndoManager.h"
#include "sheets/RecurringSheet.h"
#include "support/TempDir.h"
#include "views/InvoicesView.h"
#include "views/RecurringSchedulesWindow.h"
#include "window/MainWindow.h"

namespace vantalo {
namespace {

// Fixture that gives each test a fresh temporary data folder, a clock the test moves by assigning
// its t, and scripted file dialogs. All three go into every app that launched() builds, so an app
// relaunched within one test sees the same saved data and the same clock.
class RecurringInvoicesGuiTest : public ::testing::Test {
protected:
    // The shared offscreen application has to exist before any widget is made, so the constructor
    // creates it. The function keeps it in a static, so it is made only once per process.
    RecurringInvoicesGuiTest() { test::guiApplication(); }

    // A failed launch is recorded with EXPECT rather than ASSERT, so the app is still returned.
    // Resetting the returned pointer ends that app, and calling this again relaunches on the same
    // folder and settings file.
    std::unique_ptr<DesktopApp> launched() {
        DesktopOptions options = test::desktopOptions(folder, clock, chooser);
        auto app = std::make_unique<DesktopApp>(options);
        EXPECT_TRUE(app->launch());
        return app;
    }
    static void click(QAbstractButton* button) {
        // ASSERT inside a void helper returns only from the helper. A null or disabled button
        // fails the test, but the caller carries on past this call.
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // A radio button or check box is clicked on its label, at its left end.
    static void tick(QAbstractButton* button) {
        // Without a point, QTest::mouseClick presses the widget's centre. This pins the press six
        // pixels from the left edge, halfway down.
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
    // A client with an invoice of one row of 120, selected in the Invoices view.
    std::shared_ptr<DXInvoice> selectedInvoice(DesktopApp& app) {
        // Builds the records straight through the controllers, not the widgets. The row's date is
        // the clock's current time and its fixed cost is parsed from text. endEvent closes the
        // event before the view is switched and the invoice selected.
        AppController& c = app.controller();
        auto client = c.companyController().createNewClient();
        client->setCompanyName(std::string("Harbour Cafe"));
        c.companyController().selectedClients = {client};
        auto invoice = c.invoiceController().createNewInvoiceInstanceForClient(*client);
        c.invoiceController().addInvoice(invoice);
        auto row = std::make_shared<DXInvoiceLineItem>(c.recordContext().newUUID(), clock->now());
        row->setLineItemOfInvoiceUUID(invoice->uuid().str());
        row->setFixedCost(*Decimal::parse("120"));
        invoice->addLineItem(row);
        app.endEvent();
        app.window().router().selectMainViewWithToolbarItemIdentifier("Invoices");
        c.invoiceController().setSelectedInvoices({invoice});
        return invoice;
    }
    QAction* invoiceAction(DesktopApp& app, const char* name) {
        InvoicesView* view = app.window().invoicesView();
        // Fetches an action by name after the menu's aboutToShow handler has run, so isEnabled()
        // reflects the current selection rather than a stale state.
        emit view->invoiceMenu()->aboutToShow();  // enables what applies, as opening the menu does
        return view->action(name);
    }
    size_t copies(DesktopApp& app) {
        // A copy is any invoice carrying the recurring schedule UUID side field. Invoices marked
        // deleted are left out, so copies taken back by undo do not count.
        size_t n = 0;
        for (const auto& invoice : app.controller().invoiceController().invoices())
            if (invoice->sideField(recurringfield::scheduleUUID) && !invoice->isDeleted()) ++n;
        return n;
    }

    test::TempDir folder;
    std::shared_ptr<test::SharedClock> clock = std::make_shared<test::SharedClock>();  // 2026-01-01
    test::ScriptedChooser chooser;
};

TEST_F(RecurringInvoicesGuiTest, TheSheetMakesAScheduleTheRunsMakeItsCopiesAndTheWindowManagesIt) {
    auto app = launched();
    // Launch starts the recurring timer. Its interval is 60 × 60 × 1000 ms, one hour.
    ASSERT_NE(app->recurringTimer(), nullptr);
    EXPECT_TRUE(app->recurringTimer()->isActive());
    EXPECT_EQ(app->recurringTimer()->interval(), 60 * 60 * 1000);
    auto invoice = selectedInvoice(*app);

    QAction* make = invoiceAction(*app, "makeRecurringAction");
    ASSERT_NE(make, nullptr);
    ASSERT_TRUE(make->isEnabled());
    make->trigger();
    RecurringSheet* sheet = app->window().invoicesView()->recurringSheet();
    ASSERT_TRUE(sheet->isVisible());
    // The start date defaults to the clock's day. The end defaults to never, which keeps the until
    // date disabled.
    EXPECT_EQ(sheet->start()->date(), QDate(2026, 1, 1));
    EXPECT_TRUE(sheet->endsNever()->isChecked());
    EXPECT_FALSE(sheet->until()->isEnabled());

    // An end before the start is refused under the fields; nothing is made.
    tick(sheet->endsOnDay());
    // Choosing an end day enables the until field. The date set next, 2025-12-01, falls before the
    // sheet's start of 2026-01-01, so Make is refused.
    EXPECT_TRUE(sheet->until()->isEnabled());
    sheet->until()->setDate(QDate(2025, 12, 1));
    click(sheet->findChild<QPushButton*>("makeRecurringButton"));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->problem()->isHidden());
    EXPECT_TRUE(sheet->problem()->text().contains("before the start")) << sheet->problem()->text().toStdString();
    EXPECT_TRUE(app->controller().recurringInvoices().schedules().empty());

    // Monthly on the 31st, without end, published.
    tick(sheet->endsNever());
    // One month, starting on the 31st. The expected rule text reads "every month from 2026-01-31".
    sheet->interval()->setValue(1);
    sheet->unit()->setCurrentIndex(sheet->unit()->findText("months"));
    sheet->start()->setDate(QDate(2026, 1, 31));
    tick(sheet->publish());
    click(sheet->findChild<QPushButton*>("makeRecurringButton"));
    EXPECT_FALSE(sheet->isVisible()) << sheet->problem()->text().toStdString();
    auto schedules = app->controller().recurringInvoices().schedulesOfInvoice(*invoice);
    ASSERT_EQ(schedules.size(), 1u);
    EXPECT_EQ(schedules[0]->ruleDescription(), "every month from 2026-01-31");
    EXPECT_TRUE(schedules[0]->publishes());
    app->endEvent();
    EXPECT_EQ(app->controller().undoManager().undoActionName(), recurringtext::makeInvoiceRecurring);

    // The hourly run: the two missed months (Jan 31, Feb 28), one undo step.
    clock->t = Date{1774008000};  // 2026-03-20
    // All copies made by one run share a single undo step, so one undo removes both copies and one
    // redo restores both.
    app->runRecurringInvoices();
    EXPECT_EQ(copies(*app), 2u);
    UndoManager& undo = app->controller().undoManager();
    EXPECT_EQ(undo.undoActionName(), recurringtext::makeRecurringInvoices);
    undo.undo();
    EXPECT_EQ(copies(*app), 0u);
    undo.redo();
    EXPECT_EQ(copies(*app), 2u);
    // A second run at the same clock time adds nothing. Each occurrence is made only once, even
    // after undo and redo.
    app->runRecurringInvoices();
    EXPECT_EQ(copies(*app), 2u) << "made once";
    // Saving before the app is destroyed lets the relaunch read the schedule back from the data
    // folder.
    ASSERT_TRUE(app->controller().save());
    app.reset();

    // The launch's run makes March, April and May.
    clock->t = Date{1780315200};  // 2026-06-01
    // The launch itself runs the schedules with no explicit call. It adds three copies to the two
    // already there, 2 + 3 = 5.
    app = launched();
    EXPECT_EQ(copies(*app), 5u);

    // The window lists the schedule; pausing and deleting act on it.
    QAction* list = invoiceAction(*app, "recurringSchedulesAction");
    ASSERT_NE(list, nullptr);
    list->trigger();
    RecurringSchedulesWindow* window = app->window().invoicesView()->recurringSchedulesWindow();
    ASSERT_TRUE(window->isVisible());
    QTableWidget* table = window->table();
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 2)->text().toStdString(), "every month from 2026-01-31");
    // Column 3 holds the next occurrence after the five made: the 31st clamped to June's 30 days.
    EXPECT_EQ(table->item(0, 3)->text().toStdString(), "2026-06-30");
    // Pause stays disabled until a row is selected.
    EXPECT_FALSE(window->pauseButton()->isEnabled());
    table->selectRow(0);
    click(window->pauseButton());
    // Pausing shows in the status column and turns the button into Resume.
    EXPECT_TRUE(table->item(0, 4)->text().startsWith("Paused"));
    EXPECT_EQ(window->pauseButton()->text().toStdString(), "Resume");
    clock->t = Date{1783000000};  // 2026-07-02
    // The clock is now past the June 30 occurrence, but a paused schedule makes nothing.
    app->runRecurringInvoices();
    EXPECT_EQ(copies(*app), 5u) << "paused";
    table->selectRow(0);
    // Delete removes the schedule from the window and from the live schedules. The invoices it
    // already made are kept.
    click(window->deleteButton());
    EXPECT_EQ(window->shown().size(), 0u);
    EXPECT_TRUE(app->controller().recurringInvoices().liveSchedules().empty());
    EXPECT_EQ(copies(*app), 5u) << "the copies stay";
}

}  // namespace
}  // namespace vantalo
