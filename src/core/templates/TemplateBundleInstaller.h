#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vantalo {

class Logger;
class Paths;
class UserInterface;

namespace installtext {
inline constexpr const char* alreadyInstalled = "Template is already installed.";
inline constexpr const char* alreadyInstalledInformative =
    "You are trying to install a template that is already in Vantalo's data folder (%@).";
inline constexpr const char* installInvoiceQuestion = "Do you want to install the invoice theme \u201c%@\u201d?";
inline constexpr const char* installReportQuestion = "Do you want to install the report \u201c%@\u201d?";
inline constexpr const char* replaceInformative =
    "There was already a copy of \u201c%@\u201d in Vantalo's data folder (%@). The previous copy will be moved "
    "to the trash.";
inline constexpr const char* placeInvoiceInformative = "The invoice theme will be placed in Vantalo's data folder (%@).";
inline constexpr const char* placeReportInformative = "The report will be placed in Vantalo's data folder (%@).";
inline constexpr const char* install = "Install";
inline constexpr const char* cancel = "Cancel";
inline constexpr const char* ok = "OK";
inline constexpr const char* couldNotTrash = "Could not move %@/%@ to the trash";
inline constexpr const char* couldNotMoveInvoice = "Could not move %@/%@ to the invoiceTemplateFolder";
inline constexpr const char* couldNotMoveReport = "Could not move %@/%@ to the reportTemplateFolder";
// Our own words for a bundle that is not installed because of what it holds.
inline constexpr const char* cannotInstall = "The template cannot be installed.";
inline constexpr const char* bundleIsLink = "\u201c%@\u201d is a symbolic link, not a folder of its own.";
inline constexpr const char* linkLeaves = "\u201c%@\u201d holds a link that leads outside it: %@";
inline constexpr const char* notAFile = "\u201c%@\u201d holds something that is neither a file nor a folder: %@";
inline constexpr const char* tooManyEntries = "\u201c%@\u201d holds more files than a template may.";
inline constexpr const char* nameNotUTF8 = "The name of the template\u2019s folder is not valid UTF-8 text.";
inline constexpr const char* unreadableBundle = "\u201c%@\u201d cannot be read.";
}  // namespace installtext

// Installing a bundle the user opened with the application.
struct TemplateBundleInstaller {
    enum class Kind { None, InvoiceTheme, ReportTemplate };

    const Paths& paths;
    UserInterface& ui;
    Logger& logger;
    // Moves a file or folder to the desktop's trash; false when it could not.
    std::function<bool(const std::string& path)> moveToTrash;

    // The kind of bundle a path names by its extension; None for any other file.
    static Kind kindOfPath(const std::string& path);

    // Most entries a bundle may hold; past it the bundle is refused, not walked on.
    static constexpr size_t kMaximumEntries = 10'000;

    // Why the bundle at `path` may not be installed, or none: its name is not UTF-8,
    // it is itself a link, or it holds a link that is absolute or leads outside it,
    // or a device, pipe or socket. Links that stay inside travel with the bundle and
    // keep working.
    static std::optional<std::string> contentProblem(const std::string& path);

    // `application:openFile:` without the list rebuild: asks, moves an installed copy
    // of the same name to the trash, moves the bundle into the user folder. The kind
    // installed (the caller then rebuilds that kind's list), or None when nothing was.
    Kind openFile(const std::string& path);
};

}  // namespace vantalo
