#include "numbering/InvoiceNumbering.h"

#include <algorithm>
#include <cstdio>

#include "formats/CalendarDate.h"
#include "model/DXCompany.h"
#include "model/DXInvoice.h"
#include "numbering/SchemeTokens.h"

namespace vantalo {

namespace {

const char* const monthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};

std::string text(const ValueDictionary& token, const char* key) {
    auto it = token.find(key);
    if (it == token.end() || !it->second.textValue()) return "";
    return *it->second.textValue();
}

// The width digit sits three places before the end ("{{…Number2}}": 2 means 3
// digits). A damaged token pads to 1 digit rather than failing.
int counterWidth(const std::string& tokenValue) {
    if (tokenValue.size() < 3) return 1;
    char digit = tokenValue[tokenValue.size() - 3];
    return digit >= '0' && digit <= '9' ? digit - '0' + 1 : 1;
}

std::string padded(int64_t value, int width) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%0*lld", width, static_cast<long long>(value));
    return buffer;
}

}  // namespace

std::string formatSchemeDate(Date date, std::string_view format) {
    CalendarDate c = calendarDate(date);
    auto two = [](int n) { return padded(n, 2); };
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        char conversion = format[++i];
        switch (conversion) {
            case 'B': out += monthNames[c.month - 1]; break;
            case 'b': out += std::string(monthNames[c.month - 1]).substr(0, 3); break;
            case 'm': out += two(c.month); break;
            case 'e': out += std::to_string(c.day); break;
            case 'd': out += two(c.day); break;
            case 'Y': out += std::to_string(c.year); break;
            case 'y': out += two(((c.year % 100) + 100) % 100); break;
            case '%': out += '%'; break;
            default: out += '%'; out += conversion;
        }
    }
    return out;
}

std::string newInvoiceNumberBasedOnClient(DXCompany& client, std::optional<Date> date, bool shouldIncrimentCounters) {
    auto business = client.business();
    std::string number;
    if (business) {
        int64_t minus = shouldIncrimentCounters ? 0 : 1;
        for (const Value& element : business->invoiceNumberSchemeMutableArray()) {
            if (auto t = element.textValue()) {
                number += *t;
                continue;
            }
            const ValueDictionary* token = element.dictionaryValue();
            if (!token) continue;
            std::string type = text(*token, "tokenType"), value = text(*token, "tokenValue");
            if (type == tokentype::month || type == tokentype::day || type == tokentype::year) {
                // "(month)": the type without its "Token".
                if (date)
                    number += formatSchemeDate(*date, value);
                else
                    number.append("(").append(type, 0, type.size() - 5).append(")");
            } else if (type == tokentype::businessNumber || type == tokentype::clientNumber) {
                const DXCompany& counter = type == tokentype::businessNumber ? *business : client;
                number += padded(counter.nextInvoiceNumber() - minus, counterWidth(value));
            } else if (type == tokentype::name) {
                if (value == "{{clientName}}" || !client.abbreviation())
                    number += client.displayName().value_or("");
                else
                    number += *client.abbreviation();
            }
        }
    }
    if (shouldIncrimentCounters) {
        if (business) business->setNextInvoiceNumber(business->nextInvoiceNumber() + 1);
        client.setNextInvoiceNumber(client.nextInvoiceNumber() + 1);
    }
    return number;
}

std::optional<std::string> numberTakenAfterDecrement(DXCompany& client,
                                                     const std::vector<std::shared_ptr<DXInvoice>>& invoicesOfBusiness,
                                                     const DXInvoice& deleted) {
    auto business = client.business();
    // Without advancing, the numbering prints the counters minus 1: exactly what
    // the next invoice would get after the decrement.
    const bool dated = business && business->invoiceNumberSchemeContainsDateElement();
    const std::string undated = newInvoiceNumberBasedOnClient(client, std::nullopt, false);
    for (const auto& invoice : invoicesOfBusiness) {
        if (!invoice || invoice.get() == &deleted || invoice->isDeleted() || !invoice->invoiceNumber()) continue;
        const std::string& number = *invoice->invoiceNumber();
        if (number == undated) return number;
        if (dated && invoice->sentDate() && newInvoiceNumberBasedOnClient(client, invoice->sentDate(), false) == number)
            return number;
    }
    return std::nullopt;
}

void regenerateInvoiceNumbers(DXCompany& business, int64_t startingValue,
                              const std::vector<std::shared_ptr<DXCompany>>& clients,
                              std::vector<std::shared_ptr<DXInvoice>> invoices) {
    business.setNextInvoiceNumber(startingValue);
    for (const auto& client : clients) client->setNextInvoiceNumber(startingValue);
    std::stable_sort(invoices.begin(), invoices.end(),
                     [](const auto& a, const auto& b) { return a->createdOn() < b->createdOn(); });
    for (const auto& invoice : invoices) {
        if (invoice->isDeleted()) continue;
        auto client = invoice->client();
        if (!client) continue;  // nothing to number it for
        invoice->setInvoiceNumber(newInvoiceNumberBasedOnClient(*client, invoice->sentDate(), true));
    }
}

}  // namespace vantalo
