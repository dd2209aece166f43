#pragma once

#include <iosfwd>
#include <map>
#include <string>

#include "platform/UserInterface.h"

namespace vantalo {

// Alerts on a terminal. A question (an alert with more than one button) is
// confirmed by --yes, asked when standard input is a terminal, and otherwise
// refused: its last button ("Cancel") is chosen and `refusedQuestion` set, so the
// tool can exit with an error instead of acting without consent.
class TerminalUserInterface : public UserInterface {
public:
    TerminalUserInterface(std::istream& in, std::ostream& err, bool assumeYes, bool interactive);

    AlertResponse runAlert(const Alert& alert) override;
    void beep() override {}
    void showProgress(const std::string& title, const std::string& message, double percent) override;
    void hideProgress() override {}
    bool endEditing() override { return true; }

    // Questions that are choices rather than consent, answered by the command's own
    // options: the title of the button to choose, by the question's identifier.
    // They never count as refused.
    std::map<std::string, std::string> presetAnswers;
    bool refusedQuestion = false;
    std::string lastMessage;  // the last alert shown, for the error line of a refused command
    std::string lastInformative;  // and its informative text (a failed save's SQLite codes and messages)

private:
    std::istream& in_;
    std::ostream& err_;
    bool assumeYes_;
    bool interactive_;
};

}  // namespace vantalo
