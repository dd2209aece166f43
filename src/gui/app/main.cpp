#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QPalette>
#include <QScreen>
#include <QTimer>

#include "VantaloVersion.h"
#include "WebEngineHtmlPrinter.h"
#include "app/DesktopApp.h"
#include "app/SingleInstance.h"
#include "app/Screenshots.h"
#include "window/MainWindow.h"

namespace {

bool takingScreenshotsInDark() { return qEnvironmentVariable("VANTALO_SCREENSHOT_THEME") == "dark"; }

void useDarkPalette() {
    QApplication::setStyle("Fusion");
    QPalette p;
    const QColor window(45, 45, 48), base(30, 30, 32), text(230, 230, 230), disabled(130, 130, 130);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(53, 132, 228));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, disabled);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    QApplication::setPalette(p);
}

}  // namespace

int main(int argc, char** argv) {
    // Reports and invoices print through the browser engine, which must be set up before the application object.
    vantalo::WebEngineHtmlPrinter::prepareProcess();
    QApplication application(argc, argv);
    QApplication::setApplicationName("Vantalo");
    QApplication::setApplicationDisplayName("Vantalo");
    QApplication::setOrganizationName("Vantalo");
    QApplication::setApplicationVersion(VANTALO_VERSION);
    QApplication::setDesktopFileName("org.vantalo.Vantalo");

    QCommandLineParser parser;
    parser.setApplicationDescription("Billing for freelancers and small firms.");
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption dataDir("data-dir", "Use DIR as the data folder.", "DIR");
    parser.addOption(dataDir);
    // Writes pictures of every window into DIR and quits (for the screenshots script).
    QCommandLineOption screenshots("screenshots", "", "DIR");
    screenshots.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(screenshots);
    parser.addPositionalArgument("PATH", "Invoice themes or report templates to open.", "[PATH...]");
    parser.process(application);

    // The screenshots script shows the windows as a desktop with a dark colour
    // scheme would: the Fusion style with a dark palette.
    if (takingScreenshotsInDark()) useDarkPalette();

    vantalo::DesktopOptions options;
    options.dataDir = parser.value(dataDir).toStdString();
    const bool takingScreenshots = parser.isSet(screenshots);
    options.showWelcome = !takingScreenshots;
    std::vector<std::string> paths;
    for (const QString& p : parser.positionalArguments()) paths.push_back(QDir::current().absoluteFilePath(p).toStdString());
    vantalo::DesktopApp app(options);
    // Already running on this data folder: that one takes the paths (and comes to the front).
    if (!takingScreenshots && vantalo::SingleInstance::handOver(app.dataFolder(), paths)) return 0;
    if (!app.launch()) return 1;
    if (!paths.empty()) QTimer::singleShot(0, &app, [&app, paths] { app.openPaths(paths); });
    if (takingScreenshots) {
        const QString out = parser.value(screenshots);
        QTimer::singleShot(0, &app, [&app, out] {
            vantalo::takeScreenshots(app, out);
            app.window().close();
        });
    }
    const int status = QApplication::exec();
    app.leaveDataToTheSystem();
    return status;
}
