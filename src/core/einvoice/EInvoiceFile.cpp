/*
 * Finds the e-invoice format an invoice's client asks for, names the file, and builds it. Factur-X
 * becomes a PDF through facturXPdfOfInvoice unless xmlOnly is set; every other case is XML from
 * mapInvoice and writeXml. Mapping problems come back with the file on both paths, even when the
 * file is made.
 */
#include "einvoice/EInvoiceFile.h"

#include "controllers/InvoiceMailing.h"
#include "einvoice/FacturXPdf.h"
#include "einvoice/InvoiceXml.h"
#include "model/DXCompany.h"
#include "model/DXInvoice.h"
#include "model/EInvoiceFields.h"

namespace vantalo::einvoice {

std::optional<Format> requestedFormat(const DXInvoice& invoice) {
    auto client = invoice.client();
    if (!client) return std::nullopt;
    std::optional<std::string> chosen = client->sideField(einvoicefield::einvoiceFormat);
    if (!chosen)
        if (auto business = client->business()) chosen = business->sideField(einvoicefield::einvoiceFormat);
    // The client's own choice wins over its business's default even when it is "none"; an unknown
    // name gives none through formatNamed.
    if (!chosen || *chosen == "none") return std::nullopt;
    return formatNamed(*chosen);
}

std::string eInvoiceFileName(const DXInvoice& invoice, Format format, bool isPdf) {
    std::string name = recommendedFilenameForPDF(invoice);
    // Only a trailing ".pdf" is dropped, and only when a stem remains: "Invoice 12.pdf" becomes
    // "Invoice 12-xrechnung.xml".
    if (name.size() > 4 && name.ends_with(".pdf")) name.resize(name.size() - 4);
    return name + "-" + std::string(formatName(format)) + (isPdf ? ".pdf" : ".xml");
}

EInvoiceFile makeEInvoiceFile(InvoiceViewController& invoices, DXInvoice& invoice, Format format, PdfArchiver& archiver,
                              const Settings& settings, bool xmlOnly) {
    EInvoiceFile file;
    file.format = format;
    // Only Factur-X has a PDF form, so xmlOnly makes no difference for the other formats.
    file.isPdf = format == Format::FacturX && !xmlOnly;
    file.fileName = eInvoiceFileName(invoice, format, file.isPdf);
    if (file.isPdf) {
        FacturXResult made = facturXPdfOfInvoice(invoices, invoice, archiver, settings);
        file.problems = std::move(made.problems);
        file.bytes = std::move(made.pdf);
        file.error = std::move(made.error);
        return file;
    }
    Mapped mapped = mapInvoice(invoice, format);
    // The error test is read before problems is moved out of mapped.
    const bool refused = mapped.hasErrors();
    file.problems = std::move(mapped.problems);
    if (refused) {
        file.error = "the invoice cannot be an e-invoice yet";
        return file;
    }
    const std::string xml = writeXml(mapped.invoice);
    file.bytes.emplace(xml.begin(), xml.end());
    return file;
}

}  // namespace vantalo::einvoice
