#pragma once

#include <cstddef>
#include <memory>

#include "formats/BlockSlabs.h"

namespace vantalo {

// The allocator records are made with when loaded (std::allocate_shared): the
// record and its shared count in one block from the slabs of that size. Builds
// with the address sanitizer use the general allocator, so every block is checked.
template <typename T>
struct RecordAllocator {
    using value_type = T;

    RecordAllocator() = default;
    template <typename U>
    RecordAllocator(const RecordAllocator<U>&) {}

    T* allocate(size_t n) {
#if !defined(__SANITIZE_ADDRESS__)
        if (n == 1) return static_cast<T*>(BlockSlabs<sizeof(T), alignof(T)>::instance().allocate());
#endif
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, size_t n) {
#if !defined(__SANITIZE_ADDRESS__)
        if (n == 1) return BlockSlabs<sizeof(T), alignof(T)>::instance().deallocate(p);
#endif
        std::allocator<T>().deallocate(p, n);
    }

    template <typename U>
    friend bool operator==(const RecordAllocator&, const RecordAllocator<U>&) {
        return true;
    }
};

}  // namespace vantalo
