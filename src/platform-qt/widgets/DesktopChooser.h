#pragma once

#include <optional>
#include <string>

namespace vantalo {

// What the person picks in the desktop's file dialogs, and handing files and
// pages to the desktop. Tests put a scripted chooser in its place.
class DesktopChooser {
public:
    virtual ~DesktopChooser() = default;
    // `filter` in the dialog's form: "Images (*.png *.jpg)".
    virtual std::optional<std::string> chooseFileToOpen(const std::string& title, const std::string& filter) = 0;
    virtual std::optional<std::string> chooseFolder(const std::string& title, const std::string& start) = 0;
    virtual std::optional<std::string> chooseFileToSave(const std::string& title, const std::string& suggestedPath) = 0;
    // Opens a file with its viewer, or a web page in the browser; false on failure.
    virtual bool openFile(const std::string& path) = 0;
    virtual bool openWebPage(const std::string& url) = 0;
};

class QtDesktopChooser : public DesktopChooser {
public:
    std::optional<std::string> chooseFileToOpen(const std::string& title, const std::string& filter) override;
    std::optional<std::string> chooseFolder(const std::string& title, const std::string& start) override;
    std::optional<std::string> chooseFileToSave(const std::string& title, const std::string& suggestedPath) override;
    bool openFile(const std::string& path) override;
    bool openWebPage(const std::string& url) override;
};

}  // namespace vantalo
