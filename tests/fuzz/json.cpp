// The `--vars` JSON reader of vantalo-cli over any text; what it reads is
// written as JSON again, as `--json` output does.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Json.h"

using namespace vantalo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto value = valueFromJson(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!value) return 0;
    std::string written = toJson(*value).dump();
    std::string again;
    if (!valueFromJson(written, again)) __builtin_trap();
    return 0;
}
