#include "StderrLogger.h"

#include <cstdio>
#include <string>

#include "formats/strings.h"

namespace vantalo {

void StderrLogger::log(std::string_view line) {
    // A log line is one line: whatever it quotes cannot start another or steer the terminal.
    std::string shown = printableForTerminal(line);
    std::fprintf(stderr, "Vantalo: %.*s\n", static_cast<int>(shown.size()), shown.data());
}

}  // namespace vantalo
