/*
 * Renders invoices to HTML or PDF and lists or installs theme bundles for the command-line tool.
 * The two invoice commands share one argument parser and one output writer. Each parses INVOICE
 * and --out, looks the invoice up with findInvoice, and renders it through the invoice controller
 * with template errors streamed as warnings. The result is then printed or written. The PDF path
 * loads a browser-engine printer and lends it to the controller for one call only. Theme listing
 * walks the invoice and report bundle types and prints either JSON or a table.
 */
#include "RenderCommands.h"

#include <filesystem>
#include <fstream>
#include <iostream>

#include "CommandContext.h"
#include "HtmlPrinterLoader.h"
#include "Json.h"
#include "TerminalUserInterface.h"
#include "app/AppController.h"
#include "controllers/InvoiceMailing.h"
#include "controllers/InvoiceViewController.h"
#include "model/DXInvoice.h"
#include "platform/FileOps.h"
#include "platform/HtmlPrinter.h"
#include "platform/Paths.h"
#include "templates/DXTemplateBundle.h"
#include "templates/TemplateBundleInstaller.h"
#include "templates/TemplateEngineDelegate.h"
#include "templates/TemplateMessages.h"
#include "formats/strings.h"

namespace vantalo {

namespace fs = std::filesystem;

namespace {

// Template errors as warnings on the error stream: the rendering goes on.
class StreamTemplateErrors : public TemplateEngineDelegate {
public:
    explicit StreamTemplateErrors(std::ostream& err) : err_(err) {}
    // Each engine error becomes one warning line and the trailing flag is ignored. No template
    // error stops the rendering or changes the command's result.
    void templateEngineEncounteredError(TemplateEngine&, const TemplateEngineError& error, bool) override {
        err_ << "vantalo-cli: warning: "
             << printableForTerminal(
                    template_messages::fillMessage(template_messages::templateErrorLog, {error.description}))
             << "\n";
    }

private:
    std::ostream& err_;
};

// The INVOICE argument and an optional "--out FILE" in any order; false after
// saying what is wrong.
bool parseRenderArguments(CommandContext& c, std::string& invoice, std::string& out) {
    const auto& args = c.invocation.arguments;
    // Example: `--out a.html 42` gives out a.html and invoice 42, while `42 43` fails on 43. A
    // repeated --out keeps the last file given.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--out") {
            // --out as the final word has no value to take, so it is refused rather than read past
            // the end of the arguments.
            if (i + 1 >= args.size()) {
                fail(c, "--out needs a file");
                return false;
            }
            out = args[++i];
        } else if (invoice.empty()) {
            invoice = args[i];
        } else {
            fail(c, "unexpected argument '" + args[i] + "'");
            return false;
        }
    }
    if (invoice.empty()) {
        fail(c, "which invoice?");
        return false;
    }
    return true;
}

int writeOutput(CommandContext& c, const std::string& path, const Bytes& bytes, const char* what) {
    std::error_code ec;
    // symlink_status counts a link as existing even when its target is missing, so a dangling link
    // also needs --yes before it is replaced.
    if (fs::exists(fs::symlink_status(path, ec)) && !c.invocation.yes)
        return fail(c, path + " exists; use --yes to replace it");
    std::string error;
    if (!c.app->services().files.writeFileAtomically(path, bytes, error))
        return fail(c, std::string("could not write the ") + what + " to " + path + ": " + error);
    // The success line goes to the error stream, which keeps standard output free for data.
    c.err << "Wrote " << printableForTerminal(path) << "\n";
    return CommandLineTool::ok;
}

}  // namespace

int invoiceHtml(CommandContext& c) {
    std::string which, out;
    if (!parseRenderArguments(c, which, out)) return CommandLineTool::failed;
    auto invoice = findInvoice(c, which);
    if (!invoice) return CommandLineTool::failed;
    StreamTemplateErrors errors(c.err);
    // Template errors arrive through `errors` as warnings and do not make this command fail. Only
    // a missing result fails it.
    auto html = c.app->invoiceController().htmlRepresentation(*invoice, &errors);
    if (!html) return fail(c, "the invoice's theme could not be read");
    // Without --out the HTML goes to standard output, with no overwrite check.
    if (out.empty()) {
        c.out << *html;
        return CommandLineTool::ok;
    }
    return writeOutput(c, out, Bytes(html->begin(), html->end()), "HTML");
}

int invoicePdf(CommandContext& c) {
    std::string which, out;
    if (!parseRenderArguments(c, which, out)) return CommandLineTool::failed;
    auto invoice = findInvoice(c, which);
    if (!invoice) return CommandLineTool::failed;
    // With no --out the file is named by recommendedFilenameForPDF, relative to the current
    // folder.
    if (out.empty()) out = recommendedFilenameForPDF(*invoice);
    std::error_code ec;
    // Refused before the browser engine starts, not after.
    if (fs::exists(fs::symlink_status(out, ec)) && !c.invocation.yes)
        return fail(c, out + " exists; use --yes to replace it");

    std::string error;
    // The printer is loaded only after the argument, invoice and overwrite checks have passed. A
    // load failure reports the loader's own message.
    std::unique_ptr<HtmlPrinter> printer = loadHtmlPrinter(error);
    if (!printer) return fail(c, error);
    InvoiceViewController& invoices = c.app->invoiceController();
    // The controller holds a raw pointer to the printer only for this one call. It is cleared
    // again before `printer` is destroyed at the end of the function.
    invoices.htmlPrinter = printer.get();
    StreamTemplateErrors errors(c.err);
    PrintResult printed = invoices.pdfOfInvoice(*invoice, &errors);
    invoices.htmlPrinter = nullptr;
    if (!printed.pdf) return fail(c, "could not make the PDF: " + printed.error);
    return writeOutput(c, out, *printed.pdf, "PDF");
}

int themeList(CommandContext& c) {
    const Paths& paths = c.app->services().paths;
    // The first row is the table header. JSON output has no header row.
    std::vector<std::vector<std::string>> rows{{"Name", "Creator", "Kind", "Where", "Folder"}};
    nlohmann::json list = nlohmann::json::array();
    for (const char* extension : {bundletext::invoiceExtension, bundletext::reportExtension}) {
        const std::string builtInFolder = builtInTemplateFolder(paths, extension) + "/";
        for (const auto& bundle : templateBundlesForType(extension, paths)) {
            const std::string path = bundle.pathToBundle().value_or("");
            // This is a starts-with test against the built-in folder plus '/'. A sibling folder
            // whose name merely begins the same way therefore counts as a user folder.
            const bool isBuiltIn = path.rfind(builtInFolder, 0) == 0;
            // Any bundle found under the report extension is a report. Otherwise a reminder theme
            // is "reminder" and anything else is "invoice".
            const char* kind = std::string_view(extension) == bundletext::reportExtension ? "report"
                               : bundle.isReminderTheme()                          ? "reminder"
                                                                                   : "invoice";
            list.push_back({{"name", bundle.templateName().value_or("")},
                            {"creator", bundle.creatorName().value_or("")},
                            {"kind", kind},
                            {"builtIn", isBuiltIn},
                            {"path", path}});
            // The table shows '-' for a missing creator, where the JSON holds an empty string.
            rows.push_back({bundle.templateName().value_or(""), bundle.creatorName().value_or("-"), kind,
                            isBuiltIn ? "built-in" : "user", path});
        }
    }
    if (c.invocation.json)
        c.out << jsonText(list) << "\n";
    else
        printTable(c.out, rows);
    return CommandLineTool::ok;
}

int themeInstall(CommandContext& c) {
    const std::string path = c.invocation.arguments[0];
    std::error_code ec;
    // The name's kind is checked before the folder, so a wrong extension gets the more specific
    // message.
    if (TemplateBundleInstaller::kindOfPath(path) == TemplateBundleInstaller::Kind::None)
        return fail(c, path + " is not a theme (.VOInvoiceTemplate) or report template (.VOReportTemplate)");
    if (!fs::is_directory(path, ec)) return fail(c, "no bundle folder at " + path);
    const fs::path source = fs::absolute(path, ec);
    // The bundle is read from the absolute path, whatever the current folder.
    if (!c.app->applicationOpenFile(source.string())) return CommandLineTool::failed;
    const std::string extension = TemplateBundleInstaller::kindOfPath(path) == TemplateBundleInstaller::Kind::InvoiceTheme
                                      ? bundletext::invoiceExtension
                                      : bundletext::reportExtension;
    const fs::path installed =
        fs::path(userTemplateFolder(c.app->services().paths, extension)) / source.filename();
    // Success is judged from the file system. The source must be gone and the bundle present under
    // the user template folder, or the move is reported as failed.
    if (fs::exists(source, ec) || !fs::exists(installed, ec))
        return fail(c, "could not move " + source.string() + " into " + installed.parent_path().string());
    c.err << "Installed " << printableForTerminal(fs::path(path).filename().string()) << "\n";
    return CommandLineTool::ok;
}

}  // namespace vantalo
