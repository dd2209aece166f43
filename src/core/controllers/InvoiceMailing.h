#pragma once

#include <string>
#include <string_view>

namespace vantalo {

class Clock;
class DXInvoice;
class Logger;
class Paths;
class UserInterface;

namespace mailtext {
inline constexpr const char* paidSubject = "Payment Receipt from %@ (%@)";
inline constexpr const char* invoiceSubject = "New Invoice from %@ (%@)";
inline constexpr const char* scriptError = "AppleScript encountered an error: %@";
inline constexpr const char* userScript = "email_invoice_using_user_script";
inline constexpr const char* defaultScript = "email_invoice_using_mail";
inline constexpr const char* installQuestion = "Use a custom AppleScript for Email?";
inline constexpr const char* installQuestionIdentifier = "installCustomEmailScript";
inline constexpr const char* installInformative =
    "Vantalo will copy this script into its data folder (%@) and hand invoices to it instead of to your default mail "
    "program.";
inline constexpr const char* install = "Install";
inline constexpr const char* cancel = "Cancel";
}  // namespace mailtext

// The hand-off script for the user's default mail program: the user's own script
// when one is installed, else the first program name of the table that the
// program's location contains (ignoring case), else the script of the standard
// mail program.
std::string mailScriptForMailProgram(std::string_view mailProgramLocation, bool userScriptInstalled);

// "Payment Receipt from …" for a paid invoice, else "New Invoice from …".
std::string mailSubject(bool invoiceIsPaid, std::string_view businessName, std::string_view invoiceNumber);

// The file name an invoice's PDF is written under: its number with "/" and ":"
// made "_", or its uuid when it has no number; then ".pdf".
std::string recommendedFilenameForPDF(const DXInvoice& invoice);

// Whether the user's own script is in the data folder.
bool userMailScriptIsInstalled(const Paths& paths);

// Installs our template script as the user's own after asking; an existing one is
// first copied to the backup folder with the time in its name. The installed path,
// or empty when the user cancelled or the copy failed (logged).
std::string installCustomEmailScript(const Paths& paths, UserInterface& ui, const Clock& clock, Logger& logger);

}  // namespace vantalo
