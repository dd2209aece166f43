#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace vantalo {

class AppController;
class Settings;
class TerminalUserInterface;

// `vantalo-cli`: drives the controller operations a desktop shell calls. A command
// that changes data launches the data set as the application does (launch backup,
// writer lock), applies one command as one undo group and saves; a reading command
// loads the store as last saved and never writes.
class CommandLineTool {
public:
    struct Streams {
        std::istream& in;
        std::ostream& out;
        std::ostream& err;
        bool inputIsTerminal = false;
    };

    enum ExitCode { ok = 0, failed = 1, usage = 2 };

    // `settings` replaces the user's settings store (tests); none: the desktop's.
    explicit CommandLineTool(Streams streams, Settings* settings = nullptr);
    ~CommandLineTool();

    int run(const std::vector<std::string>& arguments);

    // The process ends once run returns: the loaded records are left to the
    // system instead of being freed one by one (the writer lock still goes
    // first). A tool that runs several commands in one process keeps freeing them.
    void setProcessExitsAfterRun(bool exits) { processExitsAfterRun_ = exits; }

    // One parsed invocation, handed to a command.
    struct Invocation {
        std::vector<std::string> arguments;  // after the command's words
        bool json = false;
        bool yes = false;
        std::string dataDir;
    };
    struct Command;

private:
    int runCommand(const Command& command, Invocation& invocation);
    int printHelp(const std::string& group);

    Streams streams_;
    Settings* settingsOverride_;
    bool processExitsAfterRun_ = false;
};

}  // namespace vantalo
