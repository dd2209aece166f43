#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/BlockSlabs.h"
#include "formats/PropertyTable.h"

namespace vantalo {

// An optional text that most records leave empty or share with many others: an
// invoice row's note and the category it re-bills, and the uuid of the record a
// row belongs to (its invoice, client, business or category). It is 8 bytes, where
// std::optional<std::string> takes 40, and it reads as that same optional.
//
// A value is never changed in place: setting one makes a new copy, so copies of a
// record or of the field share the text safely, on any thread. Texts read from the
// store through `loaded` share one copy with the same text read just before (the
// five rows of an invoice, the payments of a client): over a hundred thousand rows
// that is ten megabytes and as many allocations less at every launch.
class SparseText {
public:
    SparseText() = default;
    SparseText(std::optional<std::string> text) { *this = std::move(text); }
    SparseText(const SparseText& other) noexcept : box_(other.box_) { retain(); }
    SparseText(SparseText&& other) noexcept : box_(other.box_) { other.box_ = nullptr; }
    ~SparseText() { release(); }
    SparseText& operator=(const SparseText& other) noexcept {
        if (box_ != other.box_) {
            other.retain();
            release();
            box_ = other.box_;
        }
        return *this;
    }
    SparseText& operator=(SparseText&& other) noexcept {
        if (this != &other) {
            release();
            box_ = other.box_;
            other.box_ = nullptr;
        }
        return *this;
    }
    SparseText& operator=(std::optional<std::string> text) {
        release();
        box_ = text ? new Box{std::move(text)} : nullptr;
        return *this;
    }

    // The field as read from a row: a text equal to one read recently shares its copy.
    static SparseText loaded(std::string_view text);

    const std::optional<std::string>& get() const { return box_ ? box_->text : none(); }
    bool has_value() const { return box_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    const std::string& operator*() const { return *box_->text; }
    const std::string* operator->() const { return &*box_->text; }
    void reset() {
        release();
        box_ = nullptr;
    }

    friend bool operator==(const SparseText& a, const SparseText& b) {
        return a.box_ == b.box_ || a.get() == b.get();
    }
    friend bool operator==(const SparseText& a, const std::optional<std::string>& b) { return a.get() == b; }

private:
    struct Box {
        explicit Box(std::optional<std::string> t) : text(std::move(t)) {}
        // From slabs: malloc would round each box up by a third.
        static void* operator new(size_t size) {
#if !defined(__SANITIZE_ADDRESS__)
            if (size == sizeof(Box)) return BlockSlabs<sizeof(Box), alignof(Box)>::instance().allocate();
#endif
            return ::operator new(size);
        }
        static void operator delete(void* p, size_t size) {
#if !defined(__SANITIZE_ADDRESS__)
            if (size == sizeof(Box)) return BlockSlabs<sizeof(Box), alignof(Box)>::instance().deallocate(p);
#endif
            ::operator delete(p);
        }
        std::atomic<uint32_t> references{1};
        std::optional<std::string> text;  // never nullopt
    };
    static const std::optional<std::string>& none() {
        static const std::optional<std::string> nothing;
        return nothing;
    }
    void retain() const {
        if (box_) box_->references.fetch_add(1, std::memory_order_relaxed);
    }
    void release() {
        if (box_ && box_->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete box_;
    }
    Box* box_ = nullptr;
};

template <>
struct ValueTraits<SparseText> {
    static constexpr Value::Kind kind = Value::Kind::Text;
    static Value toValue(const SparseText& v) { return ValueTraits<std::optional<std::string>>::toValue(v.get()); }
};

}  // namespace vantalo
