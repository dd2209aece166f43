#pragma once

#include <optional>
#include <string>

#include "formats/Date.h"
#include "formats/Value.h"
#include "platform/HtmlPrinter.h"

namespace vantalo {

// What goes into an invoice's PDF beside its pages to make it a Factur-X /
// ZUGFeRD invoice: the CII XML and the document's description.
struct EmbeddedInvoice {
    std::string xml;                             // embedded as factur-x.xml
    std::string title;                           // the invoice's number, as the document title
    std::string author;                          // the business
    Date created;                                // the document's dates
    PageLayout::Paper paper = PageLayout::Paper::A4;  // every page gets exactly this size
    std::string conformanceLevel = "EN 16931";   // the Factur-X profile of the XML
};

// Turns a printed PDF into an archival PDF (PDF/A-3b) carrying its electronic
// invoice: the XML as an associated file, the XMP metadata naming PDF/A and
// Factur-X, an sRGB output intent and a document ID.
class PdfArchiver {
public:
    virtual ~PdfArchiver() = default;
    // None, with the reason in `error`, when the PDF cannot be read or the colour
    // profile is missing.
    virtual std::optional<Bytes> embedInvoice(const Bytes& pdf, const EmbeddedInvoice& invoice, std::string& error) = 0;
};

}  // namespace vantalo
