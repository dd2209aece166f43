#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantalo {

// A question or notice shown to the user.
struct Alert {
    enum class Style { Warning, Informational, Critical };
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;   // first is the default; "OK" when empty
    bool showsSuppressionButton = false;  // the platform's "Do not show this message again" box
    Style style = Style::Warning;
    // A name for the question that stays when its wording changes; empty for notices.
    std::string identifier = {};
};

struct AlertResponse {
    int buttonIndex = 0;             // index into Alert::buttons
    bool suppressionChecked = false; // state of the suppression box when closed
};

// The title of the button the answer chose; empty when it names none.
inline std::string chosenButton(const Alert& alert, const AlertResponse& response) {
    if (response.buttonIndex < 0 || size_t(response.buttonIndex) >= alert.buttons.size()) return {};
    return alert.buttons[size_t(response.buttonIndex)];
}

// A folder chooser: one folder, folders only.
struct FolderRequest {
    std::string title;        // "Choose a Folder"
    std::string prompt;       // the confirming button, "Choose"
    std::string startFolder;  // where the chooser opens
    bool canCreateFolders = true;
};

// What controllers ask of the window system. Tests answer with a script.
class UserInterface {
public:
    virtual ~UserInterface() = default;
    virtual AlertResponse runAlert(const Alert& alert) = 0;
    virtual void beep() = 0;
    virtual void showProgress(const std::string& title, const std::string& message, double percent) = 0;
    virtual void hideProgress() = 0;
    // Commits the text editing in progress; false when a field holds an invalid value.
    virtual bool endEditing() = 0;
    // The folder the user chose; none when cancelled or where no chooser exists.
    virtual std::optional<std::string> chooseFolder(const FolderRequest& request) { return std::nullopt; }
};

}  // namespace vantalo
