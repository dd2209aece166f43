#pragma once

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
};

// Lays HTML out and prints it to PDF without any dialog, page backgrounds
// included. One printer serves a process; each call waits for its PDF.
class HtmlPrinter {
public:
    virtual ~HtmlPrinter() = default;
    virtual PrintResult printToPDF(const HtmlDocument& document, const PageLayout& layout) = 0;
};

}  // namespace vantalo
