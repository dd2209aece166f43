#include "HtmlPrinterModule.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "WebEngineHtmlPrinter.h"

namespace {
// A command-line tool's error stream is for its user: the engine's start-up
// diagnostics (no GPU offscreen, no runtime folder) stay out of it.
void onlySeriousMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}
}  // namespace

extern "C" __attribute__((visibility("default"))) vantalo::HtmlPrinter* vantalo_create_html_printer() {
    if (!QCoreApplication::instance()) {
        qInstallMessageHandler(onlySeriousMessages);
        if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        vantalo::WebEngineHtmlPrinter::prepareProcess();
        static int argc = 1;
        static char name[] = "vantalo-cli";
        static char* argv[] = {name, nullptr};
        // Lives until the process ends: Qt WebEngine shuts down with it.
        new QGuiApplication(argc, argv);
    }
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
    return new vantalo::WebEngineHtmlPrinter();
}
