#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SystemRandom.h"
#include "platform/UserInterface.h"

class QTimer;

namespace vantalo {

class AddressBook;
class AppController;
class Clock;
class DesktopChooser;
class Logger;
class MainWindow;
class QtUserInterface;
class Settings;
class EnvironmentPaths;
class FileOps;
class MailHandoff;
class SingleInstance;
class WebEngineHtmlPrinter;
struct LaunchResult;

namespace desktoptext {
inline constexpr const char* cannotOpenFile = "Vantalo can not open the file \"%1\".";
inline constexpr const char* cannotOpenFileInformative = "Only invoice themes and report templates can be opened.";
inline constexpr const char* launchFailed = "Vantalo could not open its data.";
inline constexpr const char* restoreBackup = "Restore Backup";
inline constexpr const char* restoreFailed = "The backup could not be restored.";
inline constexpr const char* storeDamagedWhileRunning = "The backup made at launch found the store damaged.";
inline constexpr int autosaveIntervalMs = 60 * 1000;
inline constexpr int recurringIntervalMs = 60 * 60 * 1000;
}  // namespace desktoptext

// How the desktop application is put together; tests replace what a person or
// the clock would supply.
struct DesktopOptions {
    std::string dataDir;                  // --data-dir; empty: the default data folder
    std::string settingsFile;             // empty: the user's settings
    std::shared_ptr<const Clock> clock;   // none: the system clock
    DesktopChooser* chooser = nullptr;    // none: the desktop's file dialogs
    bool showWelcome = true;              // false: never show the welcome window (tests, screenshots)
};

// The desktop application: the seams, the application controller, the main
// window and the two timers (autosave every 60 s; the window runs the to-do tick).
class DesktopApp : public QObject {
    Q_OBJECT
public:
    explicit DesktopApp(DesktopOptions options);
    ~DesktopApp() override;

    // Launches the data set and shows the main window. A launch that cannot go on
    // shows why and says false; the program then ends without touching the data.
    bool launch();
    // For a launch stopped by a damaged store with a good backup: offers to put the
    // backup in place (the damaged store is kept beside it) and launch again.
    std::function<AlertResponse(const Alert&)> askToRestore;
    // Files given on the command line or opened from the desktop.
    void openPaths(const std::vector<std::string>& paths);
    // Opens an invoice theme or report template bundle; none: not offered yet.
    std::function<bool(const std::string& path)> openBundle;

    AppController& controller() { return *app_; }
    MainWindow& window() { return *window_; }
    QtUserInterface& ui() { return *ui_; }
    Settings& settings() { return *settings_; }
    QTimer* autosaveTimer() const { return autosave_; }
    // Every hour (and once at launch): the due recurring invoices.
    QTimer* recurringTimer() const { return recurring_; }
    // Makes the due recurring invoices in one undo step, then hands those of
    // mailing schedules (the tool's too) to the mail program.
    void runRecurringInvoices();
    // The data folder this application works on, and its single-instance socket.
    std::string dataFolder() const;
    SingleInstance* singleInstance() const { return instance_; }
    // The run loop has ended and the data is saved: the windows go as usual, the
    // writer lock is let go, and the records are left for the system to take back
    // with the process instead of being freed one by one (ten years of records
    // would keep a closed window's process alive for a visible moment). A build
    // that checks for leaks frees everything as usual.
    void leaveDataToTheSystem();
    // Closes the undo group of the event just handled (the run loop does this
    // when it goes idle; tests call it between steps).
    void endEvent();
    // Waits for the launch backup started after the window showed, if any, and
    // takes its outcome in (tests; the application lets it run).
    void waitForLaunchBackup();
    // Called on the main thread when the launch backup has ended (made or not).
    std::function<void(bool made)> launchBackupEnded;

private:
    void closeWindows();
    // The launch backup on a worker thread, off the launch path; its end comes
    // back to the main thread through the event loop.
    void startLaunchBackup();
    void finishLaunchBackup();
    void rebuildAddressBook();
    void installDesktopServices();

    DesktopOptions options_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<EnvironmentPaths> paths_;
    std::shared_ptr<const Clock> clock_;
    std::unique_ptr<Logger> logger_;
    std::unique_ptr<FileOps> files_;
    SystemRandom random_;
    std::unique_ptr<AddressBook> addressBook_;
    std::unique_ptr<MailHandoff> mailHandoff_;
    std::unique_ptr<QtUserInterface> ui_;
    bool offerRestore(const LaunchResult& failed);
    std::unique_ptr<DesktopChooser> ownChooser_;
    std::unique_ptr<AppController> app_;
    std::unique_ptr<WebEngineHtmlPrinter> printer_;  // none where the browser engine cannot start
    MainWindow* window_ = nullptr;
    QTimer* autosave_ = nullptr;
    QTimer* recurring_ = nullptr;
    SingleInstance* instance_ = nullptr;
    bool backupConsidered_ = false;
    std::thread backupThread_;
    std::atomic<bool> cancelBackup_{false};
    struct BackupOutcome;
    std::shared_ptr<BackupOutcome> backupOutcome_;
};

}  // namespace vantalo
