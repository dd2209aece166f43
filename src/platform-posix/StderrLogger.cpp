#include "StderrLogger.h"

#include <cstdio>

namespace vantalo {

void StderrLogger::log(std::string_view line) {
    std::fprintf(stderr, "Vantalo: %.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace vantalo
