#include "HtmlPrinterModule.h"

#include <QGuiApplication>
#include <cstdlib>

#include "WebEngineHtmlPrinter.h"

extern "C" __attribute__((visibility("default"))) vantalo::HtmlPrinter* vantalo_create_html_printer() {
    if (!QCoreApplication::instance()) {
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
