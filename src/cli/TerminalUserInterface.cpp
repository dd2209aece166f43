/*
 * Carries out the tool's alerts and progress on the terminal's error stream. runAlert prints an
 * alert with at most one button as a notice. A question is settled in this order: a preset answer
 * for its identifier, then --yes choosing the first button, then refusal when not interactive, and
 * finally a numbered prompt read from the input stream. Every refusal chooses the last button and
 * sets refusedQuestion, which callers read afterwards.
 */
#include "TerminalUserInterface.h"

#include <istream>
#include <ostream>
#include <string>

#include "formats/strings.h"

namespace vantalo {

TerminalUserInterface::TerminalUserInterface(std::istream& in, std::ostream& err, bool assumeYes, bool interactive)
    : in_(in), err_(err), assumeYes_(assumeYes), interactive_(interactive) {}

AlertResponse TerminalUserInterface::runAlert(const Alert& alert) {
    // The message is recorded for every alert, notices included, before any return.
    lastMessage = alert.messageText;
    lastInformative = alert.informativeText;
    if (alert.buttons.size() <= 1) {
        // A notice: shown, nothing to decide.
        err_ << printableForTerminal(alert.messageText, TerminalText::Message);
        if (!alert.informativeText.empty())
            err_ << "\n" << printableForTerminal(alert.informativeText, TerminalText::Message);
        err_ << "\n";
        // A notice returns a default response, with no button chosen.
        return {};
    }
    // A preset whose title matches no button falls through to the remaining rules.
    if (auto preset = presetAnswers.find(alert.identifier); !alert.identifier.empty() && preset != presetAnswers.end())
        for (size_t i = 0; i < alert.buttons.size(); ++i)
            if (alert.buttons[i] == preset->second) return {int(i), false};
    if (assumeYes_) return {0, false};
    if (!interactive_) {
        refusedQuestion = true;
        return {int(alert.buttons.size()) - 1, false};
    }
    err_ << printableForTerminal(alert.messageText, TerminalText::Message) << "\n";
    if (!alert.informativeText.empty())
        err_ << printableForTerminal(alert.informativeText, TerminalText::Message) << "\n";
    for (size_t i = 0; i < alert.buttons.size(); ++i) err_ << "  " << (i + 1) << ") " << alert.buttons[i] << "\n";
    err_ << "Choose 1-" << alert.buttons.size() << ": " << std::flush;
    std::string line;
    if (std::getline(in_, line)) {
        try {
            // Example with three buttons: '2' gives index 1. '7' is out of range and 'abc' throws,
            // and both end as refused with index 2. std::stoi accepts leading digits, so '2x' also
            // gives index 1. End of input is refused too.
            int choice = std::stoi(line);
            if (choice >= 1 && choice <= int(alert.buttons.size())) return {choice - 1, false};
        } catch (...) {
        }
    }
    refusedQuestion = true;
    return {int(alert.buttons.size()) - 1, false};
}

void TerminalUserInterface::showProgress(const std::string& title, const std::string& message, double) {
    // The percentage is ignored, and each call prints one line.
    err_ << printableForTerminal(title, TerminalText::Message) << ": " << printableForTerminal(message, TerminalText::Message)
         << "\n";
}

}  // namespace vantalo
