#pragma once

#include "templates/BlockFrame.h"
#include "templates/TemplateEngineError.h"

namespace vantalo {

class TemplateEngine;

// Told of block boundaries, errors and the end of a run. Every operation is
// optional; the defaults do nothing.
class TemplateEngineDelegate {
public:
    virtual ~TemplateEngineDelegate() = default;

    // Whether the two block events below are wanted; a delegate that never
    // looks at blocks says no, and the engine may leave them untold for blocks
    // inside output that is off.
    virtual bool wantsBlockEvents() const { return true; }
    // After a block was opened.
    virtual void templateEngineBlockStarted(TemplateEngine& engine, const BlockFrame& block) {}
    // Before the block is removed.
    virtual void templateEngineBlockEnded(TemplateEngine& engine, const BlockFrame& block) {}
    // At the end of every run.
    virtual void templateEngineFinishedProcessingTemplate(TemplateEngine& engine) {}
    virtual void templateEngineEncounteredError(TemplateEngine& engine, const TemplateEngineError& error,
                                                bool isContinuing) {}
};

}  // namespace vantalo
