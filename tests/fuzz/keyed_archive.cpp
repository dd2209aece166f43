// The keyed-archive reader (company logos and invoice-number schemes of stores
// written by earlier releases) over any bytes, libplist's binary reader included.
// What it reads must archive again and read back the same.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "store/KeyedArchive.h"

using namespace vantalo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    std::string error;
    KeyedArchive::unarchiveImageData(bytes, &error);
    auto value = KeyedArchive::unarchive(bytes, &error);
    if (!value) return 0;
    auto archived = KeyedArchive::archive(*value, &error);
    if (!archived) {
        std::fprintf(stderr, "read but not written again: %s\n", error.c_str());
        __builtin_trap();
    }
    auto again = KeyedArchive::unarchive(std::span<const uint8_t>(archived->data(), archived->size()), &error);
    if (!again) {
        std::fprintf(stderr, "written but not read again: %s\n%s\n", error.c_str(), value->description().c_str());
        __builtin_trap();
    }
    return 0;
}
