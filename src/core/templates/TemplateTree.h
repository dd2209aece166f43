#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "templates/BlockFrame.h"
#include "templates/TemplateMatch.h"
#include "templates/TemplateRange.h"
#include "templates/TemplateText.h"

namespace vantalo {

class TemplateMatcher;

// A variable name split at its dots once, when the template is parsed. Each key
// has a number among all the keys of its tree, by which a run keeps what the
// key found on the last record read through it.
struct VariablePath {
    std::vector<std::string_view> keys;  // into the node's own words; never empty
    uint32_t firstStep = 0;              // the number of keys[0]; the others follow
};

// One tag of a template as the engine meets it, and the text in front of it.
struct TemplateNode {
    enum class Kind : uint8_t {
        Expression,
        Marker,
        End,        // no further tag: the text before it is the rest of the template
        Exhausted,  // the search for the next tag ran out of matching work here
    };
    Kind kind = Kind::End;
    TemplateRange range;        // the tag; End: the remaining text; Exhausted: where it is told
    int64_t searchedFrom = 0;   // where the search that found it began: the previous tag's end
    std::string_view textBefore;  // UTF-8 from searchedFrom to the tag
    std::optional<std::string> name;
    BlockFrame::Words args;     // the further words of the body; never null
    std::optional<std::string> filter;
    std::vector<std::string> filterArgs;
    // The name and each argument as variable paths (an expression's name is
    // its variable; a marker's arguments are often variables).
    std::optional<VariablePath> namePath;
    std::vector<VariablePath> argPaths;
};

// A template parsed once: the chain of tags the engine meets from the start,
// each tag followed by the one found from its end. Nothing in it changes while
// it is run, so one tree serves every run (and every engine) with the same
// text, delimiters and matching budget; the per-run state lives in the engine.
// A run that resumes behind a tag (a loop's next pass) continues with the node
// after it; one that resumes elsewhere asks the matcher.
class TemplateTree {
public:
    // Parses the template the matcher was last set up with (engineSettingsChanged).
    static std::shared_ptr<const TemplateTree> parse(TemplateMatcher& matcher, std::shared_ptr<const TemplateText> text);

    // The tree of an earlier run with the same text, delimiters and matching
    // budget, if one is kept; `remember` keeps one for the next.
    struct Key {
        std::array<std::string, 5> delimiters;  // marker start/end, expression start/end, filter
        int64_t matchWork = 0;
    };
    static std::shared_ptr<const TemplateTree> cached(std::string_view text, const Key& key);
    static void remember(std::string_view text, const Key& key, std::shared_ptr<const TemplateTree> tree);

    const TemplateText& text() const { return *text_; }
    const std::shared_ptr<const TemplateText>& sharedText() const { return text_; }
    const std::vector<TemplateNode>& nodes() const { return nodes_; }  // the last is End or Exhausted
    uint32_t stepCount() const { return stepCount_; }
    // The node found by a search from `location` to the end, when that search
    // is one of the chain's; nullopt otherwise.
    std::optional<size_t> nodeSearchedFrom(int64_t location) const;

    // A tag found off the chain, made into a node the same way (without paths).
    static TemplateNode nodeOf(const TemplateMatch& match, const TemplateText& text, int64_t searchedFrom);

private:
    std::shared_ptr<const TemplateText> text_;
    std::vector<TemplateNode> nodes_;
    uint32_t stepCount_ = 0;
};

}  // namespace vantalo
