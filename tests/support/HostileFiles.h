#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantalo::test {

// A binary property list of `depth` arrays, each referring to the next one twice,
// ending in an empty text: a few bytes that expand to 2^(depth+1) values in a
// reader that copies every shared object (162 bytes reach 2^27).
inline std::string sharedReferenceBomb(int depth) {
    std::string out = "bplist00";
    std::vector<uint64_t> offsets;
    for (int i = 0; i < depth; ++i) {
        offsets.push_back(out.size());
        out += char(0xA2);  // an array of two
        out += char(i + 1);
        out += char(i + 1);
    }
    offsets.push_back(out.size());
    out += char(0x50);  // the empty text
    const uint64_t table = out.size();
    const int offsetSize = table > 0xFF ? 2 : 1;
    for (uint64_t offset : offsets)
        for (int b = offsetSize - 1; b >= 0; --b) out += char((offset >> (8 * b)) & 0xFF);
    auto be64 = [&](uint64_t v) {
        for (int b = 7; b >= 0; --b) out += char((v >> (8 * b)) & 0xFF);
    };
    out += std::string(6, '\0');
    out += char(offsetSize);
    out += char(1);  // one-byte references
    be64(offsets.size());
    be64(0);  // the top object
    be64(table);
    return out;
}

}  // namespace vantalo::test
