#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "CommandLineTool.h"

namespace vantalo {

class AppController;
class DXInvoice;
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


// What command handlers in other files share with the command table's file.
// Prints "vantalo-cli: <message>" on the error stream; answers CommandLineTool::failed.
int fail(CommandContext& c, const std::string& message);
// Prints rows with columns padded to their widest cell.
void printTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows);
// An invoice by UUID, else by number in the active business; null (after saying
// why) when none or several match.
std::shared_ptr<DXInvoice> findInvoice(CommandContext& c, const std::string& text);

}  // namespace vantalo
