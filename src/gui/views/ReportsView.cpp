/*
 * Shows the selected report: a header with its name and template description, tabs holding the
 * rendered report (or a notice when there is no browser engine) and its HTML source, and buttons
 * to edit, run, print or save it as PDF. Running opens a window-modal busy dialog. On the next
 * event-loop turn the controller builds the HTML, which goes into both tabs, and loadFinished then
 * closes the dialog and passes the result to reportShown. The edit sheet is made once and reused;
 * committing it refreshes the view and runs the report again. Printing goes through the web view,
 * and saving to PDF through the controller with a progress callback.
 */
#include "views/ReportsView.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "DesktopChooser.h"
#include "QtUserInterface.h"
#include "app/AppController.h"
#include "controllers/ReportViewController.h"
#include "model/DXReport.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "sheets/ReportEditSheet.h"
#include "widgets/Formatters.h"
#include "widgets/LockedDownWebView.h"
#include "widgets/ViewHeader.h"

namespace vantalo {

namespace {

// Gives each command a themed icon, an object name, and an accessible name equal to its text.
QPushButton* commandButton(const QString& text, const char* icon, const char* name, QWidget* parent) {
    auto* b = new QPushButton(QIcon::fromTheme(icon), text, parent);
    b->setObjectName(name);
    b->setAccessibleName(text);
    return b;
}

}  // namespace

ReportsView::ReportsView(AppController& app, QtUserInterface& ui, DesktopChooser& chooser, QWidget* parent)
    : QWidget(parent), app_(app), controller_(app.reportViewController()), ui_(ui), chooser_(chooser) {
    setObjectName("reportsView");
    auto* layout = new QVBoxLayout(this);
    title_ = makeViewHeader(this);
    layout->addWidget(title_);
    description_ = new QLabel(this);
    description_->setObjectName("reportDescription");
    description_->setWordWrap(true);
    description_->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(description_);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("reportTabs");
    tabs_->setDocumentMode(true);
    // The first tab holds either the web view or the notice; RenderedTab selects it later.
    QWidget* rendered = nullptr;
    if (LockedDownWebView::browserEngineReady()) {
        webView_ = new LockedDownWebView(tabs_);
        webView_->setObjectName("reportWebView");
        webView_->setAccessibleName(tr("Report"));
        connect(webView_, &LockedDownWebView::loadFinished, this, &ReportsView::loadFinished);
        rendered = webView_;
    } else {
        auto* none = new QLabel(tr("Reports can not be shown: the browser engine is not available."), tabs_);
        none->setAlignment(Qt::AlignCenter);
        none->setEnabled(false);
        rendered = none;
    }
    tabs_->addTab(rendered, tr("Report"));
    source_ = new QPlainTextEdit(tabs_);
    source_->setObjectName("reportSource");
    source_->setAccessibleName(tr("HTML source"));
    source_->setReadOnly(true);
    source_->setLineWrapMode(QPlainTextEdit::NoWrap);
    source_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    tabs_->addTab(source_, tr("HTML Source"));
    layout->addWidget(tabs_, 1);

    auto* buttons = new QHBoxLayout;
    editButton_ = commandButton(tr("Edit Report\u2026"), "document-edit", "editReportButton", this);
    runButton_ = commandButton(tr("Run Report"), "view-refresh", "runReportButton", this);
    printButton_ = commandButton(tr("Print\u2026"), "document-print", "printReportButton", this);
    saveButton_ = commandButton(tr("Save as PDF\u2026"), "document-save-as", "saveReportButton", this);
    buttons->addWidget(editButton_);
    buttons->addWidget(runButton_);
    buttons->addStretch();
    buttons->addWidget(printButton_);
    buttons->addWidget(saveButton_);
    layout->addLayout(buttons);

    connect(editButton_, &QPushButton::clicked, this, [this] { openEditSheet(); });
    connect(runButton_, &QPushButton::clicked, this, [this] { runReport(); });
    connect(printButton_, &QPushButton::clicked, this, [this] { sendToPrinter(); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { saveToDisk(); });
    // Called last, so the buttons start disabled when no report is selected.
    refresh();
}

ReportsView::~ReportsView() = default;

void ReportsView::refresh() {
    updateHeader();
    const bool has = controller_.selectedReport() != nullptr;
    editButton_->setEnabled(has);
    runButton_->setEnabled(has);
    // Printing needs the web view because the web view does the printing; saving needs the
    // controller's htmlPrinter to be set.
    printButton_->setEnabled(has && webView_);
    saveButton_->setEnabled(has && controller_.htmlPrinter);
}

void ReportsView::updateHeader() {
    auto report = controller_.selectedReport();
    title_->setText(report ? toQString(report->derivedName()) : tr("No Report Selected"));
    description_->setText(report ? toQString(report->reportTemplateShortDescription()) : QString());
    // The description line is hidden when empty instead of leaving a blank gap.
    description_->setVisible(!description_->text().isEmpty());
}

void ReportsView::runReport() {
    // Pending edits must end first; if they cannot, the failure is logged and the report is not
    // run.
    if (!ui_.endEditing()) {
        app_.services().logger.log(reportcontrollertext::unableToEndEditing);
        return;
    }
    // One dialog is reused while a run is under way. The range 0 to 0 shows a busy indicator,
    // there is no cancel button, it appears at once, and auto close and reset are off so it stays
    // until loadFinished.
    if (!progress_) {
        progress_ = new QProgressDialog(tr("Running the report\u2026"), QString(), 0, 0, window());
        progress_->setObjectName("reportProgress");
        progress_->setWindowTitle(tr("Running Report"));
        progress_->setCancelButton(nullptr);
        progress_->setMinimumDuration(0);
        progress_->setWindowModality(Qt::WindowModal);
        progress_->setAutoClose(false);
        progress_->setAutoReset(false);
    }
    progress_->show();
    tabs_->setCurrentIndex(RenderedTab);
    // Deferred to the next event-loop turn so the dialog can appear before the controller starts
    // building the HTML.
    QTimer::singleShot(0, this, [this] { updateReportWebView(); });
}

void ReportsView::updateReportWebView() {
    shownHtml_ = toQString(controller_.updateReportWebView());
    source_->setPlainText(shownHtml_);
    updateHeader();
    // Without a web view, loadFinished is called directly so the dialog closes and reportShown
    // gets false; the source tab still shows the HTML.
    if (!webView_) {
        loadFinished(false);
        return;
    }
    QStringList readable;
    // The report's readable files are passed along with the HTML.
    if (auto report = controller_.selectedReport())
        for (const auto& p : controller_.readableFilesForReport(*report)) readable << toQString(p);
    webView_->showHtml(shownHtml_, readable);
}

void ReportsView::loadFinished(bool ok) {
    if (progress_) {
        progress_->hide();
        // Deleted later and cleared, so the next run creates a fresh dialog.
        progress_->deleteLater();
        progress_ = nullptr;
    }
    tabs_->setCurrentIndex(RenderedTab);
    if (reportShown) reportShown(ok);
}

ReportEditSheet* ReportsView::openEditSheet() {
    auto report = controller_.selectedReport();
    if (!report) {
        ui_.beep();
        return nullptr;
    }
    // The sheet and its committed handler are set up only once, so one commit does not run the
    // handler more than once.
    if (!sheet_) {
        sheet_ = new ReportEditSheet(controller_, window());
        connect(sheet_, &ReportEditSheet::committed, this, [this] {
            // The list re-sorts by the new name; the report stays selected.
            refresh();
            if (didEditReport) didEditReport();
            // The new run starts on the next event-loop turn, after the committed handling has
            // finished.
            QTimer::singleShot(0, this, [this] { runReport(); });
        });
    }
    sheet_->editReport(report);
    sheet_->open();
    return sheet_;
}

void ReportsView::sendToPrinter() {
    auto report = controller_.selectedReport();
    if (!report || !webView_) return ui_.beep();
    // Held in a shared pointer that the printFinished handler captures, so the printer stays alive
    // until the web view's print finishes.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    const PageLayout layout = controller_.reportPageLayout();
    // Letter paper when the layout says so, otherwise A4; portrait, with the report's margins
    // given in points.
    printer->setPageLayout(QPageLayout(QPageSize(layout.paper == PageLayout::Paper::Letter ? QPageSize::Letter : QPageSize::A4),
                                       QPageLayout::Portrait,
                                       QMarginsF(layout.leftMargin, layout.topMargin, layout.rightMargin, layout.bottomMargin),
                                       QPageLayout::Point));
    printer->setDocName(toQString(report->derivedName()));
    bool chosen = false;
    // When askForPrinter is set it replaces the print dialog; false cancels the print.
    if (askForPrinter) {
        chosen = askForPrinter(*printer);
    } else {
        QPrintDialog dialog(printer.get(), window());
        dialog.setWindowTitle(tr("Print Report"));
        chosen = dialog.exec() == QDialog::Accepted;
    }
    if (!chosen) return;
    // The margins stay the report's whatever the dialog kept; the page is fitted to the width.
    printer->setPageMargins(QMarginsF(layout.leftMargin, layout.topMargin, layout.rightMargin, layout.bottomMargin),
                            QPageLayout::Point);
    connect(
        webView_->view(), &QWebEngineView::printFinished, this,
        [this, printer](bool ok) {
            if (!ok) ui_.beep();
            if (printFinished) printFinished(ok);
        },
        Qt::SingleShotConnection);
    webView_->view()->print(printer.get());
}

void ReportsView::saveToDisk() {
    auto report = controller_.selectedReport();
    if (!report) return ui_.beep();
    // The suggested path is the documents folder plus the report's recommended PDF file name.
    const std::string start = app_.services().paths.documentsFolder() + "/" + report->recommendedFilenameForPDF();
    auto path = chooser_.chooseFileToSave(toStdString(tr("Save Report")), start);
    if (!path) return;
    std::string error;
    // Ten years of a long report take a while to lay out: the person sees how far
    // it has come and may give it up (then nothing is written).
    QProgressDialog progress(tr("Saving the report as PDF\u2026"), tr("Cancel"), 0, 100, window());
    progress.setObjectName("reportPdfProgress");
    progress.setWindowTitle(tr("Save Report"));
    progress.setWindowModality(Qt::WindowModal);
    // The dialog appears only if saving takes longer than half a second.
    progress.setMinimumDuration(500);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    bool cancelled = false;
    const bool saved = controller_.saveReportAsPDF(
        *report, *path, error,
        [&progress](int percent) {
            progress.setValue(percent);
            return !progress.wasCanceled();
        },
        &cancelled);
    progress.close();
    // An alert appears only for a failure that was not a cancel, with the controller's error text
    // as its detail.
    if (!saved && !cancelled)
        ui_.runAlert({toStdString(tr("The report could not be saved as PDF.")), error, {"OK"}, false, Alert::Style::Critical});
}

}  // namespace vantalo
