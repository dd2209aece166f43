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
#include "app/AppController.h"
#include "editors/PreferencesWindow.h"
#include "exchange/DataGenerator.h"
#include "editors/WelcomeWindow.h"
#include "platform/Clock.h"
#include "window/MainWindow.h"
#include "SystemClock.h"

namespace vantalo {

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
    options_.chooser = chooser;
    addressBook_ = VCardAddressBook::fromSettings(*settings_);
    files_ = std::make_unique<PosixFileOps>();
    mailHandoff_ = std::make_unique<XdgMailHandoff>(paths_->applicationSupportFolder());
    app_ = std::make_unique<AppController>(AppServices{*settings_, *ui_, *paths_, *clock_, *logger_, *files_, addressBook_.get(), mailHandoff_.get(), &random_});
}

DesktopApp::~DesktopApp() {
    delete window_;
    window_ = nullptr;
}

bool DesktopApp::launch() {
    LaunchResult result = app_->launch();
    if (!result.ok()) {
        if (result.status != LaunchResult::Status::QuitRequested)
            ui_->runAlert({desktoptext::launchFailed, result.message, {"Quit Vantalo"}, false, Alert::Style::Critical});
        return false;
    }
    window_ = new MainWindow(*app_, *ui_, *options_.chooser);
    window_->shouldClose = [this] { return app_->applicationShouldTerminate(); };
    window_->preferencesWindow()->addressBookFolderChanged = [this] { rebuildAddressBook(); };
    window_->createSampleBusiness = [this] {
        // The generator asks first; the new business becomes the active one.
        if (DataGenerator(*app_).createHarborviewWebDesign()) window_->dataDidChange();
    };
    window_->restoreFromLaunch();
    window_->show();

    autosave_ = new QTimer(this);
    autosave_->setInterval(desktoptext::autosaveIntervalMs);
    connect(autosave_, &QTimer::timeout, this, [this] { app_->autosaveTimerFire(); });
    autosave_->start();
    // One undo step per person's event: the group closes when the loop goes idle.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &DesktopApp::endEvent);

    if (options_.showWelcome && settings_->boolForKey(settingkey::showWelcomeWindow))
        window_->welcomeWindow()->showAndRaise();
    return true;
}

void DesktopApp::endEvent() {
    app_->undoManager().endEvent();
    if (window_) window_->validateMenus();
}

void DesktopApp::openPaths(const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        if (openBundle && openBundle(path)) continue;
        ui_->runAlert({QString::fromLatin1(desktoptext::cannotOpenFile).arg(QString::fromStdString(path)).toStdString(),
                       desktoptext::cannotOpenFileInformative, {"OK"}, false, Alert::Style::Warning});
    }
}

void DesktopApp::rebuildAddressBook() {
    auto book = VCardAddressBook::fromSettings(*settings_);
    app_->services().addressBook = book.get();
    addressBook_ = std::move(book);
    app_->companyController().updateAllCompanyAddressBookInfo();
    if (window_) window_->dataDidChange();
}

}  // namespace vantalo
