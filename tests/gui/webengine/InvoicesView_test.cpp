/*
 * Drives the desktop application's Invoices view through its real widgets, keys and menu actions
 * in a German locale. It covers typing line items and refused input, printing and saving PDFs with
 * the browser engine, publishing with follow-ups, payments, undo, shortcuts, scopes, search and
 * sorting, invoices made from To Dos, and e-invoices. Each test launches a fresh app from the
 * fixture on its own temporary folder, clock and scripted dialogs. The tests call endEvent after
 * changing records, before they read what the views show. They wait up to 90 s for a fresh PDF
 * wherever one gets printed.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QPrinter>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPdfDocument>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QHeaderView>
#include <QListWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/AppController.h"
#include "app/DesktopApp.h"
#include "controllers/InvoiceViewController.h"
#include "controllers/ToDoViewController.h"
#include "controllers/TransactionViewController.h"
#include "gui/GuiTest.h"
#include "model/DXCompany.h"
#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"
#include "model/DXTransaction.h"
#include "platform/Paths.h"
#include "models/ClientListModel.h"
#include "models/InvoiceTableModel.h"
#include "models/LineItemTableModel.h"
#include "models/TransactionTableModel.h"
#include "sheets/BlueprintPanel.h"
#include "sheets/InvoiceEditSheet.h"
#include "sheets/PaymentSheet.h"
#include "sheets/PublishSheet.h"
#include "controllers/CompanyController.h"
#include "fakes/FreshUUID.h"
#include "support/PdfTools.h"
#include "support/TempDir.h"
#include "views/BalanceSheetView.h"
#include "views/InvoicePdfPane.h"
#include "views/InvoicesView.h"
#include "views/ToDosView.h"
#include "widgets/FormattedLineEdit.h"
#include "window/MainWindow.h"
#include "window/SourceList.h"

namespace vantalo {
namespace {

namespace fs = std::filesystem;
using Row = LineItemTableModel;
using test::AlertAnswerer;

// The application in a German locale on a fresh data folder, printing with the
// real browser engine; the person's keys and clicks go to the real widgets.
class InvoicesViewTest : public ::testing::Test {
protected:
    // LC_ALL is set before the shared application is first made. The tests type and expect German
    // formats: a decimal comma, grouped thousands, and a euro sign after a no-break space. The
    // destructor removes the variable again.
    InvoicesViewTest() {
        ::setenv("LC_ALL", "de_DE.UTF-8", 1);
        test::guiApplication();
    }
    ~InvoicesViewTest() override { ::unsetenv("LC_ALL"); }

    // The main window is activated, and the test waits for it, so later QTest key presses reach
    // the window's focus widget and its shortcuts.
    std::unique_ptr<DesktopApp> launched() {
        DesktopOptions options = test::desktopOptions(folder, clock, chooser);
        auto app = std::make_unique<DesktopApp>(options);
        EXPECT_TRUE(app->launch());
        QApplication::setActiveWindow(&app->window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(&app->window()));
        return app;
    }

    // A client, selected, and the Invoices view shown.
    std::shared_ptr<DXCompany> clientInInvoicesView(DesktopApp& app) {
        // Clicking the source list's add button creates a client and selects it. That selected
        // client is the one returned.
        MainWindow& w = app.window();
        QTest::mouseClick(w.sourceList()->addButton(), Qt::LeftButton);
        auto client = app.controller().companyController().selectedClient();
        w.router().switchMainWindowView("Invoices");
        app.endEvent();
        return client;
    }

    // A table's open editor is a QLineEdit child of the viewport. Editors left hidden by earlier
    // edits are skipped. This returns the first visible editor, or null when no cell is being
    // edited.
    static QLineEdit* cellEditor(QTableView* table) {
        for (QLineEdit* e : table->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) return e;
        return nullptr;
    }
    // Types into a cell's editor and presses Return.
    static void typeIntoCell(QTableView* table, const QModelIndex& index, const QString& text) {
        // selectAll makes the typed text replace the cell's content, and Return commits it.
        // processEvents runs whatever the commit queued before the caller checks the record.
        table->setCurrentIndex(index);
        table->edit(index);
        QLineEdit* editor = cellEditor(table);
        ASSERT_NE(editor, nullptr) << "column " << index.column();
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    }
    static void chooseInCell(QTableView* table, const QModelIndex& index, int choice) {
        // The last visible combo box is taken. setCurrentIndex alone does not emit activated,
        // which Qt emits only for a choice made by the person, so it is emitted by hand.
        table->setCurrentIndex(index);
        table->edit(index);
        QComboBox* box = nullptr;
        for (QComboBox* b : table->viewport()->findChildren<QComboBox*>())
            if (b->isVisible()) box = b;
        ASSERT_NE(box, nullptr);
        box->setCurrentIndex(choice);
        emit box->activated(choice);
        QApplication::processEvents();
    }
    // Types into a field of the edit sheet, which commits as the focus moves on.
    static void typeIntoField(QLineEdit* field, const QString& text) {
        // A sheet is its own window, and keyboard focus only takes within the active window. Tab
        // then moves the focus on, which commits the field.
        QApplication::setActiveWindow(field->window());
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Tab);
    }
    // Types into a field of a sheet that reads its fields when confirmed.
    static void typeOnly(QLineEdit* field, const QString& text) {
        // No Tab or Return is pressed. The text stays uncommitted until the sheet's own button
        // reads it.
        QApplication::setActiveWindow(field->window());
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    // Waits for the view to print the selected invoice's fresh PDF.
    static bool waitForFreshPdf(InvoicesView* view, const std::shared_ptr<DXInvoice>& invoice) {
        // Fresh means the invoice has a PDF, that PDF is not marked old, and the view has finished
        // rendering. The wait polls for up to 90 000 ms.
        return QTest::qWaitFor(
            [&] { return invoice->pdfRepresentation() && !invoice->pdfRepresentationIsOld() && !view->isRendering(); },
            90000);
    }

    test::TempDir folder;
    std::shared_ptr<test::SharedClock> clock = std::make_shared<test::SharedClock>();
    test::ScriptedChooser chooser;
};

// The list keeps each invoice's figures until the invoice changes: an edit of one
// of its line items made anywhere (here on the record itself, as a command of the
// tool or an undo does) shows in its total at once, and so does taking it back.
TEST_F(InvoicesViewTest, AnEditOfALineItemUpdatesTheListsKeptTotal) {
    // Every change here goes through the record and the controller rather than the widgets. The
    // check is that the list's cached total still follows them.
    auto app = launched();
    clientInInvoicesView(*app);
    InvoiceViewController& invoices = app->controller().invoiceController();
    auto invoice = invoices.createNewInvoice();
    ASSERT_NE(invoice, nullptr);
    auto row = invoices.createNewInvoiceLineItem();
    ASSERT_NE(row, nullptr);
    row->setCostType(1);
    row->setFixedCost(*Decimal::parse("100"));
    app->endEvent();
    InvoicesView* view = app->window().invoicesView();
    // Reads the Total column's display text from the list model for the first row.
    auto total = [&] { return view->model()->index(0, InvoiceTableModel::Total).data().toString().toStdString(); };
    // Cuts the record's total text at its first '.', or keeps all of it when there is none. The
    // list's German text uses a comma, so only the whole part can be compared.
    auto wholePart = [&] {
        const std::string text = invoice->totalCost().text();
        return text.substr(0, text.find('.'));
    };
    const std::string first = total();
    EXPECT_NE(first.find(wholePart()), std::string::npos) << first;

    row->setFixedCost(*Decimal::parse("2500"));
    app->endEvent();
    const std::string edited = total();
    EXPECT_NE(edited, first);
    // German grouping puts a separator after the first of four digits, as in 2500. So the first
    // digit and the rest are searched for separately.
    EXPECT_NE(edited.find(wholePart().substr(0, 1)), std::string::npos) << edited;
    EXPECT_NE(edited.find(wholePart().substr(1)), std::string::npos) << edited << " (thousands are grouped)";

    // The undo takes back the 2500 cost change, and the list has to show the first total again.
    app->controller().undoManager().undo();
    app->endEvent();
    EXPECT_EQ(total(), first) << "the undo shows too";
}

TEST_F(InvoicesViewTest, TheBillingCycleThroughTheWidgetsAndBackByUndo) {
    auto app = launched();
    MainWindow& w = app->window();
    InvoicesView* view = w.invoicesView();
    InvoiceViewController& invoices = app->controller().invoiceController();
    // In Fatal mode the tester aborts on any inconsistent model signal for as long as it lives. It
    // watches every insertion and removal the list announces in this test.
    QAbstractItemModelTester listTester(view->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto client = clientInInvoicesView(*app);
    ASSERT_NE(client, nullptr);
    // Kept for the end, when undoing everything must give the drawn number back.
    const auto numberBefore = client->nextInvoiceNumber();

    // A new invoice opens its sheet.
    view->action("newInvoiceAction")->trigger();
    // The new invoice is the only row and the selected one. Its edit sheet opens on it.
    ASSERT_EQ(view->model()->rowCount(), 1);
    auto invoice = invoices.selectedInvoice();
    ASSERT_NE(invoice, nullptr);
    InvoiceEditSheet* sheet = view->editSheet();
    ASSERT_TRUE(sheet->isVisible());
    app->endEvent();

    // Tax in the sheet's fields, typed the German way.
    typeIntoField(sheet->findChild<QLineEdit*>("tax1Label"), "USt");
    // The rate is typed as plain "19". Its stored value is checked as a Decimal, not as text.
    typeIntoField(sheet->findChild<QLineEdit*>("tax1Rate"), "19");
    EXPECT_EQ(invoice->tax1Label(), "USt");
    EXPECT_EQ(invoice->tax1Rate(), *Decimal::parse("19"));
    app->endEvent();

    // Three rows of three cost types.
    QTableView* table = sheet->lineItemTable();
    LineItemTableModel* rows = sheet->lineItemModel();
    QAbstractItemModelTester rowTester(rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A null field is skipped. Only the columns that the chosen cost type uses get typed.
    struct Typed {
        const char* description;
        int type;  // index in the type popup
        const char* quantity;
        const char* rate;
        const char* cost;
        const char* expectedCost;
    };
    // "1:30" is 90 minutes: 1.5 × 80 = 120. 3 × 12,50 = 37.5, and 250 is a fixed cost. The rows
    // add up to 407,50.
    const Typed typed[] = {
        {"Beratung", 1, "1:30", "80,00", nullptr, "120"},
        {"Druckkosten", 2, "3", "12,50", nullptr, "37.5"},
        {"Pauschale", 0, nullptr, nullptr, "250", "250"},
    };
    std::vector<std::shared_ptr<DXInvoiceLineItem>> made;
    for (const Typed& t : typed) {
        // Clicking the button makes one new row, selects it, and opens its description cell for
        // typing.
        QTest::mouseClick(sheet->findChild<QPushButton*>("newLineItemButton"), Qt::LeftButton);
        ASSERT_EQ(invoices.selectedLineItems.size(), 1u);
        auto row = invoices.selectedLineItems.back();
        QLineEdit* description = cellEditor(table);
        ASSERT_NE(description, nullptr) << "the new row's description opens for typing";
        description->selectAll();
        QTest::keyClicks(description, t.description);
        QTest::keyClick(description, Qt::Key_Return);
        QApplication::processEvents();
        // Rows keep the order of date, then description: find the row again each time.
        auto at = [&](int column) { return rows->index(rows->rowOf(row.get()), column); };
        chooseInCell(table, at(Row::Type), t.type);
        if (t.quantity) typeIntoCell(table, at(Row::Quantity), t.quantity);
        if (t.rate) typeIntoCell(table, at(Row::Rate), t.rate);
        if (t.cost) typeIntoCell(table, at(Row::Cost), t.cost);
        EXPECT_EQ(row->lineItemDescription(), t.description);
        EXPECT_EQ(row->cost(), *Decimal::parse(t.expectedCost)) << t.description;
        made.push_back(row);
        app->endEvent();
    }
    // 1:30 is stored as 90 × 60 = 5400 seconds.
    EXPECT_EQ(made[0]->timeInSeconds(), 5400);
    EXPECT_EQ(rows->index(0, Row::Description).data().toString(), "Beratung");
    EXPECT_EQ(invoice->totalCost(), *Decimal::parse("484.93"));  // 407,50 + 19 % (77,425 rounded)
    EXPECT_TRUE(sheet->totalsLabel()->text().contains(QString::fromUtf8("484,93"))) << sheet->totalsLabel()->text().toStdString();
    EXPECT_TRUE(view->model()->index(0, InvoiceTableModel::Total).data().toString().contains("484,93"))
        << "the list's total follows the rows typed";
    // A tax with a label shows its taxable column. The second tax has no label, so its column
    // stays hidden.
    EXPECT_FALSE(table->isColumnHidden(Row::Taxable1)) << "a labelled tax shows its column";
    EXPECT_TRUE(table->isColumnHidden(Row::Taxable2));

    // The totals follow the keys before the cell is committed.
    {
        QModelIndex rate = rows->index(rows->rowOf(made[1].get()), Row::Rate);
        table->setCurrentIndex(rate);
        table->edit(rate);
        QLineEdit* editor = cellEditor(table);
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, "22,50");
        EXPECT_TRUE(sheet->totalsLabel()->text().contains(QString::fromUtf8("520,63")))
            << sheet->totalsLabel()->text().toStdString();  // (120 + 67,50 + 250) × 1,19
        EXPECT_EQ(made[1]->productCost(), *Decimal::parse("12.5")) << "nothing is stored while typing";
        // Escape drops the uncommitted 22,50, and the totals go back to the stored 484,93.
        QTest::keyClick(editor, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_TRUE(sheet->totalsLabel()->text().contains(QString::fromUtf8("484,93")));
    }
    // Text a cell refuses counts as the cell's stored value, not as the valid part typed
    // on the way ("12" of "12o" would make 483,14; one hour of "1.5" 437,33).
    {
        // "12o" holds a letter, and "1.5" uses a dot where German expects a comma. Both are
        // refused while still being typed.
        const struct {
            std::shared_ptr<DXInvoiceLineItem> row;
            int column;
            const char* text;
        } refused[] = {{made[1], Row::Rate, "12o"}, {made[0], Row::Quantity, "1.5"}};
        for (const auto& c : refused) {
            QModelIndex cell = rows->index(rows->rowOf(c.row.get()), c.column);
            table->setCurrentIndex(cell);
            table->edit(cell);
            QLineEdit* editor = cellEditor(table);
            ASSERT_NE(editor, nullptr);
            editor->selectAll();
            QTest::keyClicks(editor, c.text);
            // The cell editors are FormattedLineEdits, which is what makes this cast valid.
            EXPECT_TRUE(static_cast<FormattedLineEdit*>(editor)->isRefused()) << c.text;
            EXPECT_TRUE(sheet->totalsLabel()->text().contains(QString::fromUtf8("484,93")))
                << c.text << ": " << sheet->totalsLabel()->text().toStdString();
            QTest::keyClick(editor, Qt::Key_Escape);
            QApplication::processEvents();
        }
    }

    // Done prints the fresh PDF.
    QTest::mouseClick(sheet->findChild<QPushButton*>("doneButton"), Qt::LeftButton);
    // Clicking Done closes the sheet. The wait that follows covers printing the changed invoice's
    // PDF.
    EXPECT_FALSE(sheet->isVisible());
    app->endEvent();
    ASSERT_TRUE(waitForFreshPdf(view, invoice));
    EXPECT_EQ(view->pdfPane()->document()->status(), QPdfDocument::Status::Ready);
    EXPECT_FALSE(view->pdfPane()->isOutOfDate());

    // Publishing with Save as the follow-up: the PDF lands where the dialog says.
    const std::string saved = folder.file("Rechnung.pdf");
    chooser.fileToSave = saved;
    clock->t = clock->t.addingSeconds(86400);
    view->action("publishInvoiceAction")->trigger();
    PublishSheet* publish = view->publishSheet();
    ASSERT_TRUE(publish->isVisible());
    // The follow-up items carry the PublishFollowUp value as an int in their item data.
    publish->followUp()->setCurrentIndex(publish->followUp()->findData(int(PublishFollowUp::Save)));
    QTest::mouseClick(publish->findChild<QPushButton*>("publishButton"), Qt::LeftButton);
    EXPECT_FALSE(publish->isVisible());
    EXPECT_EQ(invoice->status(), "Published");
    EXPECT_EQ(invoice->sentDate(), clock->t);
    app->endEvent();
    ASSERT_TRUE(waitForFreshPdf(view, invoice));
    // The file may land only after the PDF is fresh, so the test waits up to 5 s more for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(saved); }, 5000));
    std::ifstream in(saved, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The saved file must hold exactly the invoice's stored PDF. Its text must show the three
    // lines, the total and the tax of 77,43.
    EXPECT_EQ(bytes, *invoice->pdfRepresentation());
    const std::string text = test::pdfText(bytes);
    for (const char* expected : {"Beratung", "Druckkosten", "Pauschale", "484,93", "77,43"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;

    // A payment of part of it.
    view->action("addPaymentAction")->trigger();
    // The sheet is filled in with the amount due. typeOnly replaces it with 400,00, which the Add
    // button reads, leaving 484,93 − 400 = 84,93 due.
    PaymentSheet* payment = view->paymentSheet();
    ASSERT_TRUE(payment->isVisible());
    EXPECT_TRUE(payment->paymentAmount()->text().contains("484,93"));
    typeOnly(payment->paymentAmount(), "400,00");
    QTest::mouseClick(payment->findChild<QPushButton*>("addPaymentButton"), Qt::LeftButton);
    EXPECT_FALSE(payment->isVisible());
    app->endEvent();
    EXPECT_EQ(invoice->totalDue(), *Decimal::parse("84.93"));
    EXPECT_TRUE(view->model()->index(0, InvoiceTableModel::AmountDue).data().toString().contains("84,93"));

    // The Balance Sheet shows the client's balance: payments minus charges.
    w.router().switchMainWindowView("Balance Sheet");
    // The sheet has two rows, and each undo below removes one: first the payment, then the
    // publishing.
    EXPECT_TRUE(w.balanceSheetView()->balanceLabel()->text().contains("84,93"))
        << w.balanceSheetView()->balanceLabel()->text().toStdString();
    EXPECT_EQ(w.balanceSheetView()->model()->rowCount(), 2);

    // Undo, step by step from the menu, and the views follow.
    QAction* undo = w.findChild<QAction*>("undoAction");
    // validateMenus updates the action's enabled state as opening the menu does. An ASSERT inside
    // the lambda returns only from the lambda.
    auto undoOnce = [&] {
        w.validateMenus();
        ASSERT_TRUE(undo->isEnabled());
        undo->trigger();
        app->endEvent();
    };
    undoOnce();  // the payment
    EXPECT_EQ(w.balanceSheetView()->model()->rowCount(), 1);
    EXPECT_TRUE(w.balanceSheetView()->balanceLabel()->text().contains("484,93"));
    EXPECT_EQ(invoice->totalDue(), *Decimal::parse("484.93"));
    {
        // The list's figures follow the payment taken back, and its overdue mark
        // the clock passing the due date with nothing else changing (never on the day
        // the invoice went out).
        auto cell = [&](int column, int role) { return view->model()->index(0, column).data(role); };
        // The model is read again after each clock change with no endEvent in between. The overdue
        // mark comes from the clock at the moment the model is read.
        EXPECT_TRUE(cell(InvoiceTableModel::AmountDue, Qt::DisplayRole).toString().contains("484,93"));
        invoice->setDueOnReceipt(false);
        // The due date is one hour after the clock. After 2 hours it has passed, but on the
        // sending day no mark shows. At sentDate plus one day and one second the mark and its
        // tooltip appear.
        invoice->setDueDate(clock->t.addingSeconds(3600));
        app->endEvent();
        EXPECT_FALSE(cell(InvoiceTableModel::Number, Qt::DecorationRole).isValid());
        clock->t = clock->t.addingSeconds(7200);
        EXPECT_FALSE(cell(InvoiceTableModel::Number, Qt::DecorationRole).isValid()) << "sent today";
        clock->t = invoice->sentDate()->addingSeconds(86400 + 1);
        EXPECT_TRUE(cell(InvoiceTableModel::Number, Qt::DecorationRole).isValid());
        EXPECT_EQ(cell(InvoiceTableModel::Number, Qt::ToolTipRole).toString(), "Overdue");
    }
    undoOnce();  // the due date set just now
    undoOnce();  // publishing
    EXPECT_EQ(invoice->status(), "Open");
    EXPECT_FALSE(invoice->sentDate());
    EXPECT_EQ(w.balanceSheetView()->model()->rowCount(), 0);
    w.router().switchMainWindowView("Invoices");
    EXPECT_EQ(view->model()->index(0, InvoiceTableModel::Status).data().toString().toStdString(), "Open");
    // The rows' cells, the rows, the tax, the invoice: every step back to nothing.
    for (int steps = 0; steps < 40 && app->controller().undoManager().canUndo(); ++steps) undoOnce();
    // Undo continues for at most 40 more steps, or until nothing is left to undo. After that the
    // list is empty, the invoice has no rows, and the drawn number is back.
    EXPECT_EQ(view->model()->rowCount(), 0);
    EXPECT_TRUE(invoice->lineItems().empty());
    EXPECT_EQ(client->nextInvoiceNumber(), numberBefore) << "the number drawn is given back";
}

TEST_F(InvoicesViewTest, ARefusedValueKeepsTheSheetOpenAndChangesNothing) {
    auto app = launched();
    InvoicesView* view = app->window().invoicesView();
    InvoiceViewController& invoices = app->controller().invoiceController();
    clientInInvoicesView(*app);
    view->action("newInvoiceAction")->trigger();
    // The sheet is made the active window so its shortcuts and focus work.
    InvoiceEditSheet* sheet = view->editSheet();
    QApplication::setActiveWindow(sheet);
    QTest::mouseClick(sheet->findChild<QPushButton*>("newLineItemButton"), Qt::LeftButton);
    ASSERT_EQ(invoices.selectedLineItems.size(), 1u);
    auto row = invoices.selectedLineItems.back();
    QTableView* table = sheet->lineItemTable();
    // A new row opens its description editor. Escape closes it, so each case starts with no editor
    // open.
    if (QLineEdit* open = cellEditor(table)) QTest::keyClick(open, Qt::Key_Escape);
    app->endEvent();

    // Each text goes into a column its cost type uses: Cost under type 0, Quantity and Rate under
    // type 1, as in the billing test. The date column is tried under type 0.
    struct Case {
        int type;
        int column;
        const char* text;
    };
    // None of these texts parses as a number or a date, so every one of them must be refused.
    for (const Case& c : {Case{0, Row::Cost, "zwoelf"}, Case{1, Row::Quantity, "anderthalb"}, Case{1, Row::Rate, "12x"},
                          Case{0, Row::Date, "gestern?"}}) {
        chooseInCell(table, sheet->lineItemModel()->index(0, Row::Type), c.type);
        app->endEvent();
        const Decimal costBefore = row->cost();
        const auto dateBefore = row->datePerformed();
        QModelIndex cell = sheet->lineItemModel()->index(0, c.column);
        typeIntoCell(table, cell, QString::fromUtf8(c.text));
        QLineEdit* editor = cellEditor(table);
        ASSERT_NE(editor, nullptr) << c.text << ": the refused text stays in its cell";
        EXPECT_TRUE(static_cast<FormattedLineEdit*>(editor)->isRefused());
        // Clicking another cell, or a field of the sheet, leaves the refused text where it is.
        const int elsewhere = c.column == Row::Quantity ? Row::Rate : Row::Quantity;
        // The click lands on a different cell in the same row: Rate when the refused cell is
        // Quantity, Quantity otherwise.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(sheet->lineItemModel()->index(0, elsewhere)).center());
        QApplication::processEvents();
        EXPECT_EQ(cellEditor(table), editor) << c.text;
        EXPECT_EQ(editor->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(table->currentIndex(), cell) << c.text;
        // Trying to move the focus to a sheet field leaves it in the refused editor.
        sheet->findChild<QLineEdit*>("tax1Label")->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(cellEditor(table), editor) << c.text;
        EXPECT_TRUE(editor->hasFocus()) << c.text;
        // Done is refused while a cell holds refused text. The sheet and the controller's edit
        // state stay open, and the cost and date are unchanged.
        QTest::mouseClick(sheet->findChild<QPushButton*>("doneButton"), Qt::LeftButton);
        EXPECT_TRUE(sheet->isVisible()) << c.text;
        EXPECT_TRUE(invoices.editSheetIsOpen());
        EXPECT_EQ(row->cost(), costBefore) << c.text;
        EXPECT_EQ(row->datePerformed(), dateBefore) << c.text;
        // Escape drops the refused text before the next case picks its cost type.
        QTest::keyClick(editor, Qt::Key_Escape);
        QApplication::processEvents();
    }
    // With no refused text left, Done closes the sheet.
    QTest::mouseClick(sheet->findChild<QPushButton*>("doneButton"), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
}

// A new invoice made through the view, its sheet closed and its PDF printed.
std::shared_ptr<DXInvoice> newInvoiceWithPdf(DesktopApp& app, InvoicesView* view) {
    // EXPECT rather than ASSERT, because gtest's ASSERT needs a function returning void. The
    // invoice is the one the action selects, and Done on its empty sheet starts printing.
    view->action("newInvoiceAction")->trigger();
    auto invoice = app.controller().invoiceController().selectedInvoice();
    EXPECT_NE(invoice, nullptr);
    QTest::mouseClick(view->editSheet()->findChild<QPushButton*>("doneButton"), Qt::LeftButton);
    app.endEvent();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return invoice->pdfRepresentation() && !invoice->pdfRepresentationIsOld() && !view->isRendering(); },
        90000));
    return invoice;
}

void clickRow(QTableView* table, int row) {
    // Presses the centre of the row's first cell, as a person selecting the row would.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(row, 0)).center());
}

TEST_F(InvoicesViewTest, AFollowUpOfPublishingActsOnlyOnThePublishedInvoice) {
    auto app = launched();
    InvoicesView* view = app->window().invoicesView();
    InvoiceViewController& invoices = app->controller().invoiceController();
    clientInInvoicesView(*app);
    auto first = newInvoiceWithPdf(*app, view);
    auto published = newInvoiceWithPdf(*app, view);
    const std::string saved = folder.file("saved.pdf");
    chooser.fileToSave = saved;

    // Publish with Save, then pick the other invoice before the PDF is made.
    view->action("publishInvoiceAction")->trigger();
    // Save is the follow-up, and the other invoice is picked right after Publish, while the
    // published one's PDF is still being printed.
    PublishSheet* publish = view->publishSheet();
    publish->followUp()->setCurrentIndex(publish->followUp()->findData(int(PublishFollowUp::Save)));
    QTest::mouseClick(publish->findChild<QPushButton*>("publishButton"), Qt::LeftButton);
    clickRow(view->table(), view->model()->rowOf(first.get()));
    ASSERT_EQ(invoices.selectedInvoice(), first);
    // 400 ms give a late save time to happen before the check that no file exists.
    QTest::qWait(400);
    ASSERT_TRUE(waitForFreshPdf(view, first));
    EXPECT_FALSE(fs::exists(saved)) << "the other invoice's PDF is not saved";

    // Back on the published one, its fresh PDF does not save itself any more.
    clickRow(view->table(), view->model()->rowOf(published.get()));
    // Reselecting the published invoice prints its PDF again. The extra 200 ms let a late save
    // show, but none may occur.
    ASSERT_TRUE(waitForFreshPdf(view, published));
    QTest::qWait(200);
    EXPECT_FALSE(fs::exists(saved));
}

TEST_F(InvoicesViewTest, APdfThatCannotBeSavedOrPrintedSaysSoAndAPrintedPageShowsTheInvoice) {
    auto app = launched();
    InvoicesView* view = app->window().invoicesView();
    clientInInvoicesView(*app);
    auto invoice = newInvoiceWithPdf(*app, view);

    chooser.fileToSave = folder.file("no such folder/invoice.pdf");
    {
        // The answerer polls every 5 ms while the alert's modal loop runs inside trigger(), so the
        // message is already recorded when trigger() returns. Leaving the block ends the polling.
        AlertAnswerer answers({{"OK"}});
        view->action("saveInvoiceAction")->trigger();
        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_EQ(answers.messages[0].toStdString(), "The invoice could not be saved as PDF.");
    }

    // Printed to a PDF file at the printer's full resolution: every page drawn whole,
    // at print quality rather than as one giant bitmap.
    const std::string printed = folder.file("printed.pdf");
    // Replacing the dialog prints straight to a PDF file. Returning true lets the print go ahead.
    view->askForPrinter = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(printed));
        return true;
    };
    view->print();
    ASSERT_TRUE(fs::exists(printed));
    std::ifstream in(printed, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The page count must match the invoice's own PDF. The 40 MiB cap separates print-quality
    // pages from one huge bitmap.
    EXPECT_EQ(test::pdfPageCount(bytes), test::pdfPageCount(*invoice->pdfRepresentation()));
    EXPECT_LT(bytes.size(), 40u * 1024 * 1024);
    // Renders the first page of a PDF at the same 300 × 424 size for both files, so pixel rows
    // line up. A row counts as dark if any pixel in it has a gray value below 128.
    auto darkRows = [](const Bytes& pdf) {
        QPdfDocument document;
        QBuffer buffer;
        buffer.setData(QByteArray(reinterpret_cast<const char*>(pdf.data()), qsizetype(pdf.size())));
        buffer.open(QIODevice::ReadOnly);
        document.load(&buffer);
        const QImage page = document.render(0, QSize(300, 424)).convertToFormat(QImage::Format_Grayscale8);
        std::vector<bool> rows;
        for (int y = 0; y < page.height(); ++y) {
            bool dark = false;
            for (int x = 0; x < page.width() && !dark; ++x) dark = qGray(page.pixel(x, y)) < 128;
            rows.push_back(dark);
        }
        return rows;
    };
    const auto original = darkRows(*invoice->pdfRepresentation());
    const auto paper = darkRows(bytes);
    // More than 10 dark rows are required, so a blank page cannot pass the comparison.
    ASSERT_GT(std::count(original.begin(), original.end(), true), 10);
    size_t differing = 0;
    for (size_t y = 0; y < original.size() && y < paper.size(); ++y) differing += original[y] != paper[y];
    // Fewer than one row in 20 may differ. With 424 rows that is at most 21.
    EXPECT_LT(differing, original.size() / 20) << "the printed page looks like the invoice";

    // The list by keys: Return opens the invoice, Ctrl+D duplicates it.
    QApplication::setActiveWindow(&app->window());
    // Return and Ctrl+D are sent to the focused table in the active main window.
    view->table()->setFocus();
    QTest::keyClick(view->table(), Qt::Key_Return);
    ASSERT_TRUE(view->editSheet()->isVisible());
    QTest::mouseClick(view->editSheet()->findChild<QPushButton*>("doneButton"), Qt::LeftButton);
    app->endEvent();
    QApplication::setActiveWindow(&app->window());
    view->table()->setFocus();
    QTest::keyClick(view->table(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(view->model()->rowCount(), 2);
}

// The records the invoice list highlights, top to bottom.
std::vector<std::shared_ptr<DXInvoice>> highlighted(InvoicesView* view) {
    // selectedRows does not promise top-to-bottom order, so the rows are sorted by row number
    // first.
    std::vector<std::shared_ptr<DXInvoice>> shown;
    QModelIndexList rows = view->table()->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& i : rows) shown.push_back(view->model()->invoiceAt(i.row()));
    return shown;
}

// The menu's keys act on the selected invoice wherever the focus is in the window
// (the source list, after a view switch, after the sheet closed), the copy a
// duplicate makes is the one highlighted, and with another view in front the keys
// do nothing to invoices the person cannot see.
TEST_F(InvoicesViewTest, MenuKeysActOnTheSelectionWhereverTheFocusIsAndTheDuplicateIsHighlighted) {
    auto app = launched();
    MainWindow& w = app->window();
    InvoicesView* view = w.invoicesView();
    InvoiceViewController& invoices = app->controller().invoiceController();
    clientInInvoicesView(*app);
    auto original = newInvoiceWithPdf(*app, view);
    QTreeView* clients = w.sourceList()->clientTree();
    // The focus sits in the client tree, outside the invoice list. Invoice keys must still act as
    // window shortcuts. endEvent follows each press.
    auto pressInSourceList = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QApplication::setActiveWindow(&w);
        clients->setFocus();
        QTest::keyClick(clients, key, modifiers);
        app->endEvent();
    };

    // Ctrl+D duplicates the selected invoice and selects the copy.
    pressInSourceList(Qt::Key_D, Qt::ControlModifier);
    ASSERT_EQ(view->model()->rowCount(), 2) << "Ctrl+D with the focus in the source list";
    auto copy = invoices.selectedInvoice();
    ASSERT_NE(copy, original);
    EXPECT_EQ(highlighted(view), std::vector{copy}) << "the copy is highlighted, not the original";

    // Ctrl+E opens the copy; Ctrl+N in its sheet adds a line to it.
    pressInSourceList(Qt::Key_E, Qt::ControlModifier);
    InvoiceEditSheet* sheet = view->editSheet();
    ASSERT_TRUE(sheet->isVisible());
    QApplication::setActiveWindow(sheet);
    // Ctrl+N in the copy's sheet adds a row to the copy alone.
    QTest::keyClick(sheet, Qt::Key_N, Qt::ControlModifier);
    app->endEvent();
    EXPECT_EQ(copy->lineItems().size(), 1u);
    EXPECT_TRUE(original->lineItems().empty());
    // The new row's open description editor is closed first, so Done is not held up by an editor.
    if (QLineEdit* open = cellEditor(sheet->lineItemTable())) QTest::keyClick(open, Qt::Key_Escape);
    QTest::mouseClick(sheet->findChild<QPushButton*>("doneButton"), Qt::LeftButton);
    ASSERT_FALSE(sheet->isVisible());
    app->endEvent();

    // After the sheet closed, wherever the focus went: Ctrl+Shift+P publishes the copy.
    QApplication::setActiveWindow(&w);
    // No widget may have the focus after the sheet closed, so the press goes to the window itself
    // in that case.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_P,
                    Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(view->publishSheet()->isVisible());
    // The publish sheet's controller state names the copy. reject() closes the sheet without
    // publishing.
    EXPECT_EQ(invoices.publishSheet.invoice, copy);
    view->publishSheet()->reject();
    app->endEvent();

    // Another view in front: the invoice keys and menu items are disabled.
    pressInSourceList(Qt::Key_1, Qt::ControlModifier);
    // Ctrl+1 brings To Dos to the front.
    ASSERT_EQ(w.router().currentlySelectedToolbarItemIdentifier(), "To Dos");
    // With invoices out of sight, Ctrl+D makes nothing: the two invoices stay two.
    pressInSourceList(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(invoices.shownInvoices().size(), 2u);
    EXPECT_FALSE(view->action("duplicateInvoiceAction")->isEnabled());
    // After Ctrl+2 the duplicate action is enabled again.
    pressInSourceList(Qt::Key_2, Qt::ControlModifier);
    EXPECT_TRUE(view->action("duplicateInvoiceAction")->isEnabled());
}

// "All Invoices" and its status entries in the source list show every client's
// invoices; the search narrows them by number, client, line description or amount;
// a header click sorts by the figures themselves and the order is kept for the next
// launch; the Balance Sheet opens with what is owed, overdue and paid this month.
TEST_F(InvoicesViewTest, AllInvoicesAreListedSearchedAndSortedAndTheBalanceSheetSumsThemUp) {
    // The Total column is used in both launches: sorted in the first, checked after the relaunch.
    const auto totalColumn = InvoiceTableModel::Total;
    {
        auto app = launched();
        MainWindow& w = app->window();
        InvoicesView* view = w.invoicesView();
        InvoiceViewController& invoices = app->controller().invoiceController();
        CompanyController& companies = app->controller().companyController();
        // Builds an invoice with one fixed-cost row through the controller, with no widgets
        // involved. The row is dated at the clock's time.
        auto makeInvoice = [&](const std::shared_ptr<DXCompany>& client, const char* description, const char* amount) {
            auto invoice = invoices.createNewInvoiceInstanceForClient(*client);
            auto row = std::make_shared<DXInvoiceLineItem>(freshUUID(), clock->t);
            row->setLineItemOfInvoiceUUID(invoice->uuid());
            row->setLineItemDescription(std::string(description));
            row->setFixedCost(*Decimal::parse(amount));
            invoice->addLineItem(row);
            invoices.addInvoice(invoice);
            return invoice;
        };
        auto acme = companies.createNewClient();
        acme->setCompanyName(std::string("Acme"));
        auto zenith = companies.createNewClient();
        zenith->setCompanyName(std::string("Zenith"));
        auto small = makeInvoice(acme, "Hosting", "100");
        auto large = makeInvoice(acme, "Shop", "2000");
        auto logo = makeInvoice(zenith, "Logo design", "30");
        // Sent 30 days ago and due 16 days ago, so this invoice is published and overdue.
        logo->setStatus("Published");
        logo->setSentDate(clock->t.addingSeconds(-30 * 86400.0));
        logo->setDueOnReceipt(false);
        logo->setDueDate(clock->t.addingSeconds(-16 * 86400.0));
        app->endEvent();
        w.router().switchMainWindowView("Invoices");
        QListWidget* scopes = w.sourceList()->invoiceScopeList();
        ASSERT_TRUE(scopes->isVisible());

        // Lists the rows' invoices top to bottom as the model orders them, after any search and
        // sort.
        auto listed = [&] {
            std::vector<std::shared_ptr<DXInvoice>> rows;
            for (int r = 0; r < view->model()->rowCount(); ++r) rows.push_back(view->model()->invoiceAt(r));
            return rows;
        };
        // Clicks the centre of the scope list's given item, then ends the event.
        auto chooseScope = [&](int row) {
            QTest::mouseClick(scopes->viewport(), Qt::LeftButton, {}, scopes->visualItemRect(scopes->item(row)).center());
            app->endEvent();
        };
        // The first scope lists every client's invoices with no client selected. It shows the
        // client column and disables New Invoice.
        chooseScope(0);
        EXPECT_EQ(companies.selectedClient(), nullptr) << "a scope stands in place of a client";
        EXPECT_EQ(listed().size(), 3u);
        EXPECT_FALSE(view->table()->isColumnHidden(InvoiceTableModel::Client));
        EXPECT_FALSE(view->action("newInvoiceAction")->isEnabled());

        // The search matches numbers, client names, line descriptions and amounts. Several words
        // narrow together: "acme host" keeps only Acme's hosting invoice of its two.
        const struct {
            const char* search;
            std::vector<std::shared_ptr<DXInvoice>> found;
        } searches[] = {
            {"logo", {logo}}, {"2000", {large}}, {"zen", {logo}}, {"acme host", {small}}, {"nothing", {}},
        };
        for (const auto& c : searches) {
            view->searchField()->setText(QString::fromUtf8(c.search));
            EXPECT_EQ(listed(), c.found) << c.search;
        }
        // The search is cleared so the scope counts below see every invoice.
        view->searchField()->clear();
        chooseScope(2);  // Overdue
        EXPECT_EQ(listed(), std::vector{logo});
        // All three invoices are unpaid, so Open lists all of them and Paid lists none.
        chooseScope(1);  // Open: not paid, estimates aside
        EXPECT_EQ(listed().size(), 3u);
        chooseScope(3);  // Paid
        EXPECT_TRUE(listed().empty());
        chooseScope(0);

        // Sorted by the total's figure, not its text: 30 < 100 < 2000.
        QHeaderView* header = view->table()->horizontalHeader();
        // Clicks 4 px into the column's header section, at half the header's height.
        auto clickHeader = [&](int column) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + 4, header->height() / 2));
        };
        // The first click sorts ascending by the figure, the second descending.
        clickHeader(totalColumn);
        EXPECT_EQ(listed(), (std::vector{logo, small, large}));
        clickHeader(totalColumn);
        EXPECT_EQ(listed(), (std::vector{large, small, logo}));
        // A new invoice takes its place in the order chosen.
        auto middle = makeInvoice(zenith, "Review", "500");
        // The new 500 takes its place between 2000 and 100 in the kept descending order, with no
        // further click.
        app->endEvent();
        EXPECT_EQ(listed(), (std::vector{large, middle, small, logo}));

        // A client chosen puts its own invoices back.
        const QModelIndex acmeRow = w.sourceList()->clientModel()->indexOf(acme.get());
        // Choosing a client clears the scope to -1, lists only that client's invoices, and hides
        // the client column again.
        QTest::mouseClick(w.sourceList()->clientTree()->viewport(), Qt::LeftButton, {},
                          w.sourceList()->clientTree()->visualRect(acmeRow).center());
        app->endEvent();
        EXPECT_EQ(w.sourceList()->invoiceScope(), -1);
        EXPECT_EQ(listed(), (std::vector{large, small}));
        EXPECT_TRUE(view->table()->isColumnHidden(InvoiceTableModel::Client));

        // The Balance Sheet starts with the business's figures.
        invoices.setSelectedInvoices({logo});
        // The payment goes through the controller's sheet state: its amount is set, then its OK is
        // called.
        ASSERT_TRUE(invoices.addPayment());
        invoices.paymentSheet.paymentAmount = *Decimal::parse("10");
        ASSERT_TRUE(invoices.addPaymentOKButtonClicked());
        app->endEvent();
        w.router().switchMainWindowView("Balance Sheet");
        const QString summary = w.balanceSheetView()->summaryLabel()->text();
        // Of the 30 on the overdue invoice, 10 is paid, leaving 20 owed and overdue. The expected
        // 20 shows that the unpublished invoices add nothing to either figure. The label text
        // holds bold markup and a no-break space before the euro sign.
        EXPECT_TRUE(summary.contains(QString::fromUtf8("Owed to you: <b>20,00\u00a0€</b>"))) << summary.toStdString();
        EXPECT_TRUE(summary.contains(QString::fromUtf8("Overdue: <b>20,00\u00a0€</b>"))) << summary.toStdString();
        EXPECT_TRUE(summary.contains(QString::fromUtf8("Paid this month: <b>10,00\u00a0€</b>"))) << summary.toStdString();
        // Saving and closing lets the next launch on the same settings file read the sort order
        // back.
        w.findChild<QAction*>("saveAction")->trigger();
        w.close();
    }
    // The order chosen is the next launch's.
    auto again = launched();
    // The relaunch restores the Total column, sorted descending, with the header's indicator on
    // that column.
    InvoicesView* view = again->window().invoicesView();
    EXPECT_EQ(view->model()->sortColumn(), totalColumn);
    EXPECT_EQ(view->model()->sortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(view->table()->horizontalHeader()->sortIndicatorSection(), totalColumn);
}

// "New Invoice from To Dos" selects the invoice it made, highlighted in the list and
// open in its sheet, not the invoice that was selected before.
TEST_F(InvoicesViewTest, TheInvoiceMadeFromToDosIsTheOneSelectedAndOpen) {
    auto app = launched();
    MainWindow& w = app->window();
    InvoicesView* view = w.invoicesView();
    InvoiceViewController& invoices = app->controller().invoiceController();
    clientInInvoicesView(*app);
    auto before = newInvoiceWithPdf(*app, view);
    // A to do is made and selected in the To Dos view, through its controller.
    w.router().switchMainWindowView("To Dos");
    ToDoViewController& toDos = app->controller().toDoViewController();
    auto work = toDos.createNewToDo();
    work->setName(std::string("Workshop"));
    toDos.setSelectedToDos({work});
    app->endEvent();
    // The button switches to Invoices and makes an invoice with one row named after the to do.
    QTest::mouseClick(w.toDosView()->findChild<QPushButton*>("invoiceToDosButton"), Qt::LeftButton);
    app->endEvent();
    EXPECT_EQ(w.router().currentlySelectedToolbarItemIdentifier(), "Invoices");
    // The new invoice, not the earlier one, must be selected, highlighted alone, and open in the
    // edit sheet.
    auto made = invoices.selectedInvoice();
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made, before);
    ASSERT_EQ(made->lineItems().size(), 1u);
    EXPECT_EQ(made->lineItems()[0]->lineItemDescription(), "Workshop");
    EXPECT_EQ(highlighted(view), std::vector{made});
    EXPECT_TRUE(view->editSheet()->isVisible());
    EXPECT_EQ(invoices.invoiceBeingEdited(), made);
}

}  // namespace
}  // namespace vantalo

namespace vantalo {
namespace {

// A client that takes XRechnung: the view and the publish sheet say what the
// invoice still lacks, and once it is complete the e-mail carries the XML beside
// the PDF and the Send menu saves it.
TEST_F(InvoicesViewTest, AClientsEInvoiceIsCheckedBeforePublishingThenMailedAndSaved) {
    auto app = launched();
    InvoicesView* view = app->window().invoicesView();
    auto client = clientInInvoicesView(*app);
    auto business = app->controller().companyController().activeBusiness();
    // Sets each field through the generic key-value setter, asserting that it returns Ok. An
    // ASSERT here returns only from the lambda.
    auto set = [](KeyValueObject& record, std::initializer_list<std::pair<const char*, const char*>> fields) {
        for (const auto& [key, value] : fields)
            ASSERT_EQ(record.setValueForKey(key, Value(std::string(value))), SetValueResult::Ok) << key;
    };
    set(*business, {{"companyName", "Muster Design"}, {"addressCity", "Berlin"}, {"addressZipcode", "10115"},
                    {"addressCountryCode", "DE"}, {"vatID", "DE123456789"}, {"iban", "DE02120300000000202051"},
                    {"contactName", "Erika Muster"}, {"contactPhone", "+49 30 123456"},
                    {"contactEmail", "erika@muster.example"}, {"emailAddress", "erika@muster.example"}});
    set(*client, {{"companyName", "Stadt"}, {"addressCity", "Musterhausen"}, {"addressZipcode", "12345"},
                  {"addressCountryCode", "DE"}, {"emailAddress", "rechnung@stadt.example"},
                  {"einvoiceFormat", "xrechnung"}});
    // The row, the tax and the service date are added to the record after its PDF was printed.
    // refresh() then lets the view check the e-invoice again.
    auto invoice = newInvoiceWithPdf(*app, view);
    auto row = std::make_shared<DXInvoiceLineItem>(freshUUID(), clock->t);
    row->setLineItemOfInvoiceUUID(invoice->uuid());
    row->setLineItemDescription(std::string("Design"));
    row->setFixedCost(*Decimal::parse("120"));
    invoice->addLineItem(row);
    set(*invoice, {{"tax1Label", "USt."}, {"serviceDate", "2026-01-31"}});
    invoice->setTax1Rate(*Decimal::parse("19"));
    view->refresh();

    // The label names the buyer reference, which the client still lacks.
    QLabel* problems = view->findChild<QLabel*>("einvoiceProblems");
    ASSERT_NE(problems, nullptr);
    EXPECT_TRUE(problems->isVisible());
    EXPECT_TRUE(problems->text().contains("buyer reference")) << problems->text().toStdString();

    view->action("publishInvoiceAction")->trigger();
    PublishSheet* publish = view->publishSheet();
    EXPECT_TRUE(publish->einvoiceProblems()->isVisible());
    EXPECT_TRUE(publish->einvoiceProblems()->text().contains("buyer reference"));
    // Cancel closes the publish sheet without publishing.
    QTest::mouseClick(publish->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);

    // A mail with the e-invoice still incomplete is the person's call.
    const std::string support = app->controller().services().paths.applicationSupportFolder();
    // The script placed in the application support folder writes each argument it gets on its own
    // line into this file. So the file exists only if the mail program was called.
    const std::string argumentsFile = folder.file("mail arguments");
    {
        std::ofstream script(support + "/email_invoice_using_user_script");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << argumentsFile << "'\n";
    }
    // owner_all makes the script executable.
    fs::permissions(support + "/email_invoice_using_user_script", fs::perms::owner_all);
    {
        AlertAnswerer answers({{"Cancel"}});
        // updateActions refreshes the action's enabled state before it is checked.
        view->updateActions();
        ASSERT_TRUE(view->action("emailInvoiceAction")->isEnabled());
        view->action("emailInvoiceAction")->trigger();
        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_TRUE(answers.messages[0].contains("XRechnung")) << answers.messages[0].toStdString();
        // Cancel on the alert naming XRechnung stops the mail before the script runs.
        EXPECT_FALSE(fs::exists(argumentsFile)) << "called off: nothing handed to the mail program";
    }

    set(*client, {{"buyerReference", "04011000-12345-34"}});
    // With the buyer reference set, the problems label hides and the mail goes out without an
    // alert.
    view->refresh();
    EXPECT_FALSE(problems->isVisible());
    view->action("emailInvoiceAction")->trigger();
    // The script may run after trigger() returns, so the test waits up to 10 s for it to write
    // something.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(argumentsFile) && fs::file_size(argumentsFile) > 0; }, 10000));
    std::vector<std::string> arguments;
    {
        std::ifstream in(argumentsFile);
        for (std::string line; std::getline(in, line);) arguments.push_back(line);
    }
    // Five arguments: the third is the recipient, the fourth the PDF path, the fifth the XML path.
    // The XML must carry the buyer reference.
    ASSERT_EQ(arguments.size(), 5u);
    EXPECT_EQ(arguments[2], "rechnung@stadt.example");
    EXPECT_TRUE(arguments[3].ends_with(".pdf"));
    EXPECT_TRUE(arguments[4].ends_with("-xrechnung.xml"));
    std::ifstream xml(arguments[4]);
    const std::string text((std::istreambuf_iterator<char>(xml)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("04011000-12345-34"), std::string::npos);

    QAction* save = view->action("saveEInvoiceAction");
    ASSERT_NE(save, nullptr);
    view->updateActions();
    // The action's text names the client's format, here XRechnung.
    EXPECT_EQ(save->text().toStdString(), "Save as XRechnung\u2026");
    chooser.fileToSave = folder.file("einvoice.xml");
    save->trigger();
    // The saved file must match the XML handed to the mail program byte for byte.
    std::ifstream saved(*chooser.fileToSave);
    const std::string savedText((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_EQ(savedText, text);
}

}  // namespace
}  // namespace vantalo
