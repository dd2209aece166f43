#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantalo {

// The system log: plain lines, the texts the subsystems give word for word.
class Logger {
public:
    virtual ~Logger() = default;
    virtual void log(std::string_view line) = 0;
};

// Keeps the lines; for tests and for callers that show what was logged.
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
