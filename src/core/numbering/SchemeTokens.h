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

// The token whose tokenValue this is ("%y", "{{nextClientInvoiceNumber2}}"); none
// for any other text. Every token value names exactly one token.
std::optional<Value> schemeTokenWithValue(std::string_view tokenValue);

// The token type of a scheme element; none for a text or anything else.
std::optional<std::string> tokenTypeOf(const Value& element);

// The token editor's check boxes, tags 1 to 6: month, day, year, name, business
// counter, client counter. None for any other tag.
std::optional<std::string_view> tokenTypeForCheckBoxTag(int tag);

}  // namespace vantalo
