#pragma once

#include <string_view>

namespace vantalo {

// The system log: plain lines, the texts the subsystems give word for word.
class Logger {
public:
    virtual ~Logger() = default;
    virtual void log(std::string_view line) = 0;
};

}  // namespace vantalo
