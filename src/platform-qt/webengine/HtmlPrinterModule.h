#pragma once

// The entry point of the module libvantalo-pdf.so, looked up with dlsym: makes the
// Qt application object when the process has none (headless unless a platform is
// named) and a WebEngineHtmlPrinter, owned by the caller. Null when the process
// already has a non-GUI Qt application object.
namespace vantalo {
class HtmlPrinter;
}

extern "C" vantalo::HtmlPrinter* vantalo_create_html_printer();



