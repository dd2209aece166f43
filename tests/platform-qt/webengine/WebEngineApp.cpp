#include "support/WebEngineApp.h"

#include <QGuiApplication>
#include <cstdlib>
#include <memory>

#include "WebEngineHtmlPrinter.h"

namespace vantalo::test {

HtmlPrinter& sharedPrinter() {
    static std::unique_ptr<WebEngineHtmlPrinter> printer;
    if (!printer) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        WebEngineHtmlPrinter::prepareProcess();
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        static QGuiApplication* app = new QGuiApplication(argc, argv);
        (void)app;
        printer = std::make_unique<WebEngineHtmlPrinter>();
    }
    return *printer;
}

}  // namespace vantalo::test
