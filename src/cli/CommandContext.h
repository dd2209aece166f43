#pragma once

#include <functional>
#include <iosfwd>
#include <vector>

#include "CommandLineTool.h"

namespace vantalo {

class AppController;
class Settings;
class TerminalUserInterface;

// Everything a command works with.
struct CommandContext {
    CommandLineTool::Invocation& invocation;
    std::ostream& out;
    std::ostream& err;
    Settings& settings;
    AppController* app = nullptr;  // none for commands that need no data set
    TerminalUserInterface& ui;
    // What the command shows, run once its changes are saved (so saved fields show).
    std::vector<std::function<void()>> output;
};

}  // namespace vantalo
