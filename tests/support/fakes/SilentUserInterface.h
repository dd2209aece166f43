#pragma once

#include <string>

#include "platform/UserInterface.h"

namespace vantalo {

// Nobody at the screen: every alert gets the first button, editing always ends.
// For benchmarks and tools that must not stop on a question.
struct SilentUserInterface : UserInterface {
    AlertResponse runAlert(const Alert&) override { return {}; }
    void beep() override {}
    void showProgress(const std::string&, const std::string&, double) override {}
    void hideProgress() override {}
    bool endEditing() override { return true; }
};

}  // namespace vantalo
