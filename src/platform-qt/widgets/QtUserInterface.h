#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "platform/UserInterface.h"

class QProgressDialog;
class QWidget;

namespace vantalo {

namespace qtuitext {
inline constexpr const char* suppressionCheckBox = "Do not show this message again";
}

// Alerts as message boxes over the active window, the desktop's beep, a progress
// window, and the end of editing in the focused field.
class QtUserInterface : public UserInterface {
public:
    QtUserInterface();
    ~QtUserInterface() override;

    AlertResponse runAlert(const Alert& alert) override;
    void beep() override;
    void showProgress(const std::string& title, const std::string& message, double percent) override;
    void hideProgress() override;
    // Commits the focused field (an item view's editor commits as it loses focus);
    // refuses while that field holds text its validator does not accept.
    bool endEditing() override;

    // A window may add its own step (an open sheet's fields, say); it runs first.
    std::function<bool()> extraEndEditing;
    // The folder chooser (the desktop's file dialog, or a test's script); none: no chooser.
    std::function<std::optional<std::string>(const FolderRequest& request)> folderChooser;
    std::optional<std::string> chooseFolder(const FolderRequest& request) override {
        return folderChooser ? folderChooser(request) : std::nullopt;
    }

private:
    std::unique_ptr<QProgressDialog> progress_;
};

}  // namespace vantalo
