// The vCard reader of the address book over any file text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "VCardAddressBook.h"

using namespace vantalo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> problems;
    VCardAddressBook::parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.vcf", &problems);
    return 0;
}
