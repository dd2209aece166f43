/*
 * Builds the read-only chain of tag nodes for one template by asking the matcher again and again
 * for the first tag after the previous one. The chain ends with an End node, or with an Exhausted
 * node when matching work runs out. Once the chain is complete, every name and argument is split
 * into dotted key paths that view the node's own strings, and all keys are numbered in one
 * sequence across the tree. Trees of templates up to 1 MiB are shared through a process-wide,
 * mutex-guarded cache of the eight most recently used, keyed by text, delimiters and matching
 * budget.
 */
#include "templates/TemplateTree.h"

#include <algorithm>
#include <list>
#include <mutex>

#include "templates/TemplateMatcher.h"

namespace vantalo {

namespace {

// Example: "a.b.c" with steps at 4 gives keys a, b and c, firstStep 4, and leaves steps at 7. An
// empty name still gives one empty key.
VariablePath pathOf(std::string_view name, uint32_t& steps) {
    VariablePath path;
    for (size_t at = 0;;) {
        const size_t dot = name.find('.', at);
        path.keys.push_back(name.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at));
        if (dot == std::string_view::npos) break;
        at = dot + 1;
    }
    path.firstStep = steps;
    steps += static_cast<uint32_t>(path.keys.size());
    return path;
}

// One shared empty list serves every node without words, so those nodes allocate nothing.
const BlockFrame::Words& noWords() {
    static const BlockFrame::Words none = std::make_shared<const std::vector<std::string>>();
    return none;
}

}  // namespace

TemplateNode TemplateTree::nodeOf(const TemplateMatch& match, const TemplateText& text, int64_t searchedFrom) {
    TemplateNode node;
    node.kind = match.type == TemplateMatch::Type::Expression ? TemplateNode::Kind::Expression
                                                               : TemplateNode::Kind::Marker;
    node.range = match.range;
    node.searchedFrom = searchedFrom;
    // A view into the text's UTF-8 copy, valid only while that text lives.
    node.textBefore = text.slice(searchedFrom, match.range.location - searchedFrom);
    node.name = match.name;
    node.args = match.args.empty() ? noWords() : std::make_shared<const std::vector<std::string>>(match.args);
    node.filter = match.filter;
    node.filterArgs = match.filterArgs;
    return node;
}

std::shared_ptr<const TemplateTree> TemplateTree::parse(TemplateMatcher& matcher,
                                                        std::shared_ptr<const TemplateText> text) {
    auto tree = std::make_shared<TemplateTree>();
    tree->text_ = std::move(text);
    const TemplateText& t = *tree->text_;
    const int64_t length = t.length();
    for (int64_t from = 0;;) {
        // Always searches to the end, so each of these searches is memoized by the matcher.
        const TemplateMatch* match = matcher.firstMarkerWithinRange({from, length - from});
        // Checked before the match: the budget may run out while the words of a found tag are
        // being split, and then that tag's range is where the exhaustion is reported.
        if (matcher.workExhausted()) {
            TemplateNode node;
            node.kind = TemplateNode::Kind::Exhausted;
            node.range = match ? match->range : TemplateRange{from, 0};
            node.searchedFrom = from;
            node.args = noWords();
            tree->nodes_.push_back(std::move(node));
            break;
        }
        if (!match) {
            TemplateNode node;
            node.kind = TemplateNode::Kind::End;
            node.range = {from, length - from};
            node.searchedFrom = from;
            node.textBefore = t.slice(from, length - from);
            node.args = noWords();
            tree->nodes_.push_back(std::move(node));
            break;
        }
        tree->nodes_.push_back(nodeOf(*match, t, from));
        // Tags of no length are never returned, so `from` grows strictly and the loop ends.
        from = match->range.end();
    }
    // The paths point into the words: made once the nodes stay where they are.
    uint32_t steps = 0;
    for (TemplateNode& node : tree->nodes_) {
        if (node.name) node.namePath = pathOf(*node.name, steps);
        node.argPaths.reserve(node.args->size());
        for (const std::string& word : *node.args) node.argPaths.push_back(pathOf(word, steps));
    }
    tree->stepCount_ = steps;
    return tree;
}

std::optional<size_t> TemplateTree::nodeSearchedFrom(int64_t location) const {
    auto it = std::lower_bound(nodes_.begin(), nodes_.end(), location,
                               [](const TemplateNode& node, int64_t at) { return node.searchedFrom < at; });
    // Works by binary search because searchedFrom rises along the chain, as each search begins at
    // the previous tag's end. Any other location finds nothing.
    if (it == nodes_.end() || it->searchedFrom != location) return std::nullopt;
    return static_cast<size_t>(it - nodes_.begin());
}

namespace {

// The trees of the last few templates run: a report or a theme is rendered
// again and again, each time by a new engine. Large templates are parsed anew
// rather than kept.
struct TreeCache {
    static constexpr size_t entries = 8;
    // Texts above 1 MiB are neither looked up nor kept.
    static constexpr size_t largestText = size_t(1) << 20;
    struct Entry {
        std::string text;
        TemplateTree::Key key;
        std::shared_ptr<const TemplateTree> tree;
    };
    std::mutex mutex;
    std::list<Entry> recent;  // most recently used first

    static bool same(const TemplateTree::Key& a, const TemplateTree::Key& b) {
        // Checks the budget first because it is cheaper than comparing the five strings.
        return a.matchWork == b.matchWork && a.delimiters == b.delimiters;
    }
};

TreeCache& treeCache() {
    static TreeCache cache;
    return cache;
}

}  // namespace

std::shared_ptr<const TemplateTree> TemplateTree::cached(std::string_view text, const Key& key) {
    if (text.size() > TreeCache::largestText) return nullptr;
    TreeCache& cache = treeCache();
    std::lock_guard lock(cache.mutex);
    for (auto it = cache.recent.begin(); it != cache.recent.end(); ++it) {
        // The size and key tests come first, so the full text is compared only for a likely hit.
        if (it->text.size() != text.size() || !TreeCache::same(it->key, key) || it->text != text) continue;
        // Moves the hit to the front, so the least recently used entry is always at the back.
        cache.recent.splice(cache.recent.begin(), cache.recent, it);
        return it->tree;
    }
    return nullptr;
}

void TemplateTree::remember(std::string_view text, const Key& key, std::shared_ptr<const TemplateTree> tree) {
    if (text.size() > TreeCache::largestText || !tree) return;
    TreeCache& cache = treeCache();
    std::lock_guard lock(cache.mutex);
    // Copies the text, so the cache does not depend on the caller's buffer. An equal entry is not
    // looked for first, and the oldest entry beyond eight is dropped.
    cache.recent.push_front({std::string(text), key, std::move(tree)});
    if (cache.recent.size() > TreeCache::entries) cache.recent.pop_back();
}

}  // namespace vantalo
