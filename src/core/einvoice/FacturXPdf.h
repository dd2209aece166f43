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
class TemplateEngineDelegate;
}  // namespace vantalo

namespace vantalo::einvoice {

struct FacturXResult {
    std::optional<Bytes> pdf;       // none when it could not be made
    std::string error;              // why not (the problems too, when they stopped it)
    std::vector<Problem> problems;  // the pre-flight check's findings
};

// The invoice's e-invoice PDF: printed through its theme on the paper the
// settings choose, then turned into a Factur-X (EN 16931) PDF/A-3 carrying the
// same figures as XML. Refused when the pre-flight check finds an error.
FacturXResult facturXPdfOfInvoice(InvoiceViewController& invoices, DXInvoice& invoice, PdfArchiver& archiver,
                                  const Settings& settings, TemplateEngineDelegate* templateErrors = nullptr);

}  // namespace vantalo::einvoice
