#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "templates/TemplateMarker.h"

namespace vantalo {

class TemplateEngine;

// The control structures every engine registers: for, section, if/else,
// comment, now, load, cycle and set. Their per-run state (one stack per kind of
// block, the cycle states) is dropped at the end of every run.
class StandardMarkers : public TemplateMarker {
public:
    explicit StandardMarkers(TemplateEngine& engine) : engine_(engine) {}

    // How many enclosing loops currentLoop.parentLoop... reaches back.
    static constexpr int maxParentLoopDepth = 10;

    void engineFinishedProcessingTemplate() override;
    Value markerEncountered(const std::string& marker, const std::vector<std::string>& arguments,
                            TemplateRange markerRange, TemplateMarkerCall& call,
                            const BlockFrame* currentBlockInfo) override;
    std::optional<std::vector<std::string>> endMarkersForMarker(const std::string& marker) override;
    std::vector<std::string> markers() override;
    // The block words, set and comment; never for (it reads its collection even
    // while output is off), cycle, load or now.
    OutputOffRole roleWhileOutputOff(const std::string& marker, const std::vector<std::string>& arguments) const override;

    // The truth of a word (used by if): its variable's value; none is false,
    // a number is true when not zero, any other value is true.
    static bool truthOfArgument(TemplateEngine& engine, const std::string& word);
    // The integer of a word (used by for and if): the word itself when it reads
    // as one, else its variable's text form when that does; nullopt otherwise.
    static std::optional<int32_t> integerOfArgument(TemplateEngine& engine, const std::string& word);

private:
    struct LoopFrame {
        TemplateRange markerRange;
        TemplateRange remainingRange;     // where each pass resumes: right behind the opening tag
        bool disabledOutput = false;      // a loop that does not run
        bool enabledOutputOnEntry = true;  // whether closing it may enable output again
        bool hasEnumerator = false;       // the collection form
        ValueList elements;               // in visiting order
        size_t nextElement = 0;
        std::string enumeratorVariable;
        int64_t startIndex = 0;
        int64_t endIndex = 0;
        int64_t currentIndex = 0;
        bool reversed = false;
        ValueDictionary loopInfo;  // the currentLoop handed to the block
    };
    struct IfFrame {
        TemplateRange markerRange;
        bool argumentTrue = false;
        bool shouldDisableOutput = false;  // output was enabled at the if, so the if may switch it
        bool elseEncountered = false;
    };
    struct SectionFrame {
        TemplateRange markerRange;
    };
    struct CommentFrame {
        TemplateRange markerRange;
        bool shouldDisableOutput = false;
    };
    struct CycleState {
        std::vector<std::string> value;
        size_t lastIndex = 0;
    };

    template <typename Frame>
    static bool topMatches(const std::vector<Frame>& stack, const BlockFrame* current) {
        return current && !stack.empty() && stack.back().markerRange == current->startMarkerRange;
    }

    void openFor(const std::vector<std::string>& args, TemplateRange range, TemplateMarkerCall& call,
                 const BlockFrame* current);
    void closeFor(TemplateMarkerCall& call, const BlockFrame* current);
    void openIf(const std::vector<std::string>& args, TemplateRange range, TemplateMarkerCall& call);
    bool condition(const std::vector<std::string>& args);

    TemplateEngine& engine_;
    std::vector<LoopFrame> forStack_;
    std::vector<SectionFrame> sectionStack_;
    std::vector<IfFrame> ifStack_;
    std::vector<CommentFrame> commentStack_;
    std::map<std::pair<int64_t, int64_t>, CycleState> cycles_;  // by tag range
};

}  // namespace vantalo
