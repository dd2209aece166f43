#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/UserInterface.h"

namespace vantalo::test {

// Answers alerts from a queue (the first button, unchecked, when it runs dry) and
// records everything it was asked.
class ScriptedUserInterface : public UserInterface {
public:
    AlertResponse runAlert(const Alert& alert) override {
        alerts.push_back(alert);
        if (answers.empty()) return {};
        AlertResponse r = answers.front();
        answers.pop_front();
        return r;
    }
    void beep() override { ++beeps; }
    void showProgress(const std::string& title, const std::string&, double) override { progressTitles.push_back(title); }
    void hideProgress() override {}
    bool endEditing() override { return canEndEditing; }
    std::optional<std::string> chooseFolder(const FolderRequest& request) override {
        folderRequests.push_back(request);
        return chosenFolder;
    }

    // Queues an answer: the button with that title, and the suppression box.
    void answer(int buttonIndex, bool suppress = false) { answers.push_back({buttonIndex, suppress}); }

    std::deque<AlertResponse> answers;
    std::vector<Alert> alerts;
    std::vector<std::string> progressTitles;
    int beeps = 0;
    bool canEndEditing = true;
    std::optional<std::string> chosenFolder;  // none: the chooser is cancelled
    std::vector<FolderRequest> folderRequests;
};

}  // namespace vantalo::test
