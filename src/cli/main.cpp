/*
 * Entry point of the command-line tool: a lone --version argument prints the version and exits,
 * and any other arguments go to CommandLineTool over the standard streams.
 */
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "CommandLineTool.h"
#include "VantaloVersion.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "vantalo-cli " << VANTALO_VERSION << "\n";
        return 0;
    }
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // The last flag tells the tool whether standard input is a terminal.
    vantalo::CommandLineTool tool({std::cin, std::cout, std::cerr, isatty(STDIN_FILENO) != 0});
    tool.setProcessExitsAfterRun(true);
    return tool.run(arguments);
}
