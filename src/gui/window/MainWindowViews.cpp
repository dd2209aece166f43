// The main window's Expenses and Reports views, kept apart from the window's
// frame so each view's wiring reads in one place.
#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <filesystem>

#include "DesktopChooser.h"
#include "QtUserInterface.h"
#include "app/AppController.h"
#include "controllers/ExpenseViewController.h"
#include "controllers/ReportViewController.h"
#include "editors/ObjectGeneratorWindow.h"
#include "exchange/CSVExport.h"
#include "exchange/DataGenerator.h"
#include "exchange/ImportFromTabuletController.h"
#include "platform/Settings.h"
#include "templates/TemplateBundleInstaller.h"
#include "views/ExpensesView.h"
#include "views/ReportGalleryWindow.h"
#include "views/ReportsView.h"
#include "window/MainWindow.h"
#include "window/SourceList.h"

namespace vantalo {

namespace {

// Template bundle folders dropped on the window are opened as if given to the
// application: each is installed after its question.
class BundleDropFilter : public QObject {
public:
    // Parented to the window, so the filter is destroyed with it; window_ is the target of the
    // queued openPaths calls.
    BundleDropFilter(MainWindow* window) : QObject(window), window_(window) {}

    // Collects the cleaned local paths whose kind TemplateBundleInstaller recognises; remote URLs
    // and other files are skipped, and null data or data without URLs yields an empty list.
    static std::vector<std::string> bundlesIn(const QMimeData* data) {
        std::vector<std::string> paths;
        if (!data || !data->hasUrls()) return paths;
        for (const QUrl& url : data->urls()) {
            if (!url.isLocalFile()) continue;
            QString path = QDir::cleanPath(url.toLocalFile());
            if (TemplateBundleInstaller::kindOfPath(toStdString(path)) != TemplateBundleInstaller::Kind::None)
                paths.push_back(toStdString(path));
        }
        return paths;
    }

protected:
    // Drags carrying at least one bundle are accepted and consumed by returning true; anything
    // else goes on to QObject's default handling, so other drops still reach their usual
    // receivers.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDropEvent*>(event);
            // Accepting on both enter and move keeps the drop allowed while the pointer moves; a
            // drag with no bundle is left to the window's other handling.
            if (bundlesIn(drag->mimeData()).empty()) return QObject::eventFilter(watched, event);
            drag->acceptProposedAction();
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            auto paths = bundlesIn(drop->mimeData());
            if (paths.empty()) return QObject::eventFilter(watched, event);
            drop->acceptProposedAction();
            // After the drop has ended: the installing asks questions.
            QMetaObject::invokeMethod(
                window_, [w = window_, paths] { if (w->openPaths) w->openPaths(paths); }, Qt::QueuedConnection);
            // The lambda holds its own copy of the window pointer and the paths, so it still has
            // them after the drop event has returned; openPaths is checked because it may be
            // unset.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    MainWindow* window_;
};

}  // namespace

// Builds both views and registers them as main views. Then it ties shell actions, source-list
// signals and controller callbacks together, so a selection change from any of them refreshes both
// the list and the view.
void MainWindow::installExpensesAndReports() {
    expensesView_ = new ExpensesView(app_, formatters_, this);
    setMainView(mainview::expenses, expensesView_);
    ShellActions& actions = router_->actions();
    // Used when the selection changes from outside the list, so the list is brought to the
    // controller's selection before the view redraws.
    actions.selectedExpenseCategoryDidChange = [this] {
        sourceList_->showCategorySelection();
        expensesView_->refresh();
    };
    connect(sourceList_, &SourceList::categorySelectionChanged, this, [this] {
        app_.expenseController().selectedExpenses.clear();
        expensesView_->refresh();
    });

    reportsView_ = new ReportsView(app_, ui_, chooser_, this);
    setMainView(mainview::reports, reportsView_);
    actions.printSelectedReport = [this] { reportsView_->sendToPrinter(); };
    actions.selectedReportDidChange = [this] {
        sourceList_->resyncReports();
        reportSelectionChanged();
    };
    connect(sourceList_, &SourceList::reportSelectionChanged, this, &MainWindow::reportSelectionChanged);
    reportsView_->didEditReport = [this] { sourceList_->resyncReports(); };
    // The name of what changed is ignored: any change resyncs the report list and redraws the
    // view.
    app_.reportViewController().onChange = [this](std::string_view) {
        sourceList_->resyncReports();
        reportsView_->refresh();
    };
    buildDataMenus();
    setAcceptDrops(true);
    installEventFilter(new BundleDropFilter(this));
}

void MainWindow::buildDataMenus() {
    // The first menu-bar menu is taken as the File menu, and new items are placed relative to the
    // action named quitAction.
    QMenu* file = menuBar()->actions().front()->menu();
    QAction* quit = findChild<QAction*>("quitAction");
    // Above the quit item and its separator.
    const auto items = file->actions();
    const qsizetype at = items.indexOf(quit);
    // With quit at index 5, before is the action at index 4, and every insert lands just above it;
    // with quit first (0) or not found (-1), before is quit itself.
    QAction* before = at > 0 ? items[at - 1] : quit;
    // Each action is owned by its menu and named so findChild can locate it; File items go above
    // before in call order, while items of other menus are appended.
    auto add = [&](QMenu* menu, const QString& text, const char* name, auto slot) {
        auto* a = new QAction(text, menu);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        if (menu == file)
            file->insertAction(before, a);
        else
            menu->addAction(a);
        return a;
    };
    // Inserted first, so it ends up above all the items added after it.
    file->insertSeparator(before);
    add(file, tr("Install Theme or Report…"), "installBundleAction", [this] { installBundleFromChooser(); });
    add(file, tr("Export as CSV…"), "exportCSVAction", [this] {
        if (!ui_.endEditing()) return ui_.beep();
        CSVExport(app_).exportIntoCSV();
    });
    add(file, tr("Import from Tabulet…"), "importTabuletAction", [this] { importFromTabulet(); });
    auto* sample = new QMenu(tr("Sample Data"), file);
    sample->setObjectName("sampleDataMenu");
    file->insertMenu(before, sample);
    add(sample, tr("Create Sample Business…"), "sampleBusinessAction", [this] {
        if (createSampleBusiness) createSampleBusiness();
    });
    add(sample, tr("Create Random Clients"), "randomClientsAction", [this] {
        if (!DataGenerator(app_).createClients().empty()) dataDidChange();
    });
    add(sample, tr("Create Random To Dos"), "randomToDosAction", [this] {
        if (!DataGenerator(app_).createToDos().empty()) dataDidChange();
    });

    // The developer's tools, for those who turned them on in the settings.
    if (app_.services().settings.boolForKey(settingkey::includeDebugMenu)) {
        // The Debug menu goes in front of the menu bar's last menu; the setting is read only here,
        // while the menus are built.
        QAction* help = menuBar()->actions().back();
        auto* debug = new QMenu(tr("&Debug"), menuBar());
        debug->setObjectName("debugMenu");
        menuBar()->insertMenu(help, debug);
        add(debug, tr("Object Generator…"), "objectGeneratorAction", [this] { objectGenerator()->showAndRaise(); });
    }
}

// Created on first use and kept for later calls; replacing the data set from it refreshes the
// window like any other data change.
ObjectGeneratorWindow* MainWindow::objectGenerator() {
    if (!objectGenerator_) {
        objectGenerator_ = new ObjectGeneratorWindow(app_, ui_, this);
        objectGenerator_->dataSetReplaced = [this] { dataDidChange(); };
    }
    return objectGenerator_;
}

// A chosen folder takes the same openPaths route as a dropped bundle; cancelling, or an unset
// openPaths, does nothing.
void MainWindow::installBundleFromChooser() {
    auto folder = chooser_.chooseFolder(toStdString(tr("Choose a Theme or Report Template")), QDir::homePath().toStdString());
    if (!folder) return;
    if (openPaths) openPaths({*folder});
}

void MainWindow::importFromTabulet() {
    if (!ui_.endEditing()) return ui_.beep();
    ImportFromTabuletController importer(app_);
    std::error_code ec;
    // Where the predecessor's files are not in their usual place, the person points at them.
    const std::string store = importer.tabuletApplicationSupportFolder() + "/" + tabulettext::storeFileName;
    // The chooser appears only when the store file is missing from the default folder; errors from
    // exists land in ec instead of being thrown.
    if (!std::filesystem::exists(store, ec))
        if (auto chosen = chooser_.chooseFileToOpen(toStdString(tr("Choose the Tabulet Data File")),
                                                    toStdString(tr("Tabulet data (*.sqlite)"))))
            importer.storeFile = *chosen;
    // The preference file is asked for only when the importer has a store file and the default
    // preference file cannot be found.
    if (importer.storeFile && !std::filesystem::exists(importer.tabuletPreferenceFile(), ec))
        if (auto chosen = chooser_.chooseFileToOpen(toStdString(tr("Choose the Tabulet Preference File")),
                                                    toStdString(tr("Preference files (*.plist)"))))
            importer.preferenceFile = *chosen;
    importer.startImport();
    dataDidChange();
}

void MainWindow::reportSelectionChanged() {
    reportsView_->refresh();
    // Every selection renders afresh, once the view is shown.
    if (router_->currentlySelectedToolbarItemIdentifier() == mainview::reports) reportsView_->updateReportWebView();
    validateMenus();
}

void MainWindow::showReportGallery() {
    // Made once, on first show; a report added from the gallery resyncs the list and runs the same
    // selection handling as a list click.
    if (!reportGallery_) {
        reportGallery_ = new ReportGalleryWindow(app_, this);
        connect(reportGallery_, &ReportGalleryWindow::reportAdded, this, [this] {
            sourceList_->resyncReports();
            reportSelectionChanged();
        });
    }
    reportGallery_->showAndRaise();
}

void MainWindow::expenseControllerChanged(std::string_view what) {
    // Only these two change names touch the category list; every name is passed on to the view
    // once the view exists.
    if (what == "expenseCategories" || what == "expenses") sourceList_->resyncCategories();
    if (expensesView_) expensesView_->controllerChanged(what);
}

void MainWindow::refreshExpensesAndReports() {
    if (expensesView_) expensesView_->refresh();
    if (reportsView_) reportsView_->refresh();
}

}  // namespace vantalo
