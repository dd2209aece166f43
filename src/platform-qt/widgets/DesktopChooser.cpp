/*
 * Backs the file dialogs and desktop hand-off with Qt. Each chooser opens a modal dialog over the
 * active window and turns the empty string Qt returns on cancel into no value. Opening files and
 * pages goes through QDesktopServices.
 */
#include "DesktopChooser.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

namespace vantalo {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
// An empty path is how the dialogs report cancel, so it becomes nullopt.
std::optional<std::string> chosen(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}
}  // namespace

std::optional<std::string> QtDesktopChooser::chooseFileToOpen(const std::string& title, const std::string& filter) {
    return chosen(QFileDialog::getOpenFileName(QApplication::activeWindow(), q(title), QString(), q(filter)));
}

std::optional<std::string> QtDesktopChooser::chooseFolder(const std::string& title, const std::string& start) {
    return chosen(QFileDialog::getExistingDirectory(QApplication::activeWindow(), q(title), q(start)));
}

std::optional<std::string> QtDesktopChooser::chooseFileToSave(const std::string& title, const std::string& suggested) {
    return chosen(QFileDialog::getSaveFileName(QApplication::activeWindow(), q(title), q(suggested)));
}

bool QtDesktopChooser::openFile(const std::string& path) {
    // fromLocalFile makes a file: URL, so the path is never read as some other scheme.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(q(path)));
}

bool QtDesktopChooser::openWebPage(const std::string& url) {
    // StrictMode makes a malformed URL invalid instead of having Qt repair it.
    QUrl u(q(url), QUrl::StrictMode);
    // Only pages: a scheme that runs or opens something else is refused.
    if (!u.isValid() || (u.scheme() != "https" && u.scheme() != "http")) return false;
    return QDesktopServices::openUrl(u);
}

}  // namespace vantalo
