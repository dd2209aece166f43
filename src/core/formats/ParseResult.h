#pragma once

#include <utility>

namespace vantalo {

// The outcome of reading text a user typed. When `ok` is false the text was
// rejected and the caller keeps the field's previous value; `value` is then
// meaningless (default-constructed).
template <typename T>
struct ParseResult {
    bool ok = false;
    T value{};

    static ParseResult accepted(T v) { return ParseResult{true, std::move(v)}; }
    static ParseResult rejected() { return ParseResult{}; }
};

}  // namespace vantalo
