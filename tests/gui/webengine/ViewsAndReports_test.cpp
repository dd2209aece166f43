// The Expenses and Reports views, the data commands of the File menu and the
// installing of bundles, driven through the real widgets and the real browser
// engine, on real SQLite files.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWebEngineView>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gui/GuiTest.h"
#include "WebEngineHtmlPrinter.h"
#include "app/AppController.h"
#include "app/DesktopApp.h"
#include "controllers/CompanyController.h"
#include "controllers/ExpenseViewController.h"
#include "controllers/InvoiceViewController.h"
#include "controllers/ReportViewController.h"
#include "controllers/TransactionViewController.h"
#include "model/DXCompany.h"
#include "model/DXExpenseCategory.h"
#include "model/DXReport.h"
#include "model/DXTransaction.h"
#include "models/ExpenseTableModel.h"
#include "models/ReportListModel.h"
#include "sheets/ReportEditSheet.h"
#include "fakes/FreshUUID.h"
#include "support/TempDir.h"
#include "views/ExpensesView.h"
#include "views/ReportsView.h"
#include "widgets/LockedDownWebView.h"
#include "window/MainWindow.h"
#include "window/SourceList.h"

namespace vantalo {
namespace {

namespace fs = std::filesystem;
using test::AlertAnswerer;

// Reads a whole file as bytes; a missing file yields an empty string, so the PDF check compares
// against "" instead of throwing.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Parent folders are created first so bundle files can be written into nested folders that do not
// exist yet.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A bundle folder: its Info.plist and template.html.
void writeBundle(const fs::path& folder, const std::string& dataSet, const std::string& html) {
    // RequiredDataSet names the data the template uses; the invoice theme test passes an empty
    // one.
    writeFile(folder / "Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>ShortDescription</key><string>A test bundle.</string>"
              "<key>RequiredDataSet</key><string>" +
                  dataSet + "</string></dict></plist>\n");
    writeFile(folder / "template.html", html);
}

class ViewsTest : public ::testing::Test {
protected:
    // The static initialiser runs prepareProcess once per test process, before the first test
    // creates the GUI application, however many tests this fixture runs.
    ViewsTest() {
        // The browser engine is set up before the application object, as the program does.
        static bool prepared = [] {
            WebEngineHtmlPrinter::prepareProcess();
            return true;
        }();
        (void)prepared;
        test::guiApplication();
    }

    // Failures here are reported with EXPECT because ASSERT cannot be used in a function that
    // returns a value; the wait for an active window lets the mouse clicks and inline editors
    // below reach their widgets.
    std::unique_ptr<DesktopApp> launched() {
        DesktopOptions options = test::desktopOptions(folder, clock, chooser);
        auto app = std::make_unique<DesktopApp>(options);
        EXPECT_TRUE(app->launch());
        QApplication::setActiveWindow(&app->window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(&app->window()));
        return app;
    }

    // Processing events after the click lets the slots it starts, such as opening an inline editor
    // or an alert, finish before the next step looks for their results.
    static void click(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    // Clicking the toolbar button that belongs to the view action exercises the real widget rather
    // than triggering the action directly.
    static void clickToolbar(MainWindow& w, const char* view) {
        auto* bar = w.findChild<QToolBar*>("mainToolbar");
        QTest::mouseClick(bar->widgetForAction(w.viewAction(view)), Qt::LeftButton);
    }
    // Returns the first visible line editor inside the view's viewport, or nullptr when none is
    // open, which typeInto then reports as a failure.
    static QLineEdit* openEditor(QAbstractItemView* view) {
        for (QLineEdit* e : view->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) return e;
        return nullptr;
    }
    // Selecting all first makes the typed text replace any existing value; Return commits the edit
    // to the model.
    static void typeInto(QLineEdit* editor, const QString& text) {
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    }
    // Making the cell current and calling edit opens its delegate, which openEditor then finds in
    // the viewport.
    static void typeIntoCell(QTableView* table, int row, int column, const QString& text) {
        QModelIndex index = table->model()->index(row, column);
        table->setCurrentIndex(index);
        table->edit(index);
        typeInto(openEditor(table), text);
    }
    // Selects the report of that name in the source list.
    static std::shared_ptr<DXReport> selectReport(MainWindow& w, const std::string& name) {
        ReportListModel* model = w.sourceList()->reportModel();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->reportAt(row)->reportName() == name) {
                w.sourceList()->reportList()->selectionModel()->select(model->index(row, 0),
                                                                      QItemSelectionModel::ClearAndSelect);
                return model->reportAt(row);
            }
        ADD_FAILURE() << "no report " << name;
        return nullptr;
    }
    // Runs the selected report with the Run button and waits until the page is shown.
    static bool runAndWait(ReportsView* view, QPushButton* run) {
        bool shown = false, ok = false;
        // The comma operator records both that the page was shown and whether it loaded.
        view->reportShown = [&](bool loaded) { shown = true, ok = loaded; };
        QTest::mouseClick(run, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown; }, 60000));
        view->reportShown = nullptr;
        return ok;
    }

    // Each test gets its own temporary folder, a clock it can move forward, and a chooser whose
    // scripted file and folder answers the tests set.
    test::TempDir folder;
    std::shared_ptr<test::SharedClock> clock = std::make_shared<test::SharedClock>();
    test::ScriptedChooser chooser;
};

TEST_F(ViewsTest, ACategoryAndTwoExpensesMadeThroughTheWidgetsShowInTheExpensesPerCategoryReport) {
    auto app = launched();
    MainWindow& w = app->window();
    // The Expenses view opens on the Categories tab of the source list, which the add button below
    // relies on.
    clickToolbar(w, "Expenses");
    ASSERT_EQ(w.sourceList()->currentTab(), SourceList::Categories);

    // The source list's add button makes a category and opens its name for typing.
    click(w.sourceList()->addButton());
    typeInto(openEditor(w.sourceList()->categoryList()), "Software");
    // The category just named becomes the selected one, so new expenses are filed under it.
    auto category = app->controller().expenseController().selectedExpenseCategory();
    ASSERT_TRUE(category);
    EXPECT_EQ(category->name(), "Software");

    ExpensesView* view = w.expensesView();
    auto* newExpense = view->findChild<QPushButton*>("newExpenseButton");
    // A fixed amount: the new expense opens its note for typing.
    click(newExpense);
    typeInto(openEditor(view->table()), "Editor licence");
    // The new expense is at row 0, and its Rate cell takes the fixed amount of 120.
    typeIntoCell(view->table(), 0, ExpenseTableModel::Rate, "120");
    // A product: three seats at 15, chosen with the cost-type popup.
    clock->t = clock->t.addingSeconds(60);
    click(newExpense);
    typeInto(openEditor(view->table()), "Backup seats");
    QModelIndex type = view->model()->index(0, ExpenseTableModel::Type);
    view->table()->setCurrentIndex(type);
    view->table()->edit(type);
    auto* popup = view->table()->viewport()->findChild<QComboBox*>();
    ASSERT_NE(popup, nullptr);
    // Index 2 of the popup is the product cost type, as the costType check confirms; activated is
    // emitted explicitly because setCurrentIndex alone does not emit it.
    popup->setCurrentIndex(2);
    emit popup->activated(2);
    QApplication::processEvents();
    typeIntoCell(view->table(), 0, ExpenseTableModel::Rate, "15");
    typeIntoCell(view->table(), 0, ExpenseTableModel::Quantity, "3");

    ASSERT_EQ(view->model()->rowCount(), 2);
    EXPECT_EQ(view->model()->expenseAt(0)->costType(), costtype::product);
    // Three seats at 15 make 45, and with the licence's 120 the total label shows 165.
    EXPECT_EQ(view->model()->expenseAt(0)->cost().text(), "45");
    EXPECT_EQ(view->model()->expenseAt(1)->cost().text(), "120");
    // The expected total goes through the window's own formatters, so the check does not depend on
    // the currency format of the machine's locale.
    const QString total = w.formatters().display(FieldKind::Currency, Value(Decimal(165)));
    EXPECT_EQ(view->totalLabel()->text(), QString("Total: %1").arg(total));

    // The other categories' expenses join when all are shown.
    view->setShowsAllCategories(true);
    EXPECT_EQ(view->model()->rowCount(), 2);
    EXPECT_FALSE(view->table()->isColumnHidden(ExpenseTableModel::Category));
    view->setShowsAllCategories(false);

    clickToolbar(w, "Reports");
    selectReport(w, "Expenses Per Category");
    ReportsView* reports = w.reportsView();
    // After the run, the Rendered tab is current and the progress sheet has closed, and the page
    // source names the category and the same formatted total.
    ASSERT_TRUE(runAndWait(reports, reports->findChild<QPushButton*>("runReportButton")));
    const QString html = reports->sourceView()->toPlainText();
    EXPECT_TRUE(html.contains("Software")) << html.toStdString();
    EXPECT_TRUE(html.contains(total)) << html.toStdString();
    EXPECT_EQ(reports->tabs()->currentIndex(), ReportsView::RenderedTab);
    EXPECT_EQ(reports->progressSheet(), nullptr) << "the progress sheet closes once the page is shown";

    // Hours beyond what an expense can hold are refused, not wrapped into a negative cost.
    clickToolbar(w, "Expenses");
    ExpenseTableModel* expenses = view->model();
    auto licence = expenses->expenseAt(1);
    // Index 1 of the Type column is the time cost type, which makes Quantity take hours.
    ASSERT_TRUE(expenses->setData(expenses->index(1, ExpenseTableModel::Type), 1, Qt::EditRole));
    ASSERT_TRUE(licence->costTypeIsTime());
    const QModelIndex hours = expenses->index(1, ExpenseTableModel::Quantity);
    // "2:30" reads as two hours and thirty minutes, that is 9000 seconds.
    ASSERT_TRUE(expenses->setData(hours, "2:30", Qt::EditRole));
    EXPECT_EQ(licence->timeInSeconds(), 9000);
    // An oversized hour count is refused outright: setData returns false, the stored time stays at
    // 9000 seconds and the cost stays non-negative.
    EXPECT_FALSE(expenses->setData(hours, "600000", Qt::EditRole));
    EXPECT_EQ(licence->timeInSeconds(), 9000);
    EXPECT_GE(licence->cost(), Decimal(0));
}

TEST_F(ViewsTest, AUsedCategoryAndADefaultReportAreRefusedThroughTheSourceListButton) {
    auto app = launched();
    MainWindow& w = app->window();
    clickToolbar(w, "Expenses");
    click(w.sourceList()->addButton());
    typeInto(openEditor(w.sourceList()->categoryList()), "Software");
    click(w.expensesView()->findChild<QPushButton*>("newExpenseButton"));
    typeInto(openEditor(w.expensesView()->table()), "Licence");
    {
        // The first answer confirms the deletion; the second dismisses the message that the
        // category, which still holds an expense, could not be deleted.
        AlertAnswerer answers({{"Delete"}, {"OK"}});
        click(w.sourceList()->removeButton());
        EXPECT_TRUE(answers.done());
        ASSERT_EQ(answers.messages.size(), 2u);
        EXPECT_EQ(answers.messages[1], "Could not delete expense category named 'Software'.");
    }
    EXPECT_FALSE(app->controller().expenseController().selectedExpenseCategory()->deletedOn());

    clickToolbar(w, "Reports");
    // "Monthly Income" is one of the default reports, so removing it shows a single refusal and
    // leaves it undeleted.
    auto report = selectReport(w, "Monthly Income");
    AlertAnswerer answers({{"Ok"}});
    click(w.sourceList()->removeButton());
    EXPECT_TRUE(answers.done());
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0], "Unable to Delete Report Monthly Income");
    EXPECT_FALSE(report->deletedOn());
}

TEST_F(ViewsTest, MonthlyIncomeRunsOverTheDateRangeChosenInTheEditSheet) {
    auto app = launched();
    AppController& c = app->controller();
    auto client = c.companyController().createNewClient();
    ASSERT_TRUE(client);
    // A payment in each month from January to July 2025.
    TransactionViewController& transactions = c.transactionController();
    // Payments of 100 times the month number are dated on the 10th of January to July, so the
    // March to May range sums 300 + 400 + 500 = 1200.
    for (int month = 1; month <= 7; ++month) {
        auto payment = std::make_shared<DXTransaction>(freshUUID(), clock->t);
        payment->setTransactionOfClientUUID(client->uuid());
        payment->setTransactionType("Payment");
        transactions.addTransaction(payment);
        // Date and value are set after the transaction has been added to the controller.
        payment->setTransactionDate(ReportEditSheet::instantOfDay(QDate(2025, month, 10)));
        payment->setTransactionValue(Decimal(100 * month));
    }
    MainWindow& w = app->window();
    clickToolbar(w, "Reports");
    auto report = selectReport(w, "Monthly Income");
    ReportsView* view = w.reportsView();
    click(view->findChild<QPushButton*>("editReportButton"));
    auto* sheet = w.findChild<ReportEditSheet*>("reportEditSheet");
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->isVisible());
    sheet->useDateRangeCheck()->setChecked(true);
    sheet->startDateEdit()->setDate(QDate(2025, 3, 1));
    sheet->endDateEdit()->setDate(QDate(2025, 5, 31));
    // The end date is left closed, so May 31 bounds the range and June is left out.
    EXPECT_FALSE(sheet->openEndCheck()->isChecked());
    EXPECT_TRUE(sheet->derivedNameLabel()->text().startsWith("Monthly Income "));

    bool shown = false;
    view->reportShown = [&](bool) { shown = true; };
    click(sheet->findChild<QPushButton*>("runReportSheetButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }, 60000));
    EXPECT_EQ(report->startDate(), ReportEditSheet::instantOfDay(QDate(2025, 3, 1)));
    EXPECT_EQ(report->endDate(), ReportEditSheet::instantOfDay(QDate(2025, 5, 31)));
    const QString html = view->sourceView()->toPlainText();
    for (const char* month : {"March 2025", "April 2025", "May 2025"}) EXPECT_TRUE(html.contains(month)) << month;
    for (const char* month : {"February 2025", "June 2025"}) EXPECT_FALSE(html.contains(month)) << month;
    EXPECT_TRUE(html.contains(w.formatters().display(FieldKind::Currency, Value(Decimal(1200)))))
        << "the total of March to May";
    // The list names the report after its range.
    EXPECT_EQ(w.sourceList()->reportModel()->data(w.sourceList()->reportModel()->index(
                                                      w.sourceList()->reportModel()->rowOf(report.get()), 0),
                                                  Qt::DisplayRole)
                  .toString()
                  .toStdString(),
              report->derivedName());

    // Undo takes the whole edit back.
    c.undoManager().endEvent();
    c.undoManager().undo();
    EXPECT_FALSE(report->startDate());

    // With naming after template and dates switched off in the sheet, the list shows
    // the template's name alone.
    sheet->editReport(report);
    sheet->useDateRangeCheck()->setChecked(true);
    sheet->deriveNameCheck()->setChecked(false);
    EXPECT_EQ(sheet->derivedNameLabel()->text().toStdString(), "Monthly Income");
    sheet->reject();
    report->setShouldDeriveName(false);
    report->setStartDate(ReportEditSheet::instantOfDay(QDate(2025, 3, 1)));
    ReportListModel* list = w.sourceList()->reportModel();
    EXPECT_EQ(list->data(list->index(list->rowOf(report.get()), 0), Qt::DisplayRole).toString().toStdString(),
              "Monthly Income");
}

TEST_F(ViewsTest, TheReportViewRunsNoScriptAndLoadsOnlyItsTemplatesFiles) {
    // A user's report template reaching out: a script, a web image, a file beside
    // the data folder, and its own style sheet, which is allowed.
    const fs::path data = folder.file("data");
    // The bundle sits in the data folder's ReportTemplates folder, while secret.txt lies outside
    // the data folder.
    const fs::path bundle = data / "ReportTemplates" / "Reaching.VOReportTemplate";
    writeFile(folder.path() / "secret.txt", "secret");
    writeFile(bundle / "style.css", "h1 { color: rgb(1, 2, 3); }");
    writeBundle(bundle, "invoices",
                "<html><head><title>Quiet</title><link rel=\"stylesheet\" href=\"{{pathToBundle}}/style.css\">"
                "<script>document.title = 'Script ran';</script></head><body><h1>Report</h1>"
                "<img src=\"https://example.com/track.png\"><img src=\"file://" +
                    (folder.path() / "secret.txt").string() + "\"></body></html>");
    auto app = launched();
    MainWindow& w = app->window();
    clickToolbar(w, "Reports");
    selectReport(w, "Reaching");
    ReportsView* view = w.reportsView();
    ASSERT_TRUE(runAndWait(view, view->findChild<QPushButton*>("runReportButton")));
    // The title stays "Quiet" only if the inline script, which would rename the page, never ran.
    EXPECT_EQ(view->webView()->view()->title(), "Quiet") << "no script runs";
    // The refused requests must include the file beside the data folder but not the bundle's own
    // style sheet.
    auto refused = view->webView()->takeRefused();
    std::string all;
    for (const auto& r : refused) all += r + "\n";
    EXPECT_NE(all.find("secret.txt"), std::string::npos) << all;
    EXPECT_EQ(all.find("style.css"), std::string::npos) << all;
}

TEST_F(ViewsTest, SaveAsPDFWritesThePrintedReportToTheChosenFile) {
    auto app = launched();
    MainWindow& w = app->window();
    clickToolbar(w, "Reports");
    selectReport(w, "Unpaid Invoices");
    // The scripted chooser answers the save dialog with this path; the file must start with the
    // PDF signature "%PDF-".
    chooser.fileToSave = folder.file("unpaid.pdf");
    click(w.reportsView()->findChild<QPushButton*>("saveReportButton"));
    EXPECT_EQ(readFile(folder.file("unpaid.pdf")).substr(0, 5), "%PDF-");
}

TEST_F(ViewsTest, ExportAsCSVAsksForAFolderAndBeforeOverwriting) {
    auto app = launched();
    MainWindow& w = app->window();
    QAction* exportAction = w.findChild<QAction*>("exportCSVAction");
    ASSERT_NE(exportAction, nullptr);
    const fs::path out = folder.file("export");
    fs::create_directories(out);
    // The scripted chooser answers the folder prompt with this existing empty folder, so the first
    // export asks nothing about overwriting.
    chooser.folder = out.string();
    {
        // The notice, suppressed from now on; then the completion, without revealing.
        AlertAnswerer answers({{"Close", true}, {"Cancel"}});
        exportAction->trigger();
        EXPECT_TRUE(answers.done());
        ASSERT_EQ(answers.messages.size(), 2u);
        EXPECT_EQ(answers.messages[0], "CSV Export is not a backup.");
        EXPECT_EQ(answers.messages[1], "Export Complete!");
    }
    for (const char* name : {"companies.csv", "todos.csv", "invoices.csv", "invoice_line_items.csv", "transactions.csv",
                             "expenses.csv", "expense_categories.csv", "word_pairs.csv"})
        EXPECT_TRUE(fs::exists(out / name)) << name;
    // "Office Supplies" is a category that exists before any test data is added, so the exported
    // category file must contain it.
    EXPECT_NE(readFile(out / "expense_categories.csv").find("Office Supplies"), std::string::npos);

    // A second export into the same folder asks once; cancelling leaves the files.
    app->controller().companyController().createNewClient()->setCompanyName(std::string("Later Client"));
    {
        AlertAnswerer answers({{"Cancel"}});
        exportAction->trigger();
        EXPECT_TRUE(answers.done());
        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_EQ(answers.messages[0], "This export will overwrite existing files.");
    }
    EXPECT_EQ(readFile(out / "companies.csv").find("Later Client"), std::string::npos);
    {
        // Choosing Overwrite Files runs the export; Cancel then dismisses the completion alert.
        AlertAnswerer answers({{"Overwrite Files"}, {"Cancel"}});
        exportAction->trigger();
        EXPECT_TRUE(answers.done());
    }
    EXPECT_NE(readFile(out / "companies.csv").find("Later Client"), std::string::npos);
}

TEST_F(ViewsTest, ASecondStartHandsItsThemeToTheRunningApplication) {
    auto app = launched();
    const fs::path theme = folder.path() / "incoming" / "Harbour.VOInvoiceTemplate";
    writeBundle(theme, "", "<html><body>{{invoice.invoiceNumber}}</body></html>");

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The second start runs offscreen with its own configuration folder but the same data folder,
    // and is handed the bundle path as its argument.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(folder.file("second-config")));
    second.setProcessEnvironment(env);
    AlertAnswerer answers({{"Install"}});
    second.start(VANTALO_APP_PATH, {"--data-dir", QString::fromStdString(folder.file("data")),
                                    QString::fromStdString(theme.string())});
    // The second process must exit with code 0 after handing the bundle over; the install question
    // then appears in the already running application, which the answerer accepts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.done(); }, 10000));
    EXPECT_EQ(answers.messages[0].toStdString(), "Do you want to install the invoice theme \u201cHarbour\u201d?");
    EXPECT_NE(app->controller().invoiceController().invoiceTemplatesWithName("Harbour"), nullptr);
    EXPECT_TRUE(fs::exists(fs::path(folder.file("data")) / "InvoiceTemplates" / "Harbour.VOInvoiceTemplate"));
    // The bundle is installed into the data folder's InvoiceTemplates folder and removed from
    // where it was.
    EXPECT_FALSE(fs::exists(theme)) << "the bundle is moved, not copied";
}

TEST_F(ViewsTest, AReportTemplateDroppedOnTheWindowIsInstalledAndListed) {
    auto app = launched();
    MainWindow& w = app->window();
    const fs::path bundle = folder.path() / "incoming" / "Mileage.VOReportTemplate";
    writeBundle(bundle, "expenses", "<html><body><h1>Mileage</h1></body></html>");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(bundle.string()))});
    const QPoint at = w.rect().center();
    // The drag-enter event must be accepted for the window to take the drop that follows, whose
    // install question the answerer accepts.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    AlertAnswerer answers({{"Install"}});
    QApplication::sendEvent(&w, &drop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.done(); }, 10000));
    // Events are processed once more so the installed report reaches the controller's list before
    // it is checked.
    QApplication::processEvents();
    EXPECT_EQ(answers.messages[0].toStdString(), "Do you want to install the report \u201cMileage\u201d?");
    auto reports = app->controller().reportViewController().shownReports();
    EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [](auto& r) { return r->reportName() == "Mileage"; }));
}

// Switching the business leaves nothing of the other business's report on screen or
// in the commands: its report is no longer selected, and the pane is rerun.
TEST_F(ViewsTest, SwitchingTheBusinessClearsTheOtherBusinesssReport) {
    auto app = launched();
    MainWindow& w = app->window();
    CompanyController& companies = app->controller().companyController();
    auto second = companies.createNewBusiness();
    // Ending the event after creating the second business lets the window settle before the report
    // is run in the first one.
    app->endEvent();
    clickToolbar(w, "Reports");
    selectReport(w, "Unpaid Invoices");
    ReportsView* view = w.reportsView();
    ASSERT_TRUE(runAndWait(view, view->findChild<QPushButton*>("runReportButton")));
    ASSERT_FALSE(view->shownHtml().isEmpty());
    const QString before = view->shownHtml();

    // Switching the active business clears the report selection and reruns the pane, so the
    // earlier page no longer shows.
    companies.setActiveBusiness(second);
    QApplication::processEvents();
    EXPECT_EQ(app->controller().reportViewController().selectedReport(), nullptr);
    EXPECT_NE(view->shownHtml(), before) << "the other business's report is not shown";
    EXPECT_FALSE(view->findChild<QPushButton*>("saveReportButton")->isEnabled());
    // Menus are validated explicitly so the Print action's enabled state reflects the cleared
    // selection before it is checked.
    w.validateMenus();
    EXPECT_FALSE(w.findChild<QAction*>("printAction")->isEnabled());
}

}  // namespace
}  // namespace vantalo
