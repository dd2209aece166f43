// The invoice-number scheme parser over any text: a typed scheme from its text,
// and the text as a date format of a scheme token.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "numbering/InvoiceNumbering.h"
#include "numbering/SchemeEditing.h"
#include "numbering/SchemeTokens.h"

using namespace vantalo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    ValueList scheme = schemeFromString(text);
    for (const Value& element : scheme) tokenTypeOf(element);
    schemeTokenWithValue(text);
    formatSchemeDate(Date{1709649000.0}, text);
    return 0;
}
