#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string_view>

class QLabel;
class QPlainTextEdit;
class QPrinter;
class QProgressDialog;
class QPushButton;
class QTabWidget;

namespace vantalo {

class AppController;
class DesktopChooser;
class LockedDownWebView;
class QtUserInterface;
class ReportEditSheet;
class ReportViewController;

// The Reports view: the selected report rendered in a locked-down browser view
// (no script, no network, files only from the report template's folder) and its
// HTML source, with running, editing, printing and saving as PDF.
class ReportsView : public QWidget {
    Q_OBJECT
public:
    enum Tab { RenderedTab = 0, SourceTab = 1 };

    ReportsView(AppController& app, QtUserInterface& ui, DesktopChooser& chooser, QWidget* parent = nullptr);
    ~ReportsView() override;

    // `runReport`: ends editing, shows the progress sheet and the rendered view,
    // and renders on the next turn of the event loop.
    void runReport();
    // Renders the selected report into both tabs (the empty page without one).
    void updateReportWebView();
    // The report edit sheet over the main window, for the selected report.
    ReportEditSheet* openEditSheet();
    // Prints the rendered report with margins 0, fitted to the page's width.
    void sendToPrinter();
    // `saveToDisk`: the save dialog, then the report as PDF into the chosen file.
    void saveToDisk();
    // The selection or the list changed.
    void refresh();

    // Asks for the printer; false: cancelled. By default the desktop's print dialog.
    std::function<bool(QPrinter& printer)> askForPrinter;
    // Tells that a rendering is shown (true) or failed to load.
    std::function<void(bool ok)> reportShown;
    // Tells that a printing ended.
    std::function<void(bool ok)> printFinished;
    // Tells that the edit sheet changed the report (the list re-sorts).
    std::function<void()> didEditReport;

    LockedDownWebView* webView() const { return webView_; }
    QPlainTextEdit* sourceView() const { return source_; }
    QTabWidget* tabs() const { return tabs_; }
    QProgressDialog* progressSheet() const { return progress_; }
    // The HTML last handed to the view.
    const QString& shownHtml() const { return shownHtml_; }

private:
    void updateHeader();
    void loadFinished(bool ok);

    AppController& app_;
    ReportViewController& controller_;
    QtUserInterface& ui_;
    DesktopChooser& chooser_;
    LockedDownWebView* webView_ = nullptr;  // none where the browser engine cannot start
    QPlainTextEdit* source_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
    QPushButton *editButton_, *runButton_, *printButton_, *saveButton_;
    QProgressDialog* progress_ = nullptr;
    ReportEditSheet* sheet_ = nullptr;
    QString shownHtml_;
};

}  // namespace vantalo
