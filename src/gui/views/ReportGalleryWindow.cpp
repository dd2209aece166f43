/*
 * Window for adding a report: the gallery HTML page when the browser engine is available, and
 * under it a list of named templates with two add buttons. showAndRaise must be called each time
 * the window is shown, because it refills the templates from ReportViewController, enables the
 * buttons depending on whether a business is active, and loads the page again. Both add paths go
 * through ReportViewController and emit reportAdded once a report has been made.
 */
#include "views/ReportGalleryWindow.h"

#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppController.h"
#include "controllers/ReportViewController.h"
#include "platform/Paths.h"
#include "shell/MainWindowRouter.h"
#include "widgets/Formatters.h"
#include "widgets/LockedDownWebView.h"
#include "widgets/CloseKeys.h"

namespace vantalo {

ReportGalleryWindow::ReportGalleryWindow(AppController& app, QWidget* parent) : QWidget(parent), app_(app) {
    closeWithEscapeAndCloseKey(this);
    // Top-level window, still owned and deleted by its parent.
    setWindowFlag(Qt::Window);
    setObjectName("reportGallery");
    setWindowTitle(tr("Add a Report"));
    auto* layout = new QVBoxLayout(this);
    // Without the engine a notice takes the page's place and page_ stays null, so showAndRaise
    // skips loading the page.
    if (LockedDownWebView::browserEngineReady()) {
        page_ = new LockedDownWebView(this);
        page_->setObjectName("reportGalleryPage");
        layout->addWidget(page_, 1);
    } else {
        auto* none = new QLabel(tr("The gallery can not be shown: the browser engine is not available."), this);
        none->setAlignment(Qt::AlignCenter);
        none->setEnabled(false);
        layout->addWidget(none, 1);
    }
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Report template:"), this));
    templates_ = new QComboBox(this);
    templates_->setObjectName("galleryTemplatePopup");
    templates_->setAccessibleName(tr("Report template"));
    row->addWidget(templates_, 1);
    add_ = new QPushButton(QIcon::fromTheme("list-add"), tr("Add Report"), this);
    add_->setObjectName("galleryAddButton");
    add_->setAccessibleName(add_->text());
    row->addWidget(add_);
    // A report whose template is chosen later, in its editor.
    addBlank_ = new QPushButton(tr("Add Report Without Template"), this);
    addBlank_->setObjectName("galleryAddBlankButton");
    addBlank_->setAccessibleName(addBlank_->text());
    row->addWidget(addBlank_);
    layout->addLayout(row);
    connect(add_, &QPushButton::clicked, this, &ReportGalleryWindow::addReport);
    // The signal is sent only when createNewReport reports success.
    connect(addBlank_, &QPushButton::clicked, this, [this] {
        if (app_.reportViewController().createNewReport()) emit reportAdded();
    });
    const int em = fontMetrics().averageCharWidth();
    resize(em * 120, fontMetrics().height() * 38);
}

void ReportGalleryWindow::showAndRaise() {
    ReportViewController& reports = app_.reportViewController();
    templates_->clear();
    // Templates without a name are left out, because addReport finds the bundle by the text shown
    // in the list.
    for (const auto& bundle : reports.reportTemplates())
        if (bundle.templateName()) templates_->addItem(toQString(*bundle.templateName()));
    // Adding from a template needs at least one template and an active business; a blank report
    // needs only the business.
    add_->setEnabled(templates_->count() > 0 && app_.companyController().activeBusiness());
    addBlank_->setEnabled(app_.companyController().activeBusiness() != nullptr);

    if (page_) {
        const QString folder = toQString(app_.services().paths.resourcesFolder());
        QFile file(folder + "/AddReportHTML/index.html");
        QString html;
        if (file.open(QIODevice::ReadOnly))
            html = toQString(MainWindowRouter::reportGalleryPage(file.readAll().toStdString(), toStdString(folder)));
        page_->showHtml(html, {folder + "/AddReportHTML", folder + "/ReportTemplates"});
    }
    // Centres the window over the parent's top-level window.
    if (QWidget* p = parentWidget()) move(p->window()->geometry().center() - rect().center());
    show();
    raise();
    activateWindow();
}

void ReportGalleryWindow::addReport() {
    ReportViewController& reports = app_.reportViewController();
    const DXTemplateBundle* bundle = reports.reportTemplatesWithName(toStdString(templates_->currentText()));
    auto business = app_.companyController().activeBusiness();
    // With no matching bundle or no active business, nothing is added and no signal is sent.
    if (!bundle || !business) return;
    auto report = reports.createReportFromTemplateBundle(*bundle, *business);
    // The new report becomes the only selection before the signal, so whoever handles reportAdded
    // finds it already selected.
    reports.selectedReports = {report};
    emit reportAdded();
}

}  // namespace vantalo
