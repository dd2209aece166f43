#pragma once

#include <optional>
#include <string>
#include <vector>

#include "formats/Value.h"
#include "templates/BlockFrame.h"
#include "templates/TemplateRange.h"

namespace vantalo {

// The in/out values of one marker call. On entry blockStarted and blockEnded are
// false, outputEnabled says whether output is enabled, nextRange runs from just
// behind the tag to the end of the template and newVariables is empty. The marker
// changes what it wants the engine to do.
struct TemplateMarkerCall {
    bool blockStarted = false;
    bool blockEnded = false;
    bool outputEnabled = true;
    TemplateRange nextRange;
    ValueDictionary newVariables;
};

// A plug-in that gives meaning to marker tag names. A marker keeps its engine
// without owning it (it is handed the engine when created).
class TemplateMarker {
public:
    virtual ~TemplateMarker() = default;

    // End of every run: drop any per-run state.
    virtual void engineFinishedProcessingTemplate() = 0;

    // A tag with one of this object's names. `arguments` is empty when the tag had
    // none; `currentBlockInfo` is the innermost open block if this object opened
    // it, else null. Returns the value to print, or none to print nothing.
    virtual Value markerEncountered(const std::string& marker, const std::vector<std::string>& arguments,
                                    TemplateRange markerRange, TemplateMarkerCall& call,
                                    const BlockFrame* currentBlockInfo) = 0;

    // The names that may close a block opened by `marker`, or nullopt.
    virtual std::optional<std::vector<std::string>> endMarkersForMarker(const std::string& marker) = 0;

    // The names this object answers to.
    virtual std::vector<std::string> markers() = 0;

    // What a tag of this name and these words does while output is off, when
    // that follows from the words alone (no variables read or set, no state
    // beyond the marker's own block stacks, no jump back, nothing printed or
    // told). The engine may then step over a stretch of such tags in one go
    // instead of calling the marker for each. NotQuiet (the default) is always
    // right: the engine then calls the marker for every tag.
    enum class OutputOffRole {
        NotQuiet,
        Nothing,       // no effect at all
        OpensBlock,    // opens a block (and pushes its own frame), nothing else
        EndsBlock,     // ends the innermost block when it is one of this marker's, nothing else
        SwitchesBack,  // may switch output on again for the innermost block; does
                       // nothing for a block opened while output was off
    };
    virtual OutputOffRole roleWhileOutputOff(const std::string& marker, const std::vector<std::string>& arguments) const {
        return OutputOffRole::NotQuiet;
    }
};

}  // namespace vantalo
