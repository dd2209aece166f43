#pragma once

#include <memory>

#include "platform/HtmlPrinter.h"

namespace vantalo {

// HTML to PDF with Qt WebEngine, one page kept warm for the life of the printer
// and reused for every document. The page is locked down, since the HTML is
// outside input: no JavaScript, plugins, local storage, DNS prefetch or
// navigation away from the document; a request interceptor refuses every URL but
// `file:` ones among the document's readable paths (and inline `data:`).
//
// Needs a QGuiApplication (or QApplication) on the calling thread, made after
// prepareProcess(). printToPDF runs a local event loop until the PDF is made; a
// call made from that loop while one is printing is refused with an error.
class WebEngineHtmlPrinter : public HtmlPrinter {
public:
    // Call before the application object exists: shared GL contexts, and the
    // Chromium sandbox off when running as root (it cannot start there).
    static void prepareProcess();

    WebEngineHtmlPrinter();
    ~WebEngineHtmlPrinter() override;
    WebEngineHtmlPrinter(const WebEngineHtmlPrinter&) = delete;
    WebEngineHtmlPrinter& operator=(const WebEngineHtmlPrinter&) = delete;

    using HtmlPrinter::printToPDF;
    PrintResult printToPDF(const HtmlDocument& document, const PageLayout& layout,
                           const PrintProgress& progress) override;

    // How long one document may take to load and print before it counts as failed:
    // a minute, and two more for each megabyte of HTML (ten years of transactions,
    // 5 MB, lay out for minutes on a slow machine and must still print). With a
    // progress callback there is no limit: the person watching may cancel.
    static constexpr int kTimeoutMilliseconds = 60000;
    static constexpr int kTimeoutMillisecondsPerMegabyte = 120000;
    static int timeoutFor(size_t htmlBytes);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace vantalo
