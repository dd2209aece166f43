#pragma once

#include <string_view>

#include "platform/Logger.h"

namespace vantalo {

// Writes each line to standard error; the desktop session's journal collects it.
class StderrLogger : public Logger {
public:
    void log(std::string_view line) override;
};

}  // namespace vantalo
