#pragma once

#include <compare>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "formats/PropertyTable.h"

namespace vantalo {

// A record's own identity, kept inside the record: the 36 characters of a UUID
// fit in its 37 bytes, where a std::string would take 32 bytes and a 48-byte block
// of its own for every one of a store's hundred thousand records. A longer text
// (a damaged or foreign store may hold anything) is kept whole on the heap. It
// reads as the text it was given; it is never changed after the record is made.
class RecordUUID {
public:
    RecordUUID() = default;
    explicit RecordUUID(std::string_view text) { assign(text); }
    RecordUUID(const RecordUUID& other) { assign(other.view()); }
    RecordUUID& operator=(const RecordUUID& other) {
        if (this != &other) {
            RecordUUID copy(other.view());
            swap(copy);
        }
        return *this;
    }
    ~RecordUUID() {
        if (onHeap()) delete heap();
    }

    std::string_view view() const { return onHeap() ? std::string_view(*heap()) : std::string_view(text_, size_); }
    operator std::string_view() const { return view(); }
    // Most callers keep or pass the identity as a text of their own.
    operator std::string() const { return std::string(view()); }
    std::string str() const { return std::string(view()); }
    size_t size() const { return view().size(); }
    bool empty() const { return size_ == 0; }

    friend bool operator==(const RecordUUID& a, const RecordUUID& b) { return a.view() == b.view(); }
    friend bool operator==(const RecordUUID& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const RecordUUID& a, const std::string& b) { return a.view() == b; }
    friend bool operator==(const RecordUUID& a, const char* b) { return a.view() == b; }
    friend std::strong_ordering operator<=>(const RecordUUID& a, const RecordUUID& b) { return a.view() <=> b.view(); }
    friend std::strong_ordering operator<=>(const RecordUUID& a, std::string_view b) { return a.view() <=> b; }
    friend std::string operator+(const std::string& a, const RecordUUID& b) { return a + std::string(b.view()); }
    friend std::string operator+(const char* a, const RecordUUID& b) { return a + std::string(b.view()); }
    friend std::string operator+(const RecordUUID& a, const std::string& b) { return std::string(a.view()) + b; }
    friend std::string operator+(const RecordUUID& a, const char* b) { return std::string(a.view()) + b; }
    friend std::ostream& operator<<(std::ostream& out, const RecordUUID& u) { return out << u.view(); }

private:
    static constexpr size_t inlineSize = 36;
    static constexpr uint8_t heapMark = 0xFF;

    bool onHeap() const { return size_ == heapMark; }
    std::string* heap() const {
        std::string* p;
        std::memcpy(&p, text_, sizeof p);
        return p;
    }
    void assign(std::string_view text) {
        if (text.size() <= inlineSize) {
            std::memcpy(text_, text.data(), text.size());
            size_ = static_cast<uint8_t>(text.size());
        } else {
            auto* p = new std::string(text);
            std::memcpy(text_, &p, sizeof p);
            size_ = heapMark;
        }
    }
    void swap(RecordUUID& other) {
        char t[inlineSize];
        std::memcpy(t, text_, inlineSize);
        std::memcpy(text_, other.text_, inlineSize);
        std::memcpy(other.text_, t, inlineSize);
        std::swap(size_, other.size_);
    }

    char text_[inlineSize] = {};
    uint8_t size_ = 0;
};

template <>
struct ValueTraits<RecordUUID> {
    static constexpr Value::Kind kind = Value::Kind::Text;
    static Value toValue(const RecordUUID& v) { return Value(v.str()); }
    static std::optional<RecordUUID> fromValue(const Value& v) {
        auto text = ValueTraits<std::string>::fromValue(v);
        if (!text) return std::nullopt;
        return RecordUUID(*text);
    }
};

}  // namespace vantalo

template <>
struct std::hash<vantalo::RecordUUID> {
    size_t operator()(const vantalo::RecordUUID& u) const noexcept { return std::hash<std::string_view>{}(u.view()); }
};
