/*
 * Installs a template bundle the user opened with the application. kindOfPath tells an invoice
 * theme from a report by its extension, contentProblem walks the bundle and refuses links that
 * leave it, special files and oversized trees, and openFile asks the user through alerts, trashes
 * an installed copy of the same name and moves the bundle into the user's template folder with
 * moveItem. Failures after the user agreed are only logged, and the kind is still returned so the
 * caller rebuilds that list.
 */
#include "templates/TemplateBundleInstaller.h"

#include <filesystem>

#include "formats/strings.h"
#include "platform/Leftovers.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/UserInterface.h"
#include "templates/DXTemplateBundle.h"

namespace vantalo {

namespace fs = std::filesystem;

namespace {

// A lone "/" is kept; "a/b.ext//" becomes "a/b.ext", so filename() gives the bundle's name instead
// of an empty one.
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A rename, or across file systems a copy followed by removing the original. The
// copy is made in a folder of its own beside the destination and renamed into place
// whole: a kill while copying leaves that folder (removed by a later run), never a
// partial bundle under the bundle's name.
bool moveItem(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return true;
    // Only a move across file systems falls back to copying; any other rename error fails at once.
    if (ec != std::errc::cross_device_link) return false;
    const fs::path temp = installFolderFor(to.string());
    // Clears whatever an earlier interrupted copy left at the temporary path, so the copy starts
    // into an empty place.
    fs::remove_all(temp, ec);
    fs::copy(from, temp, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    // copy_symlinks keeps links as links, so the inside links contentProblem allowed still point
    // within the moved bundle.
    if (!ec) fs::rename(temp, to, ec);
    if (ec) {
        std::error_code cleanup;
        fs::remove_all(temp, cleanup);
        return false;
    }
    // The original is removed only once the copy is in place; if that removal fails the bundle is
    // installed anyway, so success is reported.
    fs::remove_all(from, ec);
    return true;
}

}  // namespace

std::optional<std::string> TemplateBundleInstaller::contentProblem(const std::string& path) {
    const fs::path bundle = withoutTrailingSlashes(path);
    const std::string name = bundle.filename().string();
    // The folder's name becomes the bundle's name, kept in the store and printed.
    if (!isValidUTF8(name)) return std::string(installtext::nameNotUTF8);
    std::error_code ec;
    // symlink_status looks at the bundle path itself instead of following it, so a bundle that is
    // a link is caught here.
    if (fs::is_symlink(fs::symlink_status(bundle, ec))) return formatWithObjects(installtext::bundleIsLink, {name});
    // The resolved folder is what each inner link is checked against; failing to resolve it means
    // the bundle cannot be read.
    const fs::path base = fs::canonical(bundle, ec);
    if (ec) return formatWithObjects(installtext::unreadableBundle, {name});
    size_t entries = 0;
    fs::recursive_directory_iterator it(bundle, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // Counted before the entry is inspected: the 10,001st entry refuses the bundle without
        // walking further.
        if (++entries > kMaximumEntries) return formatWithObjects(installtext::tooManyEntries, {name});
        const fs::path relative = it->path().lexically_relative(bundle);
        std::error_code statusError;
        fs::file_status status = it->symlink_status(statusError);
        if (statusError) return formatWithObjects(installtext::unreadableBundle, {name});
        if (fs::is_symlink(status)) {
            // An absolute link names the place the bundle comes from, which it leaves.
            std::error_code linkError;
            fs::path target = fs::read_symlink(it->path(), linkError);
            // A link is refused when it cannot be read, is absolute, or resolves outside the
            // bundle's resolved folder.
            if (linkError || target.is_absolute() || !resolvesInsideFolder(base.string(), it->path().string()))
                return formatWithObjects(installtext::linkLeaves, {name, relative.string()});
        } else if (!fs::is_regular_file(status) && !fs::is_directory(status))
            return formatWithObjects(installtext::notAFile, {name, relative.string()});
    }
    // An error from the iterator's start or increment ends the walk early; the bundle is refused
    // rather than passed half checked.
    if (ec) return formatWithObjects(installtext::unreadableBundle, {name});
    return std::nullopt;
}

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
    // The item's name ends with the extension kindOfPath found, so cutting it off leaves the name
    // shown in the alerts.
    const std::string displayName = itemName.substr(0, itemName.size() - extension.size());

    std::error_code ec;
    // A bundle already in the user folder would be moved onto itself; the user is told instead.
    if (fs::weakly_canonical(source, ec) == fs::weakly_canonical(destination, ec) || source == destination) {
        ui.runAlert({installtext::alreadyInstalled, formatWithObjects(installtext::alreadyInstalledInformative, {userFolder}),
                     {installtext::ok}});
        return Kind::None;
    }

    if (auto problem = contentProblem(source.string())) {
        ui.runAlert({installtext::cannotInstall, *problem, {installtext::ok}});
        return Kind::None;
    }

    // symlink_status makes even a dangling link at the destination count as an installed copy to
    // replace.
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
    // Critical style warns that an existing copy will go to the trash.
    question.style = replacing ? Alert::Style::Critical : Alert::Style::Warning;
    // Only the first button, Install, goes on.
    if (ui.runAlert(question).buttonIndex != 0) return Kind::None;

    // The user folder may not exist yet on a first install; a failure here shows up as a failed
    // move below.
    fs::create_directories(userFolder, ec);
    removeInstallLeftovers(userFolder);
    // When the old copy stays, the move below refuses to go over it.
    if (replacing && !(moveToTrash && moveToTrash(destination.string())))
        logger.log(formatWithObjects(installtext::couldNotTrash, {userFolder, itemName}));
    if (!moveItem(source, destination))
        logger.log(formatWithObjects(invoice ? installtext::couldNotMoveInvoice : installtext::couldNotMoveReport,
                                     {source.parent_path().string(), itemName}));
    // Returned even when the move failed, which was only logged.
    return kind;
}

}  // namespace vantalo
