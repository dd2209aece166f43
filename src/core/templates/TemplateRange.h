#pragma once

#include <cstdint>

namespace vantalo {

// A span of a template, counted in UTF-16 code units of the template text: the
// unit in which tags are found, reported and resumed from.
struct TemplateRange {
    // The location that means "not found".
    static constexpr int64_t notFound = 2147483647;

    int64_t location = 0;
    int64_t length = 0;

    constexpr int64_t end() const { return location + length; }
    friend constexpr bool operator==(TemplateRange, TemplateRange) = default;
};

}  // namespace vantalo
