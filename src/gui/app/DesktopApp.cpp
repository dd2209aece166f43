/*
 * Assembles and runs the desktop application. The constructor builds the platform services and
 * hands them to one AppController. launch() opens the data, offering a backup restore if the store
 * is damaged, and then builds the main window, the desktop hooks and the two timers. After the
 * window is up, a one-time launch backup runs on a worker thread, and its result comes back to the
 * main thread through a queued call. closeWindows cancels and joins that thread, stops the timers,
 * drops the controllers' printer pointers and deletes the window. It runs from the destructor and
 * from leaveDataToTheSystem.
 */
#include "app/DesktopApp.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimer>

#include "DesktopChooser.h"
#include "EnvironmentPaths.h"
#include "QtSettings.h"
#include "PosixFileOps.h"
#include "QtUserInterface.h"
#include "StderrLogger.h"
#include "VCardAddressBook.h"
#include "XdgMailHandoff.h"
#include "WebEngineHtmlPrinter.h"
#include "app/AppController.h"
#include "app/DataLifecycle.h"
#include "app/SingleInstance.h"
#include "controllers/RecurringInvoices.h"
#include "controllers/ReportViewController.h"
#include "templates/TemplateBundleInstaller.h"
#include "widgets/LockedDownWebView.h"
#include "controllers/InvoiceViewController.h"
#include "editors/PreferencesWindow.h"
#include "exchange/DataGenerator.h"
#include "editors/WelcomeWindow.h"
#include "platform/Clock.h"
#include "store/Backups.h"
#include "store/LocalStore.h"
#include "window/MainWindow.h"
#include "SystemClock.h"

namespace vantalo {

// Order matters here. The settings exist before the address book reads from them, and the paths
// exist before the mail handoff uses its folder. The controller is built last, because it takes
// references to every service.
DesktopApp::DesktopApp(DesktopOptions options) : options_(std::move(options)) {
    if (options_.settingsFile.empty())
        settings_ = std::make_unique<QtSettings>();
    else
        settings_ = std::make_unique<QtSettings>(options_.settingsFile);
    paths_ = std::make_unique<EnvironmentPaths>(options_.dataDir);
    clock_ = options_.clock ? options_.clock : std::make_shared<SystemClock>();
    logger_ = std::make_unique<StderrLogger>();
    ui_ = std::make_unique<QtUserInterface>();
    DesktopChooser* chooser = options_.chooser;
    if (!chooser) {
        ownChooser_ = std::make_unique<QtDesktopChooser>();
        chooser = ownChooser_.get();
    }
    // The chooser actually used is written back into the options, so the main window and the
    // folder chooser both find it there.
    options_.chooser = chooser;
    addressBook_ = VCardAddressBook::fromSettings(*settings_, logger_.get());
    files_ = std::make_unique<PosixFileOps>();
    mailHandoff_ = std::make_unique<XdgMailHandoff>(paths_->applicationSupportFolder());
    app_ = std::make_unique<AppController>(AppServices{*settings_, *ui_, *paths_, *clock_, random_, *logger_, *files_, addressBook_.get(), mailHandoff_.get()});
}

DesktopApp::~DesktopApp() { closeWindows(); }

struct DesktopApp::BackupOutcome {
    LaunchBackup backup;
    std::vector<std::string> logLines;
};

void DesktopApp::startLaunchBackup() {
    // std::exchange lets this run at most once per DesktopApp. A later call, such as the
    // zero-delay timer firing after waitForLaunchBackup, returns at once.
    if (std::exchange(backupConsidered_, true) || !app_) return;
    std::optional<LaunchBackupJob> job = app_->lifecycle().launchBackupJob();
    if (!job) return;
    backupOutcome_ = std::make_shared<BackupOutcome>();
    cancelBackup_ = false;
    // The thread keeps its own reference to the outcome and passes the atomic cancel flag into the
    // job. The queued call brings control back to the main thread once run() returns.
    backupThread_ = std::thread([this, job = std::move(*job), outcome = backupOutcome_] {
        outcome->backup = job.run(cancelBackup_, outcome->logLines);
        QMetaObject::invokeMethod(this, [this] { finishLaunchBackup(); }, Qt::QueuedConnection);
    });
}

void DesktopApp::finishLaunchBackup() {
    // If waitForLaunchBackup already joined the thread, the queued call from the thread finds
    // nothing to join and stops. Moving the outcome out on the next line likewise makes sure it is
    // taken in only once.
    if (!backupThread_.joinable()) return;
    backupThread_.join();
    std::shared_ptr<BackupOutcome> outcome = std::move(backupOutcome_);
    if (!outcome) return;
    for (const auto& line : outcome->logLines) logger_->log(line);
    const LaunchBackup& backup = outcome->backup;
    // The copy failed its check and so does the store: the person should know now,
    // while the newest good backup is still at hand.
    if (backup.storeDamage && !cancelBackup_)
        ui_->runAlert({desktoptext::storeDamagedWhileRunning,
                       describeDamagedStore(app_->storePath(), backupFolder(*paths_), *backup.storeDamage).message,
                       {"OK"}, false, Alert::Style::Critical});
    if (launchBackupEnded) launchBackupEnded(backup.made);
}

void DesktopApp::waitForLaunchBackup() {
    // In tests, the zero-delay timer may not have fired yet, so the backup is started here when a
    // window exists and is then joined immediately.
    if (window_) startLaunchBackup();
    finishLaunchBackup();
}

void DesktopApp::closeWindows() {
    // A backup still running is given up: the store is only read, and the next
    // launch tries again.
    cancelBackup_ = true;
    if (backupThread_.joinable()) backupThread_.join();
    backupOutcome_.reset();
    if (autosave_) autosave_->stop();
    if (recurring_) recurring_->stop();
    // The controllers hold raw pointers to printer_, so each is cleared before printer_ is
    // destroyed along with this object.
    if (app_) app_->reportViewController().htmlPrinter = nullptr;
    delete window_;
    window_ = nullptr;
    if (app_) app_->invoiceController().htmlPrinter = nullptr;
    if (app_) app_->reminderController().htmlPrinter = nullptr;
}

void DesktopApp::leaveDataToTheSystem() {
#if !defined(__SANITIZE_ADDRESS__)
    closeWindows();
    if (!app_) return;
    // The controller's destructor will not run after release(), so the writer lock is let go
    // explicitly first.
    app_->lifecycle().releaseWriterLock();
    (void)app_.release();
#endif
}

bool DesktopApp::offerRestore(const LaunchResult& failed) {
    Alert offer{desktoptext::launchFailed, failed.message, {desktoptext::restoreBackup, "Quit Vantalo"}, false,
                Alert::Style::Critical};
    AlertResponse answer = askToRestore ? askToRestore(offer) : ui_->runAlert(offer);
    // Only button 0, Restore Backup, goes on. Any other answer returns false, and the offer has
    // already said why the launch stopped.
    if (answer.buttonIndex != 0) return false;
    // The failed launch still holds the writer lock, so nothing else can open the store meanwhile.
    RestoreResult restored = restoreBackup(app_->storePath(), backupFolder(*paths_), *failed.newestGoodBackup,
                                           clock_->now());
    if (!restored.ok) {
        ui_->runAlert({desktoptext::restoreFailed, restored.message, {"Quit Vantalo"}, false, Alert::Style::Critical});
        return false;
    }
    logger_->log(restored.message);
    // A fresh controller is built from the same services. Its backup policy is set again because
    // it starts with its own defaults.
    app_ = std::make_unique<AppController>(app_->services());
    app_->lifecycle().backupPolicy = BackupPolicy::AfterLaunchInBackground;
    return true;
}

bool DesktopApp::launch() {
    app_->lifecycle().backupPolicy = BackupPolicy::AfterLaunchInBackground;
    LaunchResult result = app_->launch();
    // The offer already told why the launch stopped: declined, the program just ends.
    bool declinedOffer = false;
    // A restore is offered only when the store is damaged and a good backup is known. After a
    // restore, the launch runs once more, and if that second launch fails, the usual alert below
    // is shown.
    if (!result.ok() && result.storeDamaged && result.newestGoodBackup) {
        if (offerRestore(result))
            result = app_->launch();
        else
            declinedOffer = true;
    }
    if (!result.ok()) {
        // A quit the person asked for, and a declined restore offer, end the launch without a
        // further alert.
        if (result.status != LaunchResult::Status::QuitRequested && !declinedOffer)
            ui_->runAlert({desktoptext::launchFailed, result.message, {"Quit Vantalo"}, false, Alert::Style::Critical});
        return false;
    }
    // The window is owned through a raw pointer and is deleted in closeWindows.
    window_ = new MainWindow(*app_, *ui_, *options_.chooser);
    window_->shouldClose = [this] { return app_->applicationShouldTerminate(); };
    window_->preferencesWindow()->addressBookFolderChanged = [this] { rebuildAddressBook(); };
    window_->createSampleBusiness = [this] {
        // The generator asks first; the new business becomes the active one.
        if (DataGenerator(*app_).createHarborviewWebDesign()) window_->dataDidChange();
    };
    // installDesktopServices uses window_, so it must run after the window is made.
    installDesktopServices();
    window_->restoreFromLaunch();
    window_->show();

    // Both timers are children of this object. The recurring invoices also run once right away,
    // rather than waiting an hour for the first tick.
    autosave_ = new QTimer(this);
    autosave_->setInterval(desktoptext::autosaveIntervalMs);
    connect(autosave_, &QTimer::timeout, this, [this] { app_->autosaveTimerFire(); });
    autosave_->start();
    recurring_ = new QTimer(this);
    recurring_->setInterval(desktoptext::recurringIntervalMs);
    connect(recurring_, &QTimer::timeout, this, &DesktopApp::runRecurringInvoices);
    recurring_->start();
    runRecurringInvoices();
    // One undo step per person's event: the group closes when the loop goes idle.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &DesktopApp::endEvent);

    if (options_.showWelcome && settings_->boolForKey(settingkey::showWelcomeWindow))
        window_->welcomeWindow()->showAndRaise();
    // The backup waits until the window is up, and then runs beside it.
    QTimer::singleShot(0, this, [this] { startLaunchBackup(); });
    return true;
}

void DesktopApp::runRecurringInvoices() {
    // A read-only data set makes no invoices.
    if (!app_ || app_->isReadOnly()) return;
    RecurringInvoices& recurring = app_->recurringInvoices();
    recurring.runDueSchedules();
    for (const auto& invoice : recurring.copiesAwaitingMail())
        if (app_->invoiceController().emailClient(invoice)) recurring.markMailed(*invoice);
    if (window_) window_->validateMenus();
}

void DesktopApp::endEvent() {
    if (!app_) return;
    app_->undoManager().endEvent();
    if (window_) window_->validateMenus();
}

void DesktopApp::openPaths(const std::vector<std::string>& paths) {
    if (window_) {
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
    for (const auto& path : paths) {
        // Each path is tried on its own. A path that no openBundle hook takes, or any path when no
        // hook is set, gets its own warning.
        if (openBundle && openBundle(path)) continue;
        ui_->runAlert({QString::fromLatin1(desktoptext::cannotOpenFile).arg(QString::fromStdString(path)).toStdString(),
                       desktoptext::cannotOpenFileInformative, {"OK"}, false, Alert::Style::Warning});
    }
}

std::string DesktopApp::dataFolder() const { return paths_->applicationSupportFolder(); }

void DesktopApp::installDesktopServices() {
    // The lambda holds the chooser pointer itself, which this object or the caller keeps alive.
    ui_->folderChooser = [chooser = options_.chooser](const FolderRequest& request) {
        return chooser->chooseFolder(request.title, request.startFolder);
    };
    // Bundles opened with the application are installed, with their questions.
    if (!openBundle)
        openBundle = [this](const std::string& path) {
            if (TemplateBundleInstaller::kindOfPath(path) == TemplateBundleInstaller::Kind::None) return false;
            app_->applicationOpenFile(path);
            window_->dataDidChange();
            return true;
        };
    window_->openPaths = [this](const std::vector<std::string>& paths) { openPaths(paths); };
    // When the browser engine is not ready, no printer is made and the controllers' printers are
    // left untouched.
    if (LockedDownWebView::browserEngineReady()) {
        printer_ = std::make_unique<WebEngineHtmlPrinter>();
        app_->reportViewController().htmlPrinter = printer_.get();
        app_->invoiceController().htmlPrinter = printer_.get();
        app_->reminderController().htmlPrinter = printer_.get();
    }
    instance_ = new SingleInstance(dataFolder(), this);
    instance_->pathsReceived = [this](const std::vector<std::string>& paths) { openPaths(paths); };
    // A failure to listen is only logged, and the application carries on.
    if (!instance_->listen()) logger_->log("Could not listen on " + SingleInstance::socketPath(dataFolder()));
}

void DesktopApp::rebuildAddressBook() {
    auto book = VCardAddressBook::fromSettings(*settings_, logger_.get());
    // The records' context holds the book too: both are repointed before the old one goes.
    app_->setAddressBook(book.get());
    addressBook_ = std::move(book);
    app_->companyController().updateAllCompanyAddressBookInfo();
    if (window_) window_->dataDidChange();
}

}  // namespace vantalo
