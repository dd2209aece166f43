#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

namespace vantalo {

// A hash for the short names a template asks for on every row (property names,
// keys of a path): the length and three 8-byte windows (start, middle, end),
// which tell such names apart without reading every letter. Only for tables that
// compare the whole key on a hit.
inline size_t shortKeyHash(std::string_view key) {
    if (key.size() < 8) return std::hash<std::string_view>{}(key);
    auto word = [&](size_t at) {
        uint64_t w;
        std::memcpy(&w, key.data() + at, sizeof w);
        return w;
    };
    uint64_t h = key.size() * 0x9E3779B97F4A7C15ull;
    h = (h ^ word(0)) * 0xC2B2AE3D27D4EB4Full;
    h = (h ^ word((key.size() - 8) / 2)) * 0x165667B19E3779F9ull;
    h = (h ^ word(key.size() - 8)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h ^ (h >> 32));
}

}  // namespace vantalo
