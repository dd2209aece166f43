/*
 * Makes a Factur-X PDF. It maps the invoice, returns early if the mapping has errors, prints the
 * invoice's PDF, then has the archiver embed the CII XML along with the title, author, date and
 * paper size. The mapping problems are returned in every outcome, so a caller can show warnings
 * next to a PDF that was made.
 */
#include "einvoice/FacturXPdf.h"

#include "controllers/InvoiceViewController.h"
#include "controllers/PageSetup.h"
#include "einvoice/InvoiceXml.h"
#include "model/DXCompany.h"
#include "model/DXInvoice.h"
#include "model/RecordContext.h"
#include "platform/PdfArchiver.h"

namespace vantalo::einvoice {

FacturXResult facturXPdfOfInvoice(InvoiceViewController& invoices, DXInvoice& invoice, PdfArchiver& archiver,
                                  const Settings& settings, TemplateEngineDelegate* templateErrors) {
    FacturXResult result;
    Mapped mapped = mapInvoice(invoice, Format::FacturX);
    result.problems = mapped.problems;
    if (mapped.hasErrors()) {
        result.error = "the invoice cannot be an e-invoice yet";
        return result;
    }
    PrintResult printed = invoices.pdfOfInvoice(invoice, templateErrors);
    if (!printed.pdf) {
        result.error = "could not make the PDF: " + printed.error;
        return result;
    }
    EmbeddedInvoice embedded;
    embedded.xml = writeCII(mapped.invoice);
    embedded.title = mapped.invoice.number;
    embedded.author = mapped.invoice.seller.name;
    // The embedded date is the sent date when there is one, otherwise the creation date.
    embedded.created = invoice.sentDate().value_or(invoice.createdOn());
    // The paper size comes from the page layout that the settings give for the paper of the
    // invoice's user locale.
    embedded.paper = pageLayoutFromSettings(settings, userLocaleOf(invoice.context()).paper.localeName).paper;
    result.pdf = archiver.embedInvoice(*printed.pdf, embedded, result.error);
    return result;
}

}  // namespace vantalo::einvoice
