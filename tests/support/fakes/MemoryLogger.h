#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Logger.h"

namespace vantalo {

// Keeps the lines, for a test to look at what was logged.
class MemoryLogger : public Logger {
public:
    void log(std::string_view line) override { lines.emplace_back(line); }
    bool contains(std::string_view text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};

}  // namespace vantalo
