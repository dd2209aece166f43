#pragma once

#include <functional>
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

    // `application:openFile:` without the list rebuild: asks, moves an installed copy
    // of the same name to the trash, moves the bundle into the user folder. The kind
    // installed (the caller then rebuilds that kind's list), or None when nothing was.
    Kind openFile(const std::string& path);
};

}  // namespace vantalo
