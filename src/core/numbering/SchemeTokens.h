#pragma once

#include <optional>
#include <string_view>

#include "formats/Value.h"

namespace vantalo {

namespace tokentype {
inline constexpr const char* month = "monthToken";
inline constexpr const char* day = "dayToken";
inline constexpr const char* year = "yearToken";
inline constexpr const char* businessNumber = "businessNumberToken";
inline constexpr const char* clientNumber = "clientNumberToken";
inline constexpr const char* name = "nameToken";
}  // namespace tokentype

// A scheme token as the business stores it: {tokenType, tokenValue, displayName,
// hasMenu}. The menu tag picks the format; none for an unknown token type, or for
// a counter token given a tag outside 0..4.
std::optional<Value> schemeToken(std::string_view tokenType, int menuTag);

}  // namespace vantalo
