#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "CommandLineTool.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    vantalo::CommandLineTool tool({std::cin, std::cout, std::cerr, isatty(STDIN_FILENO) != 0});
    return tool.run(arguments);
}
