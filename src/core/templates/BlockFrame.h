#pragma once

#include <cstdint>
#include <iterator>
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

// The engine's stack of open blocks. A closed frame stays in place for the next
// block opened at its depth: a loop opens and closes an if on every row, and
// the frame then keeps its buffers and mostly the same words.
class BlockStack {
public:
    using iterator = std::vector<BlockFrame>::iterator;
    using const_iterator = std::vector<BlockFrame>::const_iterator;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    BlockFrame& back() { return frames_[size_ - 1]; }
    const BlockFrame& back() const { return frames_[size_ - 1]; }
    iterator begin() { return frames_.begin(); }
    iterator end() { return frames_.begin() + static_cast<std::ptrdiff_t>(size_); }
    const_iterator begin() const { return frames_.begin(); }
    const_iterator end() const { return frames_.begin() + static_cast<std::ptrdiff_t>(size_); }
    std::reverse_iterator<iterator> rbegin() { return std::reverse_iterator<iterator>(end()); }
    std::reverse_iterator<iterator> rend() { return std::reverse_iterator<iterator>(begin()); }

    // A frame on top, as the last block closed at this depth left it (its
    // variables empty).
    BlockFrame& push() {
        if (size_ == frames_.size()) frames_.emplace_back();
        return frames_[size_++];
    }
    const BlockFrame& at(size_t depth) const { return frames_[depth]; }
    // Closes the top frame; its variables go at once.
    void pop() { frames_[--size_].vars.clear(); }
    void clear() {
        while (size_ > 0) pop();
    }

private:
    std::vector<BlockFrame> frames_;
    size_t size_ = 0;
};

}  // namespace vantalo
