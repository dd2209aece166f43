/*
 * Turns the token editor's actions into changes of a business's invoice-number scheme, a list of
 * token dictionaries and plain texts. Each change ends in a call to one of the business's scheme
 * mutators. tokenTypeOf tells tokens from texts, so matching by type skips texts.
 */
#include "numbering/SchemeEditing.h"

#include "model/DXCompany.h"
#include "numbering/SchemeTokens.h"

namespace vantalo {

void addTokenOfType(DXCompany& business, std::string_view tokenType) {
    auto token = schemeToken(tokenType, 0);
    if (!token) return;
    // Inserting at the current size appends at the end, and tag 0 gives the type's first format.
    business.insertObjectInInvoiceNumberSchemeAtIndex(*token, business.invoiceNumberSchemeMutableArray().size());
}

void removeTokenOfType(DXCompany& business, std::string_view tokenType) {
    // One change of the scheme, so one undo step brings every copy back.
    ValueList scheme = business.invoiceNumberSchemeMutableArray();
    std::erase_if(scheme, [&](const Value& element) { return tokenTypeOf(element) == tokenType; });
    business.setInvoiceNumberSchemeMutableArray(std::move(scheme));
}

bool tokenFieldContainsTokenOfType(const ValueList& scheme, std::string_view tokenType) {
    for (const Value& element : scheme)
        if (tokenTypeOf(element) == tokenType) return true;
    return false;
}

void toggleTokenOfCheckBoxTag(DXCompany& business, int tag, bool on) {
    auto type = tokenTypeForCheckBoxTag(tag);
    // A tag outside 1..6 changes nothing.
    if (!type) return;
    if (on)
        addTokenOfType(business, *type);
    else
        removeTokenOfType(business, *type);
}

void clearScheme(DXCompany& business) { business.setInvoiceNumberSchemeMutableArray({}); }

bool setFormatOfTokenAtIndex(DXCompany& business, size_t index, int menuTag) {
    const ValueList& scheme = business.invoiceNumberSchemeMutableArray();
    if (index >= scheme.size()) return false;
    auto type = tokenTypeOf(scheme[index]);
    if (!type) return false;
    auto format = schemeToken(*type, menuTag);
    if (!format) return false;
    // Copying the whole dictionary keeps tokenType, hasMenu and any other key; only the two format
    // keys are overwritten, then the element is replaced in place.
    ValueDictionary token = *scheme[index].dictionaryValue();
    token["displayName"] = format->dictionaryValue()->at("displayName");
    token["tokenValue"] = format->dictionaryValue()->at("tokenValue");
    business.replaceObjectInInvoiceNumberSchemeAtIndex(index, Value(std::move(token)));
    return true;
}

ValueList schemeFromString(std::string_view text) {
    ValueList scheme;
    std::string literal;
    // Pending text is flushed as its own element before the token, so order is kept and
    // neighbouring characters merge into one text.
    auto token = [&](std::optional<Value> t) {
        if (!literal.empty()) scheme.emplace_back(std::move(literal));
        literal.clear();
        scheme.push_back(std::move(*t));
    };
    for (size_t i = 0; i < text.size();) {
        // A '%' as the last character, or one followed by a letter that names no token, such as
        // "%q", falls through and is kept as text.
        if (text[i] == '%' && i + 1 < text.size()) {
            if (auto t = schemeTokenWithValue(text.substr(i, 2))) {
                token(std::move(t));
                i += 2;
                continue;
            }
        }
        if (text.compare(i, 2, "{{") == 0) {
            size_t end = text.find("}}", i + 2);
            // An unclosed "{{", or braces that name no token, are kept as text one character per
            // pass.
            if (end != std::string_view::npos)
                if (auto t = schemeTokenWithValue(text.substr(i, end + 2 - i))) {
                    token(std::move(t));
                    i = end + 2;
                    continue;
                }
        }
        literal += text[i++];
    }
    if (!literal.empty()) scheme.emplace_back(std::move(literal));
    return scheme;
}

}  // namespace vantalo
