#pragma once

#include <memory>
#include <string>

namespace vantalo {

class HtmlPrinter;

// Loads the PDF module (libvantalo-pdf.so) on demand, so that only rendering pays
// for the browser engine. Looked for at $VANTALO_PDF_MODULE, beside the program
// (a build tree), then in the installed <libdir>/vantalo. Null with `error` set
// when it cannot be loaded.
std::unique_ptr<HtmlPrinter> loadHtmlPrinter(std::string& error);

}  // namespace vantalo
