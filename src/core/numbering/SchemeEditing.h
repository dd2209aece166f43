#pragma once

#include <string>
#include <string_view>

#include "formats/Value.h"

namespace vantalo {

class DXCompany;

// What the token editor does to the scheme of a business, free of any toolkit.
// Every change goes through the business's scheme mutators, so it is marked
// changed.

// Appends a new token of the type (the first format of its type).
void addTokenOfType(DXCompany& business, std::string_view tokenType);
// Removes every token of the type.
void removeTokenOfType(DXCompany& business, std::string_view tokenType);
bool tokenFieldContainsTokenOfType(const ValueList& scheme, std::string_view tokenType);
// A check box (tags 1 to 6) switched on adds a token of its type, off removes them.
void toggleTokenOfCheckBoxTag(DXCompany& business, int tag, bool on);
void clearScheme(DXCompany& business);
// The format menu of the token at `index`: its displayName and tokenValue become
// those of the menu tag. A text element, an unknown type or a counter tag
// outside 0..4 leaves the scheme unchanged; false then.
bool setFormatOfTokenAtIndex(DXCompany& business, size_t index, int menuTag);

// A typed scheme: every token value ("%y", "{{nextBusinessInvoiceNumber2}}",
// "{{clientName}}", ...) becomes its token, the rest texts. So
// "INV-{{nextBusinessInvoiceNumber2}}/%y" gives a text, a token, a text, a token.
ValueList schemeFromString(std::string_view text);

}  // namespace vantalo
