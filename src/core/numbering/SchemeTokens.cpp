/*
 * Builds the scheme tokens a business stores, each a dictionary of type, value, display name and a
 * menu flag. It maps between a token's type and menu tag, its stored value, and the editor's check
 * boxes. schemeTokenWithValue finds a token by trying each type with tags 0 to 4 through
 * schemeToken, so the two cannot drift apart.
 */
#include "numbering/SchemeTokens.h"

#include <string>

namespace vantalo {

namespace {
Value token(std::string_view type, std::string displayName, std::string value) {
    ValueDictionary d;
    d.emplace("tokenType", Value(std::string(type)));
    d.emplace("tokenValue", Value(std::move(value)));
    d.emplace("displayName", Value(std::move(displayName)));
    d.emplace("hasMenu", Value(true));
    return Value(std::move(d));
}
}  // namespace

std::optional<Value> schemeToken(std::string_view type, int tag) {
    if (type == tokentype::month) {
        // Any tag other than 0 or 1, negative ones included, gives the numeric month.
        if (tag == 0) return token(type, "December", "%B");
        if (tag == 1) return token(type, "Dec", "%b");
        return token(type, "12", "%m");
    }
    // Only tag 0 picks the unpadded day or the four-digit year; every other tag gives the padded
    // form.
    if (type == tokentype::day) return tag == 0 ? token(type, "5", "%e") : token(type, "05", "%d");
    if (type == tokentype::year) return tag == 0 ? token(type, "2009", "%Y") : token(type, "09", "%y");
    if (type == tokentype::businessNumber || type == tokentype::clientNumber) {
        if (tag < 0 || tag > 4) return std::nullopt;
        bool business = type == tokentype::businessNumber;
        // The tag is the count of leading zeros shown: tag 2 gives the display "(Business) 001"
        // and the value "{{nextBusinessInvoiceNumber2}}".
        std::string digits = std::string(size_t(tag), '0') + "1";
        return token(type, std::string(business ? "(Business) " : "(Client) ") + digits,
                     std::string(business ? "{{nextBusinessInvoiceNumber" : "{{nextClientInvoiceNumber") +
                         std::to_string(tag) + "}}");
    }
    if (type == tokentype::name)
        return tag == 0 ? token(type, "Client Name", "{{clientName}}")
                        : token(type, "Client Abbreviation", "{{clientNameAbbreviation}}");
    return std::nullopt;
}

std::optional<Value> schemeTokenWithValue(std::string_view tokenValue) {
    for (const char* type : {tokentype::month, tokentype::day, tokentype::year, tokentype::businessNumber,
                             tokentype::clientNumber, tokentype::name})
        for (int tag = 0; tag <= 4; ++tag) {
            auto token = schemeToken(type, tag);
            if (token && token->dictionaryValue()->at("tokenValue") == Value(std::string(tokenValue))) return token;
        }
    return std::nullopt;
}

std::optional<std::string> tokenTypeOf(const Value& element) {
    const ValueDictionary* d = element.dictionaryValue();
    if (!d) return std::nullopt;
    auto it = d->find("tokenType");
    if (it == d->end() || !it->second.textValue()) return std::nullopt;
    return *it->second.textValue();
}

std::optional<std::string_view> tokenTypeForCheckBoxTag(int tag) {
    static constexpr const char* types[] = {tokentype::month, tokentype::day, tokentype::year,
                                            tokentype::name, tokentype::businessNumber, tokentype::clientNumber};
    if (tag < 1 || tag > 6) return std::nullopt;
    return types[tag - 1];
}

}  // namespace vantalo
