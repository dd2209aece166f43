#pragma once

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <new>

namespace vantalo {

// The blocks of one size, carved from slabs: the records a launch loads, and the
// texts they share, are a hundred thousand blocks of a few sizes that live for the
// whole session. From a slab they cost their size and no more (malloc adds a
// header and rounds up), lie side by side instead of between the load's
// short-lived blocks, and take no general-purpose allocation each. A freed block
// goes back on its size's list, from any thread, for the next one; slabs are kept
// for the life of the process.
template <size_t Size, size_t Align>
class BlockSlabs {
public:
    static BlockSlabs& instance() {
        // Never destroyed: a record may be freed by another static's destructor.
        static BlockSlabs* const slabs = new BlockSlabs;
        return *slabs;
    }

    void* allocate() {
        std::lock_guard lock(mutex_);
        if (free_) {
            Free* block = free_;
            free_ = block->next;
            return block;
        }
        if (next_ == end_) grow();
        void* block = next_;
        next_ += blockSize;
        return block;
    }

    void deallocate(void* p) {
        std::lock_guard lock(mutex_);
        auto* block = static_cast<Free*>(p);
        block->next = free_;
        free_ = block;
    }

private:
    struct Free {
        Free* next;
    };
    static constexpr size_t blockAlign = std::max(Align, alignof(Free));
    static constexpr size_t blockSize = (std::max(Size, sizeof(Free)) + blockAlign - 1) / blockAlign * blockAlign;

    void grow() {
        // Slabs double from a few blocks to 64 KiB, so a kind with a handful of
        // records does not hold a large slab.
        size_t blocks = std::max<size_t>(4, std::min(slabBlocks_ * 2, std::max<size_t>(1, (64 * 1024) / blockSize)));
        slabBlocks_ = blocks;
        auto* slab = static_cast<std::byte*>(::operator new(blocks * blockSize, std::align_val_t(blockAlign)));
        next_ = slab;
        end_ = slab + blocks * blockSize;
    }

    std::mutex mutex_;
    Free* free_ = nullptr;
    std::byte* next_ = nullptr;
    std::byte* end_ = nullptr;
    size_t slabBlocks_ = 2;
};

}  // namespace vantalo
