#pragma once

#include "templates/TemplateEngineDelegate.h"

namespace vantalo {

class Logger;

// The delegate invoice and report rendering give their engine: every template
// error becomes the log line "Template error: <where>: <description>", and the
// rendering goes on with the output produced so far.
class TemplateErrorLogger : public TemplateEngineDelegate {
public:
    explicit TemplateErrorLogger(Logger& logger) : logger_(logger) {}  // not owned

    bool wantsBlockEvents() const override { return false; }
    void templateEngineEncounteredError(TemplateEngine& engine, const TemplateEngineError& error,
                                        bool isContinuing) override;

    // Errors logged since this logger was made.
    int errorCount() const { return errorCount_; }

private:
    Logger& logger_;
    int errorCount_ = 0;
};

}  // namespace vantalo
