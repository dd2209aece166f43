#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "formats/PropertyTable.h"

namespace vantalo {

// An optional text that most records leave empty (an invoice row's note, the
// category it re-bills, the business of a blueprint): 8 bytes when absent where
// std::optional<std::string> takes 40, which over a hundred thousand rows is
// ten megabytes kept at every launch. It reads as that same optional.
class SparseText {
public:
    SparseText() = default;
    SparseText(std::optional<std::string> text) { *this = std::move(text); }
    SparseText(const SparseText& other) { *this = other.get(); }
    SparseText(SparseText&&) noexcept = default;
    SparseText& operator=(const SparseText& other) {
        if (this != &other) *this = other.get();
        return *this;
    }
    SparseText& operator=(SparseText&&) noexcept = default;
    SparseText& operator=(std::optional<std::string> text) {
        if (!text)
            box_.reset();
        else if (box_)
            *box_ = std::move(text);
        else
            box_ = std::make_unique<std::optional<std::string>>(std::move(text));
        return *this;
    }

    const std::optional<std::string>& get() const { return box_ ? *box_ : none(); }
    bool has_value() const { return box_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    const std::string& operator*() const { return **box_; }
    const std::string* operator->() const { return &**box_; }
    void reset() { box_.reset(); }
    void assign(std::string_view text) {
        if (box_)
            (*box_)->assign(text);
        else
            box_ = std::make_unique<std::optional<std::string>>(std::string(text));
    }

    friend bool operator==(const SparseText& a, const SparseText& b) { return a.get() == b.get(); }
    friend bool operator==(const SparseText& a, const std::optional<std::string>& b) { return a.get() == b; }

private:
    static const std::optional<std::string>& none() {
        static const std::optional<std::string> nothing;
        return nothing;
    }
    std::unique_ptr<std::optional<std::string>> box_;  // never holds nullopt
};

template <>
struct ValueTraits<SparseText> {
    static constexpr Value::Kind kind = Value::Kind::Text;
    static Value toValue(const SparseText& v) { return ValueTraits<std::optional<std::string>>::toValue(v.get()); }
};

}  // namespace vantalo
