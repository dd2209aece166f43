#pragma once

#include <optional>
#include <string>
#include <vector>

#include "einvoice/InvoiceMapping.h"
#include "formats/Value.h"

namespace vantalo {
class DXInvoice;
class InvoiceViewController;
class PdfArchiver;
class Settings;
}  // namespace vantalo

namespace vantalo::einvoice {

// The format the client chose for its invoices, else its business's default;
// none when neither chose one or the choice is "none". Publishing and e-mail send
// an e-invoice only then (a freelancer whose clients take PDFs is not asked for
// VAT identifiers).
std::optional<Format> requestedFormat(const DXInvoice& invoice);

// "<the invoice's PDF name>-<format>.pdf" (or .xml).
std::string eInvoiceFileName(const DXInvoice& invoice, Format format, bool isPdf);

// The e-invoice as a file: a Factur-X PDF (or, with xmlOnly, its XML alone), or
// the XML of the other formats.
struct EInvoiceFile {
    Format format = Format::FacturX;
    bool isPdf = false;
    std::string fileName;        // the invoice's PDF name with "-<format>" and .pdf or .xml
    std::optional<Bytes> bytes;  // none when it could not be made
    std::string error;           // why not
    std::vector<Problem> problems;
};
EInvoiceFile makeEInvoiceFile(InvoiceViewController& invoices, DXInvoice& invoice, Format format, PdfArchiver& archiver,
                              const Settings& settings, bool xmlOnly = false);

}  // namespace vantalo::einvoice
