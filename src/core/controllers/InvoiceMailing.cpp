/*
 * Helpers for handing an invoice to a mail program: pick the hand-off script from the mail
 * program's location, build the subject line, derive the PDF's file name, and detect or install
 * the user's own script in the application support folder. The functions share no state.
 * installCustomEmailScript asks the person first. It then copies any script already installed to a
 * backup under a time-stamped name, copies the bundled template over it and makes it executable.
 */
#include "controllers/InvoiceMailing.h"

#include <ctime>
#include <filesystem>

#include "formats/strings.h"
#include "model/DXInvoice.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/UserInterface.h"

namespace vantalo {

namespace fs = std::filesystem;

// An installed user script wins before any table lookup, so installing one overrides the detection
// for every mail program.
std::string mailScriptForMailProgram(std::string_view location, bool userScriptInstalled) {
    if (userScriptInstalled) return mailtext::userScript;
    static const std::pair<const char*, const char*> table[] = {
        {"Entourage", "email_invoice_using_entourage"}, {"Mailplane", "email_invoice_using_mailplane"},
        {"Mailsmith", "email_invoice_using_mailsmith"}, {"Eudora", "email_invoice_using_eudora"},
        {"Sparrow", "email_invoice_using_sparrow"},     {"AirMail", "email_invoice_using_airmail"},
        {"Postbox", "email_invoice_using_postbox"},     {"Outlook", "email_invoice_using_outlook"},
    };
    // Rows are tried in table order and the first name found in the location is taken, so a
    // location naming two programs gets the earlier row's script.
    for (const auto& [name, script] : table)
        if (containsString(location, name, true)) return script;
    return mailtext::defaultScript;
}

std::string mailSubject(bool invoiceIsPaid, std::string_view businessName, std::string_view invoiceNumber) {
    return formatWithObjects(invoiceIsPaid ? mailtext::paidSubject : mailtext::invoiceSubject,
                             {businessName, invoiceNumber});
}

std::string recommendedFilenameForPDF(const DXInvoice& invoice) {
    const auto& number = invoice.invoiceNumber();
    // An absent or empty number falls back to the uuid, so the name is never just ".pdf".
    if (!number || number->empty()) return invoice.uuid() + ".pdf";
    std::string name = *number;
    // Slash and colon act as path separators, so they are replaced: number "A/7:2" gives
    // "A_7_2.pdf".
    for (char& ch : name)
        if (ch == '/' || ch == ':') ch = '_';
    return name + ".pdf";
}

bool userMailScriptIsInstalled(const Paths& paths) {
    // The error_code overload turns a failed check into false instead of an exception.
    std::error_code ec;
    return fs::exists(fs::path(paths.applicationSupportFolder()) / mailtext::userScript, ec);
}

std::string installCustomEmailScript(const Paths& paths, UserInterface& ui, const Clock& clock, Logger& logger) {
    Alert question{mailtext::installQuestion,
                   formatWithObjects(mailtext::installInformative, {paths.applicationSupportFolder()}),
                   {mailtext::install, mailtext::cancel}};
    question.identifier = mailtext::installQuestionIdentifier;
    // Any answer other than the Install button returns empty before a file is touched.
    if (chosenButton(question, ui.runAlert(question)) != mailtext::install) return "";

    fs::path folder = paths.applicationSupportFolder();
    fs::path installed = folder / mailtext::userScript;
    std::error_code ec;
    if (fs::exists(installed, ec)) {
        std::time_t t = static_cast<std::time_t>(clock.now().secondsSince1970);
        std::tm local{};
        localtime_r(&t, &local);
        char stamp[64];
        // Local time as month-day-year, hours-minutes-seconds and zone offset, with hyphens so the
        // stamp is usable in a file name.
        std::strftime(stamp, sizeof stamp, "%m-%d-%Y %H-%M-%S %z", &local);
        fs::path backup = folder / "Backup" / (std::string(mailtext::userScript) + "_" + stamp);
        fs::create_directories(backup.parent_path(), ec);
        // skip_existing keeps a backup already made within the same second. `ec` is reassigned by
        // the install copy below, so a failed backup does not stop the install.
        fs::copy_file(installed, backup, fs::copy_options::skip_existing, ec);
    }
    fs::path source = fs::path(paths.resourcesFolder()) / "mail" / mailtext::userScript;
    fs::copy_file(source, installed, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        logger.log("Could not install the mail script: " + ec.message());
        return "";
    }
    // Adds execute bits for owner and group. The result of this call is not checked, so the
    // installed path is returned either way.
    fs::permissions(installed, fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add, ec);
    return installed.string();
}

}  // namespace vantalo
