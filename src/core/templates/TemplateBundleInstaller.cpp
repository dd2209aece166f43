#include "templates/TemplateBundleInstaller.h"

#include <filesystem>

#include "formats/strings.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/UserInterface.h"
#include "templates/DXTemplateBundle.h"

namespace vantalo {

namespace fs = std::filesystem;

namespace {

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A rename, or across file systems a copy followed by removing the original.
bool moveItem(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return true;
    if (ec != std::errc::cross_device_link) return false;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        fs::remove_all(to, ec);
        return false;
    }
    fs::remove_all(from, ec);
    return true;
}

}  // namespace

TemplateBundleInstaller::Kind TemplateBundleInstaller::kindOfPath(const std::string& path) {
    std::string p = withoutTrailingSlashes(path);
    if (endsWith(p, bundletext::invoiceExtension)) return Kind::InvoiceTheme;
    if (endsWith(p, bundletext::reportExtension)) return Kind::ReportTemplate;
    return Kind::None;
}

TemplateBundleInstaller::Kind TemplateBundleInstaller::openFile(const std::string& openedPath) {
    const Kind kind = kindOfPath(openedPath);
    if (kind == Kind::None) return Kind::None;
    const bool invoice = kind == Kind::InvoiceTheme;
    const std::string extension = invoice ? bundletext::invoiceExtension : bundletext::reportExtension;

    const fs::path source = withoutTrailingSlashes(openedPath);
    const std::string itemName = source.filename().string();
    const std::string userFolder = userTemplateFolder(paths, extension);
    const fs::path destination = fs::path(userFolder) / itemName;
    const std::string displayName = itemName.substr(0, itemName.size() - extension.size());

    std::error_code ec;
    if (fs::weakly_canonical(source, ec) == fs::weakly_canonical(destination, ec) || source == destination) {
        ui.runAlert({installtext::alreadyInstalled, formatWithObjects(installtext::alreadyInstalledInformative, {userFolder}),
                     {installtext::ok}});
        return Kind::None;
    }

    const bool replacing = fs::exists(fs::symlink_status(destination, ec));
    Alert question;
    question.messageText =
        formatWithObjects(invoice ? installtext::installInvoiceQuestion : installtext::installReportQuestion,
                          {displayName});
    question.informativeText =
        replacing ? formatWithObjects(installtext::replaceInformative, {displayName, userFolder})
                  : formatWithObjects(invoice ? installtext::placeInvoiceInformative : installtext::placeReportInformative,
                                      {userFolder});
    question.buttons = {installtext::install, installtext::cancel};
    question.style = replacing ? Alert::Style::Critical : Alert::Style::Warning;
    if (ui.runAlert(question).buttonIndex != 0) return Kind::None;

    fs::create_directories(userFolder, ec);
    if (replacing && !(moveToTrash && moveToTrash(destination.string())))
        logger.log(formatWithObjects(installtext::couldNotTrash, {userFolder, itemName}));
    if (!moveItem(source, destination))
        logger.log(formatWithObjects(invoice ? installtext::couldNotMoveInvoice : installtext::couldNotMoveReport,
                                     {source.parent_path().string(), itemName}));
    return kind;
}

}  // namespace vantalo
