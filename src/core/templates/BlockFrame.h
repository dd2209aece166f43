#pragma once

#include <memory>
#include <string>
#include <vector>

#include "formats/Value.h"
#include "templates/TemplateRange.h"

namespace vantalo {

class TemplateMarker;

// One open block on the engine's stack.
struct BlockFrame {
    // Words of a tag, shared by every pass through it: a loop opens an if on
    // every row, and copying its words each time would cost more than the if.
    using Words = std::shared_ptr<const std::vector<std::string>>;

    std::string name;  // the marker name that opened the block
    Words endNames;    // marker names that may close it; never null on the stack
    Words args;        // the opening tag's arguments; never null on the stack
    TemplateRange startMarkerRange;     // the opening tag
    ValueDictionary vars;               // variables that belong to this block
    // The marker object that opened the block; decides whether a marker is handed
    // this frame as its current block. Not owned.
    const TemplateMarker* opener = nullptr;
};

}  // namespace vantalo
