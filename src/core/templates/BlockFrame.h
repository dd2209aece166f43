#pragma once

#include <string>
#include <vector>

#include "formats/Value.h"
#include "templates/TemplateRange.h"

namespace vantalo {

class TemplateMarker;

// One open block on the engine's stack.
struct BlockFrame {
    std::string name;                   // the marker name that opened the block
    std::vector<std::string> endNames;  // marker names that may close it
    std::vector<std::string> args;      // the opening tag's arguments
    TemplateRange startMarkerRange;     // the opening tag
    ValueDictionary vars;               // variables that belong to this block
    // The marker object that opened the block; decides whether a marker is handed
    // this frame as its current block. Not owned.
    const TemplateMarker* opener = nullptr;
};

}  // namespace vantalo
