/*
 * Implements the `invoice check` and `invoice einvoice` commands along one shared path.
 * parseArguments reads the invoice reference and options, findInvoice resolves the reference,
 * chosenFormat picks the named format or the client's, and einvoice::mapInvoice produces the
 * findings. The check prints those findings as text or JSON. The writer sends the findings to the
 * error stream and stops on any error. It then refuses an existing output path without --yes,
 * starts the HTML printer only for a Factur-X PDF, builds the file through the invoice controller
 * and writes it through the file service.
 */
#include "EInvoiceCommands.h"

#include <filesystem>

#include "CommandContext.h"
#include "HtmlPrinterLoader.h"
#include "Json.h"
#include "QpdfArchiver.h"
#include "app/AppController.h"
#include "controllers/InvoiceMailing.h"
#include "controllers/InvoiceViewController.h"
#include "einvoice/EInvoiceFile.h"
#include "einvoice/InvoiceMapping.h"
#include "einvoice/InvoiceXml.h"
#include "model/DXInvoice.h"
#include "platform/FileOps.h"
#include "platform/HtmlPrinter.h"

namespace vantalo {

namespace fs = std::filesystem;

namespace {

struct EInvoiceArguments {
    std::string invoice;
    std::optional<std::string> format;
    std::string out;
    bool xmlOnly = false;  // a Factur-X invoice's XML without its PDF
};

// Options may come in any order. The first bare word becomes the invoice and a second one is
// refused. With allowOut false, --out and --xml are not options, so they count as bare words: `17
// --out x` takes 17 as the invoice, then fails on '--out' as unexpected.
bool parseArguments(CommandContext& c, EInvoiceArguments& a, bool allowOut) {
    const auto& args = c.invocation.arguments;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--format" || (allowOut && args[i] == "--out")) {
            if (i + 1 >= args.size()) {
                fail(c, args[i] + " needs a value");
                return false;
            }
            (args[i] == "--format" ? a.format.emplace() : a.out) = args[i + 1];
            // Steps past the value so it is not taken as the invoice.
            ++i;
        } else if (allowOut && args[i] == "--xml") {
            a.xmlOnly = true;
        } else if (a.invoice.empty()) {
            a.invoice = args[i];
        } else {
            fail(c, "unexpected argument '" + args[i] + "'");
            return false;
        }
    }
    if (a.invoice.empty()) {
        fail(c, "which invoice?");
        return false;
    }
    return true;
}

// The format named, else the client's; none after saying why.
std::optional<einvoice::Format> chosenFormat(CommandContext& c, const EInvoiceArguments& a, const DXInvoice& invoice) {
    // An explicit --format wins even for a client whose setting is none. An unknown name returns
    // an empty optional after the message.
    if (a.format) {
        auto format = einvoice::formatNamed(*a.format);
        if (!format) fail(c, "unknown format '" + *a.format + "' (facturx, xrechnung, ubl or xrechnung-ubl)");
        return format;
    }
    auto format = einvoice::preferredFormat(invoice);
    if (!format) fail(c, "the client takes no e-invoices (einvoiceFormat=none); name one with --format");
    return format;
}

// The same word labels a finding in JSON, in the check's text output and on the writer's error
// stream.
std::string severityWord(const einvoice::Problem& p) { return p.isError() ? "error" : "warning"; }

}  // namespace

int invoiceCheck(CommandContext& c) {
    EInvoiceArguments a;
    if (!parseArguments(c, a, false)) return CommandLineTool::failed;
    auto invoice = findInvoice(c, a.invoice);
    if (!invoice) return CommandLineTool::failed;
    auto format = chosenFormat(c, a, *invoice);
    if (!format) return CommandLineTool::failed;
    einvoice::Mapped mapped = einvoice::mapInvoice(*invoice, *format);
    if (c.invocation.json) {
        // Starts from an explicit array so an invoice without findings prints "problems": []
        // rather than null.
        nlohmann::json list = nlohmann::json::array();
        for (const auto& p : mapped.problems) list.push_back({{"severity", severityWord(p)}, {"text", p.text}});
        c.out << nlohmann::json{{"format", std::string(einvoice::formatName(*format))}, {"problems", list}}.dump(2)
              << "\n";
    } else if (mapped.problems.empty()) {
        c.out << "No problems for " << einvoice::formatName(*format) << ".\n";
    } else {
        for (const auto& p : mapped.problems) c.out << severityWord(p) << ": " << p.text << "\n";
    }
    // The exit status follows the findings whatever the output mode: warnings alone give ok, and
    // an error gives failed, in JSON too.
    return mapped.hasErrors() ? CommandLineTool::failed : CommandLineTool::ok;
}

int invoiceEInvoice(CommandContext& c) {
    EInvoiceArguments a;
    if (!parseArguments(c, a, true)) return CommandLineTool::failed;
    auto invoice = findInvoice(c, a.invoice);
    if (!invoice) return CommandLineTool::failed;
    auto format = chosenFormat(c, a, *invoice);
    if (!format) return CommandLineTool::failed;
    // The check runs before the browser engine starts, and tells every finding.
    einvoice::Mapped mapped = einvoice::mapInvoice(*invoice, *format);
    for (const auto& p : mapped.problems) c.err << "vantalo-cli: " << severityWord(p) << ": " << p.text << "\n";
    if (mapped.hasErrors()) return fail(c, "the e-invoice was not written; `invoice check` lists what is missing");

    // Only Factur-X without --xml yields a PDF. Every other format, and Factur-X with --xml, gives
    // bare XML, so the printer is never loaded for them.
    const bool pdf = *format == einvoice::Format::FacturX && !a.xmlOnly;
    std::string out = a.out;
    // Without --out, the name is derived from the invoice and format and differs when a PDF is
    // made.
    if (out.empty()) out = einvoice::eInvoiceFileName(*invoice, *format, pdf);
    // With the error code, symlink_status does not throw. A dangling symlink still counts as
    // existing, so replacing it also needs --yes.
    std::error_code ec;
    // Refused before the browser engine starts, not after.
    if (fs::exists(fs::symlink_status(out, ec)) && !c.invocation.yes)
        return fail(c, out + " exists; use --yes to replace it");
    std::unique_ptr<HtmlPrinter> printer;
    InvoiceViewController& invoices = c.app->invoiceController();
    if (pdf) {
        std::string error;
        printer = loadHtmlPrinter(error);
        if (!printer) return fail(c, error);
        // The controller only borrows the printer for the make call. The pointer is cleared right
        // after, before the unique_ptr frees the printer on return.
        invoices.htmlPrinter = printer.get();
    }
    QpdfArchiver archiver;
    einvoice::EInvoiceFile made = einvoice::makeEInvoiceFile(invoices, *invoice, *format, archiver, c.settings, a.xmlOnly);
    invoices.htmlPrinter = nullptr;
    // An empty result carries its reason in made.error.
    if (!made.bytes) return fail(c, made.error);
    const Bytes& bytes = *made.bytes;
    std::string error;
    if (!c.app->services().files.writeFileAtomically(out, bytes, error))
        return fail(c, "could not write the e-invoice to " + out + ": " + error);
    // The confirmation goes to the error stream, as the findings do, leaving standard output
    // empty.
    c.err << "Wrote " << out << "\n";
    return CommandLineTool::ok;
}

}  // namespace vantalo
