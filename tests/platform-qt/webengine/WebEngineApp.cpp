#include "support/WebEngineApp.h"

#include <QGuiApplication>
#include <cstdlib>

#include "WebEngineHtmlPrinter.h"

namespace vantalo::test {

namespace {
QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends: Qt WebEngine shuts down with it.
    static QGuiApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        WebEngineHtmlPrinter::prepareProcess();
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}
}  // namespace

HtmlPrinter& sharedPrinter() {
    application();
    // Constructed only once the application and the engine's own globals exist, so it
    // is destroyed at exit before them. (An empty static pointer made before them was
    // destroyed after them, and its page then tore down into freed engine state.)
    static WebEngineHtmlPrinter printer;
    return printer;
}

}  // namespace vantalo::test
