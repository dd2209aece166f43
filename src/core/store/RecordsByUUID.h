#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace vantalo {

// A set of records found by their uuid: one pointer per slot, the key read from
// the record itself, open addressing with linear probing. A hash map's node per
// record (key, owner pointer, links: 72 bytes) is what a hundred thousand records
// would otherwise carry; this keeps about 12. The caller keeps the records alive
// while they are in the set, and a record's uuid must not change meanwhile.
template <typename T>
class RecordsByUUID {
public:
    // The record with this uuid; none: null.
    T* find(std::string_view uuid) const {
        if (slots_.empty()) return nullptr;
        for (size_t i = home(uuid);; i = next(i)) {
            T* r = slots_[i];
            if (!r) return nullptr;
            if (r->uuid() == uuid) return r;
        }
    }
    // Adds the record unless one with its uuid is in already (that one stays found).
    void insert(T* record) {
        if ((count_ + 1) * 10 > slots_.size() * 7) grow((count_ + 1) * 2);
        std::string_view uuid = record->uuid();
        size_t i = home(uuid);
        for (; slots_[i]; i = next(i))
            if (slots_[i]->uuid() == uuid) return;
        slots_[i] = record;
        ++count_;
    }
    // Takes out this very record; says whether it was in.
    bool erase(const T* record) {
        if (slots_.empty()) return false;
        size_t i = home(record->uuid());
        for (; slots_[i] != record; i = next(i))
            if (!slots_[i]) return false;
        // Those after it in the run move up, so every lookup still ends at a gap.
        for (size_t j = next(i); slots_[j]; j = next(j)) {
            size_t k = home(slots_[j]->uuid());
            bool between = i <= j ? (i < k && k <= j) : (i < k || k <= j);
            if (between) continue;
            slots_[i] = slots_[j];
            i = j;
        }
        slots_[i] = nullptr;
        --count_;
        return true;
    }
    void clear() {
        slots_.clear();
        count_ = 0;
    }
    void reserve(size_t count) {
        if (count * 10 > slots_.size() * 7) grow(count);
    }
    size_t size() const { return count_; }

private:
    size_t home(std::string_view uuid) const { return std::hash<std::string_view>{}(uuid) & (slots_.size() - 1); }
    size_t next(size_t i) const { return (i + 1) & (slots_.size() - 1); }
    // Room for `count` records at most 70 % full; the slots are a power of two.
    void grow(size_t count) {
        size_t size = 16;
        while (count * 10 > size * 7) size *= 2;
        if (size <= slots_.size()) return;
        std::vector<T*> old(size, nullptr);
        old.swap(slots_);
        for (T* r : old) {
            if (!r) continue;
            size_t i = home(r->uuid());
            while (slots_[i]) i = next(i);
            slots_[i] = r;
        }
    }

    std::vector<T*> slots_;
    size_t count_ = 0;
};

}  // namespace vantalo
