#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/Value.h"

namespace vantalo {

// A page to print on: paper and margins in points (1/72 inch).
struct PageLayout {
    enum class Paper { A4, Letter };
    Paper paper = Paper::A4;
    double topMargin = 27;
    double bottomMargin = 27;
    double leftMargin = 54;
    double rightMargin = 54;
};

// HTML to print. The HTML is outside input (client data, installed themes), so the
// printer runs no script and loads nothing but `file:` resources among the
// readable paths: a folder allows what lies inside it, a file itself (the theme's
// folder, the logo cache file, the cache folder).
struct HtmlDocument {
    std::string html;
    std::vector<std::string> readablePaths;
};

struct PrintResult {
    std::optional<Bytes> pdf;               // none when printing failed
    std::string error;                      // why, when it failed
    std::vector<std::string> refusedURLs;   // every request the printer refused
    bool cancelled = false;                 // the progress callback asked to stop
};

// Told, while a document prints, how far it has come in percent (loading is the
// first half; laying the pages out gives no measure and is told as 50 again every
// fraction of a second). Answering false gives the printing up: no PDF, `cancelled`.
using PrintProgress = std::function<bool(int percent)>;

// Lays HTML out and prints it to PDF without any dialog, page backgrounds
// included. One printer serves a process; each call waits for its PDF.
class HtmlPrinter {
public:
    virtual ~HtmlPrinter() = default;
    PrintResult printToPDF(const HtmlDocument& document, const PageLayout& layout) {
        return printToPDF(document, layout, PrintProgress());
    }
    virtual PrintResult printToPDF(const HtmlDocument& document, const PageLayout& layout,
                                   const PrintProgress& progress) = 0;
};

}  // namespace vantalo
