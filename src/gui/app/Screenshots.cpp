/*
 * Drives the launched application through its views, sheets and windows, saving each as a PNG file
 * in a folder. Before grabbing, it picks data so the views have content: the first active client
 * and the expense category with the most expenses. Each grab lets the event loop settle first, and
 * it captures the whole top-level window that holds the widget. Sheets are always cancelled or
 * closed after grabbing. The final alert is captured by a timer that fires while the question
 * waits for an answer.
 */
#include "app/Screenshots.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressDialog>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWebEngineView>
#include <iterator>

#include "app/AppController.h"
#include "app/DesktopApp.h"
#include "QtUserInterface.h"
#include "controllers/ExpenseViewController.h"
#include "controllers/InvoiceViewController.h"
#include "controllers/ReportViewController.h"
#include "exchange/ImportFromTabuletController.h"
#include "controllers/ToDoViewController.h"
#include "model/DXExpenseCategory.h"
#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"
#include "models/InvoiceTableModel.h"
#include "sheets/BlueprintPanel.h"
#include "sheets/InvoiceEditSheet.h"
#include "sheets/PaymentSheet.h"
#include "sheets/RecurringSheet.h"
#include "views/RecurringSchedulesWindow.h"
#include "sheets/PublishSheet.h"
#include "sheets/ReportEditSheet.h"
#include "views/InvoicesView.h"
#include "views/ReportGalleryWindow.h"
#include "views/ReportsView.h"
#include "editors/BusinessEditor.h"
#include "editors/ClientInspector.h"
#include "editors/PreferencesWindow.h"
#include "editors/WelcomeWindow.h"
#include "models/ClientListModel.h"
#include "shell/MainWindowRouter.h"
#include "window/MainWindow.h"
#include "window/SourceList.h"

namespace vantalo {

namespace {

// Five rounds of event processing with a 30 ms pause each, about 150 ms in all, give layout and
// painting time to catch up before a grab.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QThread::msleep(30);
    }
}

void save(QWidget* w, const QString& folder, const QString& name) {
    settle();
    // window() is the widget's top-level window, so grabbing a sheet saves the whole window that
    // holds it, as folder/name.png.
    w->window()->grab().save(QDir(folder).filePath(name + ".png"));
}

// The name is lowercased and spaces become dashes. For example, "To Dos" becomes "to-dos".
QString fileName(std::string identifier) {
    QString s = QString::fromStdString(identifier).toLower();
    s.replace(' ', '-');
    return s;
}

// The Invoices view with a PDF, its sheets and the blueprint panel.
void takeInvoiceScreenshots(DesktopApp& app, const QString& folder) {
    MainWindow& window = app.window();
    InvoiceViewController& invoices = app.controller().invoiceController();
    InvoicesView* view = window.invoicesView();
    window.router().switchMainWindowView(std::string(mainview::invoices));
    auto shown = invoices.shownInvoices();
    // Without any shown invoice, none of the invoice screenshots are taken.
    if (shown.empty()) return;
    auto published = shown.front();
    invoices.setSelectedInvoices({published});
    view->refresh();
    view->renderNow();
    save(&window, folder, "view-invoices");

    // Two blueprints, the second copied from the invoice's row.
    if (invoices.shownLineItemBlueprints().empty()) {
        if (auto hosting = invoices.createLineItemBlueprint()) {
            hosting->setLineItemDescription(std::string("Website hosting, one year"));
            hosting->setFixedCost(*Decimal::parse("240"));
        }
        if (!published->lineItems().empty()) invoices.createLineItemBlueprintFromLineItem(*published->lineItems().front());
    }
    invoices.editSelectedInvoice();
    InvoiceEditSheet* sheet = view->editSheet();
    save(sheet, folder, "sheet-invoice-edit");
    // The e-invoice toggle is optional. It is unchecked again afterwards so that later grabs show
    // the sheet's default state.
    if (auto* details = sheet->findChild<QToolButton*>("einvoiceDetailsToggle")) {
        details->setChecked(true);
        save(sheet, folder, "sheet-invoice-edit-einvoice");
        details->setChecked(false);
    }
    // The action and the panel are used without a null check, so the view must provide both.
    view->findChild<QAction*>("showBlueprintsAction")->trigger();
    BlueprintPanel* panel = view->blueprintPanel();
    panel->table()->selectRow(0);
    save(panel, folder, "blueprint-panel");
    panel->close();
    // The panel is closed first, and then the edit sheet opened above is ended.
    invoices.endEditInvoiceSheet();

    invoices.addPayment();
    save(view->paymentSheet(), folder, "sheet-payment");
    invoices.addPaymentCancelButtonClicked();

    // An invoice not yet sent, to publish.
    if (auto draft = invoices.duplicateSelectedInvoice()) {
        view->refresh();
        invoices.publishSelectedInvoice();
        save(view->publishSheet(), folder, "sheet-publish");
        invoices.publishSelectedInvoiceCancelButtonClicked();
    }

    // Making the selected invoice recurring, and the schedules it joins.
    if (auto invoice = invoices.selectedInvoice()) {
        RecurringSheet* recurring = view->recurringSheet();
        recurring->openFor(invoice);
        save(recurring, folder, "sheet-recurring");
        // The recurring sheet is accepted before the schedules window opens, whose first row is
        // then selected.
        recurring->accept();
        RecurringSchedulesWindow* schedules = view->recurringSchedulesWindow();
        schedules->showAndRaise();
        schedules->table()->selectRow(0);
        save(schedules, folder, "recurring-schedules");
        schedules->close();
    }
}

// The first report run and shown, its edit sheet, the gallery, and the progress
// window an import shows.
void takeReportScreenshots(DesktopApp& app, const QString& folder) {
    MainWindow& window = app.window();
    ReportViewController& reports = app.controller().reportViewController();
    window.router().switchMainWindowView(std::string(mainview::reports));
    auto shown = reports.shownReports();
    if (!shown.empty()) {
        reports.selectedReports = {shown.front()};
        ReportsView* view = window.reportsView();
        view->refresh();
        bool done = false;
        view->reportShown = [&done](bool) { done = true; };
        view->runReport();
        // The wait is at most 200 × 25 ms, about 5 s, for reportShown. The callback captures a
        // local variable, so it is cleared before the variable goes away.
        for (int i = 0; i < 200 && !done; ++i) {
            QApplication::processEvents();
            QThread::msleep(25);
        }
        view->reportShown = nullptr;
        save(&window, folder, "view-reports");
        if (ReportEditSheet* sheet = view->openEditSheet()) {
            save(sheet, folder, "sheet-report-edit");
            sheet->reject();
        }
    }
    window.showReportGallery();
    if (ReportGalleryWindow* gallery = window.reportGallery()) {
        if (auto* page = gallery->findChild<QWebEngineView*>()) {
            // The connections go with the loop, so no later load reaches this frame.
            QEventLoop loop;
            QObject::connect(page, &QWebEngineView::loadFinished, &loop, &QEventLoop::quit);
            QTimer::singleShot(5000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        save(gallery, folder, "report-gallery");
        gallery->close();
    }
    // Showing the progress window creates a dialog. Every visible QProgressDialog among the
    // top-level windows is saved, and then the dialog is hidden again.
    app.ui().showProgress(tabulettext::progressTitle, tabulettext::progressMessage, 40);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* progress = qobject_cast<QProgressDialog*>(w); progress && progress->isVisible())
            save(progress, folder, "progress-import");
    app.ui().hideProgress();
}

}  // namespace

void takeScreenshots(DesktopApp& app, const QString& folder) {
    QDir().mkpath(folder);
    MainWindow& window = app.window();
    AppController& controller = app.controller();
    // A client with to-dos and transactions, so the views show something.
    auto clients = controller.companyController().clientList();
    if (!clients.active.empty()) {
        controller.companyController().selectedClients = {clients.active.front()};
        window.sourceList()->showClientSelection();
    }
    // The category with the most expenses, so the Expenses view shows some.
    ExpenseViewController& expenses = controller.expenseController();
    std::shared_ptr<DXExpenseCategory> fullest;
    size_t most = 0;
    // Each category is selected in turn just to count its expenses. The strict > keeps the first
    // of equal counts. If every category is empty, fullest stays null and the selection ends up
    // cleared.
    for (const auto& category : expenses.shownExpenseCategories()) {
        expenses.selectedExpenseCategories = {category};
        if (size_t n = expenses.shownExpenses().size(); n > most) most = n, fullest = category;
    }
    expenses.selectedExpenseCategories.clear();
    if (fullest) expenses.selectedExpenseCategories = {fullest};
    for (const MainViewInfo& v : mainViews()) {
        window.router().switchMainWindowView(std::string(v.identifier));
        // Views on the first source-list tab with a client selected, and the Expenses view, are
        // told the data changed so they show the selections made above.
        if (v.sourceListTab == 0 && controller.companyController().selectedClient()) window.dataDidChange();
        if (std::string_view(v.identifier) == mainview::expenses) window.dataDidChange();
        save(&window, folder, "view-" + fileName(v.identifier));
    }
    takeInvoiceScreenshots(app, folder);
    takeReportScreenshots(app, folder);
    window.router().switchMainWindowView(std::string(mainview::toDos));

    BusinessEditor* editor = window.businessEditor();
    controller.companyController().businessEditorSelection = {controller.companyController().activeBusiness()};
    editor->showAndRaise();
    const char* pages[] = {"business-editor-contact", "business-editor-defaults", "business-editor-numbers",
                           "business-editor-words", "business-editor-einvoicing"};
    // The page names follow the editor's tab order, indexes 0 to 4.
    for (int i = 0; i < int(std::size(pages)); ++i) {
        editor->tabs()->setCurrentIndex(i);
        save(editor, folder, pages[i]);
    }
    // The renumber sheet is opened from the Numbers page, and the update-clients sheet from the
    // Defaults page.
    editor->tabs()->setCurrentIndex(BusinessEditor::NumbersPage);
    if (QWidget* sheet = editor->openRenumberSheet()) {
        save(sheet, folder, "sheet-renumber");
        sheet->close();
    }
    editor->tabs()->setCurrentIndex(BusinessEditor::DefaultsPage);
    if (QWidget* sheet = editor->openUpdateClientsSheet()) {
        save(sheet, folder, "sheet-update-clients");
        sheet->close();
    }
    editor->close();

    ClientInspector* inspector = window.clientInspector();
    inspector->showAndRaise();
    save(inspector, folder, "client-inspector");
    if (auto* tabs = inspector->findChild<QTabWidget*>()) {
        // The last tab of the inspector is grabbed as the e-invoicing page, and the first tab is
        // shown again afterwards.
        tabs->setCurrentIndex(tabs->count() - 1);
        save(inspector, folder, "client-inspector-einvoicing");
        tabs->setCurrentIndex(0);
    }
    inspector->close();

    PreferencesWindow* prefs = window.preferencesWindow();
    prefs->showAndRaise();
    prefs->adjustSize();
    save(prefs, folder, "preferences");
    prefs->close();

    WelcomeWindow* welcome = window.welcomeWindow();
    welcome->showAndRaise();
    save(welcome, folder, "welcome");
    welcome->close();

    // A question as the person sees it: grabbed while it waits, then cancelled.
    QTimer::singleShot(300, [folder] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->grab().save(QDir(folder).filePath("alert-delete-client.png"));
            box->reject();
        }
    });
    if (controller.companyController().selectedClient()) controller.companyController().deletedCurrentlySelectedClientsInSourceList();
}

}  // namespace vantalo
