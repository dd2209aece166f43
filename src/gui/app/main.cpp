#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QScreen>
#include <QTimer>

#include "app/DesktopApp.h"
#include "app/Screenshots.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Vantalo");
    QApplication::setApplicationDisplayName("Vantalo");
    QApplication::setOrganizationName("Vantalo");
    QApplication::setApplicationVersion(VANTALO_VERSION);
    QApplication::setDesktopFileName("vantalo");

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

    vantalo::DesktopOptions options;
    options.dataDir = parser.value(dataDir).toStdString();
    const bool takingScreenshots = parser.isSet(screenshots);
    options.showWelcome = !takingScreenshots;
    vantalo::DesktopApp app(options);
    if (!app.launch()) return 1;
    std::vector<std::string> paths;
    for (const QString& p : parser.positionalArguments()) paths.push_back(QDir::current().absoluteFilePath(p).toStdString());
    if (!paths.empty()) QTimer::singleShot(0, &app, [&app, paths] { app.openPaths(paths); });
    if (takingScreenshots) {
        const QString out = parser.value(screenshots);
        QTimer::singleShot(0, &app, [&app, out] {
            vantalo::takeScreenshots(app, out);
            app.window().close();
        });
    }
    return QApplication::exec();
}
