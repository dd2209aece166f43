#include "numbering/InvoiceNumbering.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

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

// A name token prints the display name, or for "{{clientNameAbbreviation}}" the
// abbreviation when there is one (an empty one counts).
std::string nameInNumber(const DXCompany& client, const std::string& tokenValue) {
    if (tokenValue == "{{clientName}}" || !client.abbreviation()) return client.displayName().value_or("");
    return *client.abbreviation();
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

std::string invoiceNumberWithCounters(const DXCompany& client, std::optional<Date> date, int64_t businessCounter,
                                      int64_t clientCounter) {
    auto business = client.business();
    std::string number;
    if (!business) return number;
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
            number += padded(type == tokentype::businessNumber ? businessCounter : clientCounter, counterWidth(value));
        } else if (type == tokentype::name) {
            number += nameInNumber(client, value);
        }
    }
    return number;
}

bool invoiceCountersCanAdvance(const DXCompany& client) {
    constexpr int64_t largest = std::numeric_limits<int64_t>::max();
    auto business = client.business();
    return client.nextInvoiceNumber() < largest && (!business || business->nextInvoiceNumber() < largest);
}

std::string newInvoiceNumberBasedOnClient(DXCompany& client, std::optional<Date> date, bool shouldIncrimentCounters) {
    auto business = client.business();
    // Without advancing the counters minus 1 are printed; the smallest value has none below it.
    auto shown = [shouldIncrimentCounters](int64_t counter) {
        return shouldIncrimentCounters || counter == std::numeric_limits<int64_t>::min() ? counter : counter - 1;
    };
    std::string number = invoiceNumberWithCounters(client, date, business ? shown(business->nextInvoiceNumber()) : 0,
                                                   shown(client.nextInvoiceNumber()));
    // A counter at its largest value stays there rather than wrap to the smallest;
    // drawInvoiceNumber refuses to draw at all then.
    if (shouldIncrimentCounters && invoiceCountersCanAdvance(client)) {
        if (business) business->setNextInvoiceNumber(business->nextInvoiceNumber() + 1);
        client.setNextInvoiceNumber(client.nextInvoiceNumber() + 1);
    }
    return number;
}

namespace {

bool schemeHasCounter(const DXCompany& client) {
    auto business = client.business();
    if (!business) return false;
    for (const Value& element : business->invoiceNumberSchemeMutableArray())
        if (auto type = tokenTypeOf(element); type && (*type == tokentype::businessNumber || *type == tokentype::clientNumber))
            return true;
    return false;
}

std::string withSuffix(const std::string& number, int64_t suffix) {
    return suffix >= 2 ? number + "-" + std::to_string(suffix) : number;
}

// The number with the first free "-k" appended (k from 2): for schemes whose
// numbers cannot differ otherwise.
std::string firstFreeSuffix(const std::string& number, const InvoiceNumbersInUse& inUse) {
    for (int64_t k = 2;; ++k)
        if (!inUse.count(withSuffix(number, k))) return withSuffix(number, k);
}

// Reads a number back through a scheme by backtracking over its elements; the
// work is bounded, so a long number or a scheme of many adjacent counters gives up
// rather than take long.
class NumberReader {
public:
    // How loosely the number is read, tightest first:
    //  - shown: the date the number was made with, when known; its parts are then
    //    read exactly as that date prints them (or as placeholders);
    //  - byName: a name token reads the client's name as it is now, else any text;
    //  - anyYear: a year of other than four digits;
    //  - anyCounter: a counter at or beyond the counter's next value (lowered
    //    counters leave such numbers; otherwise they are not drawn yet).
    NumberReader(const ValueList& scheme, std::string_view number, const DXCompany& client, std::optional<Date> shown,
                 bool byName, bool anyYear, bool anyCounter)
        : scheme_(scheme), number_(number), client_(client), shown_(shown), byName_(byName), anyYear_(anyYear),
          anyCounter_(anyCounter) {}

    std::optional<DrawnCounters> read() {
        if (!matchFrom(0, 0)) return std::nullopt;
        return found_;
    }

private:
    bool spend() { return budget_ > 0 && --budget_ > 0; }
    bool startsWith(size_t pos, std::string_view text) const { return number_.substr(pos).starts_with(text); }
    size_t digitsFrom(size_t pos) const {
        size_t end = pos;
        while (end < number_.size() && number_[end] >= '0' && number_[end] <= '9') ++end;
        return end;
    }

    bool matchFrom(size_t element, size_t pos) {
        if (!spend()) return false;
        if (element == scheme_.size()) return matchEnd(pos);
        const Value& e = scheme_[element];
        if (auto t = e.textValue()) return startsWith(pos, *t) && matchFrom(element + 1, pos + t->size());
        const ValueDictionary* token = e.dictionaryValue();
        if (!token) return matchFrom(element + 1, pos);
        const std::string type = text(*token, "tokenType"), value = text(*token, "tokenValue");
        if (type == tokentype::month || type == tokentype::day || type == tokentype::year) {
            const std::string undated = "(" + type.substr(0, type.size() - 5) + ")";
            if (startsWith(pos, undated) && matchFrom(element + 1, pos + undated.size())) return true;
            if (shown_) {
                const std::string dated = formatSchemeDate(*shown_, value);
                return startsWith(pos, dated) && matchFrom(element + 1, pos + dated.size());
            }
            return matchDate(value, 0, pos, element);
        }
        if (type == tokentype::businessNumber || type == tokentype::clientNumber) {
            const bool ofBusiness = type == tokentype::businessNumber;
            auto business = ofBusiness ? client_.business() : nullptr;
            const int64_t next = ofBusiness ? (business ? business->nextInvoiceNumber() : 0) : client_.nextInvoiceNumber();
            return matchCounter(ofBusiness ? found_.business : found_.client, counterWidth(value),
                                anyCounter_ ? std::nullopt : std::optional(next), pos, element);
        }
        if (type == tokentype::name) {
            if (byName_) {
                const std::string shown = nameInNumber(client_, value);
                return startsWith(pos, shown) && matchFrom(element + 1, pos + shown.size());
            }
            // A name since changed: any text, the shortest first.
            for (size_t end = pos; end <= number_.size(); ++end)
                if (matchFrom(element + 1, end)) return true;
            return false;
        }
        return matchFrom(element + 1, pos);  // an unknown token prints nothing
    }

    // The end, or the "-k" a number in use got (k >= 2, no leading zero).
    bool matchEnd(size_t pos) {
        if (pos == number_.size()) {
            found_.suffix = 0;
            return true;
        }
        if (number_[pos] != '-' || pos + 1 >= number_.size() || number_[pos + 1] == '0') return false;
        if (digitsFrom(pos + 1) != number_.size() || number_.size() - pos - 1 > 18) return false;
        int64_t k = 0;
        std::from_chars(number_.data() + pos + 1, number_.data() + number_.size(), k);
        if (k < 2) return false;
        found_.suffix = k;
        return true;
    }

    // A counter exactly as padded() prints it; a counter printed twice must read the same twice.
    bool matchCounter(std::optional<int64_t>& slot, int width, std::optional<int64_t> below, size_t pos,
                      size_t element) {
        const size_t first = pos < number_.size() && number_[pos] == '-' ? pos + 1 : pos;
        const size_t last = digitsFrom(first);
        for (size_t end = last; end > first; --end) {
            if (!spend()) return false;
            int64_t v = 0;
            auto [p, ec] = std::from_chars(number_.data() + pos, number_.data() + end, v);
            if (ec != std::errc() || p != number_.data() + end) continue;
            if (padded(v, width) != number_.substr(pos, end - pos) || (below && v >= *below)) continue;
            if (slot && *slot != v) continue;
            const std::optional<int64_t> before = slot;
            slot = v;
            if (matchFrom(element + 1, end)) return true;
            slot = before;
        }
        return false;
    }

    // A date part as formatSchemeDate prints it, then the rest of the scheme.
    bool matchDate(std::string_view format, size_t f, size_t pos, size_t element) {
        if (!spend()) return false;
        if (f == format.size()) return matchFrom(element + 1, pos);
        if (format[f] != '%' || f + 1 == format.size())
            return pos < number_.size() && number_[pos] == format[f] && matchDate(format, f + 1, pos + 1, element);
        const char conversion = format[f + 1];
        auto then = [&](size_t end) { return matchDate(format, f + 2, end, element); };
        // A number of fewest..most digits from 1 to `largest`; leading zero only when fixed width.
        auto digits = [&](size_t fewest, size_t most, int largest) {
            const size_t last = std::min(digitsFrom(pos), pos + most);
            for (size_t end = last; end >= pos + fewest && end > pos; --end) {
                int v = 0;
                std::from_chars(number_.data() + pos, number_.data() + end, v);
                if (fewest != most && end - pos > 1 && number_[pos] == '0') continue;
                if ((largest && (v < 1 || v > largest)) || !then(end)) continue;
                return true;
            }
            return false;
        };
        switch (conversion) {
            case 'B':
            case 'b':
                for (const char* month : monthNames) {
                    std::string_view name = month;
                    if (conversion == 'b') name = name.substr(0, 3);
                    if (startsWith(pos, name) && then(pos + name.size())) return true;
                }
                return false;
            case 'm': return digits(2, 2, 12);
            case 'd': return digits(2, 2, 31);
            case 'e': return digits(1, 2, 31);
            case 'y': return digits(2, 2, 0);
            case 'Y':
                if (!anyYear_) return digits(4, 4, 0);
                if (startsWith(pos, "-")) {
                    const size_t last = digitsFrom(pos + 1);
                    for (size_t end = last; end > pos + 1; --end)
                        if (then(end)) return true;
                }
                return digits(1, number_.size(), 0);
            case '%': return startsWith(pos, "%") && then(pos + 1);
            default: return startsWith(pos, std::string{'%', conversion}) && then(pos + 2);
        }
    }

    const ValueList& scheme_;
    std::string_view number_;
    const DXCompany& client_;
    std::optional<Date> shown_;
    bool byName_, anyYear_, anyCounter_;
    DrawnCounters found_;
    size_t budget_ = 100000;
};

}  // namespace

std::optional<DrawnCounters> countersOfInvoiceNumber(const DXCompany& client, std::string_view number,
                                                     std::optional<Date> shownDate) {
    auto business = client.business();
    if (!business || number.size() > 1024) return std::nullopt;
    const ValueList& scheme = business->invoiceNumberSchemeMutableArray();
    // Digits of a counter and of a date may run together ("10022026"): the reading
    // with the fewest surprises wins (counters already drawn, four-digit years, the
    // date the number shows). A renamed client's numbers still read.
    for (bool anyYear : {false, true})
        for (bool anyCounter : {false, true})
            for (bool byName : {true, false}) {
                if (shownDate)
                    if (auto found = NumberReader(scheme, number, client, shownDate, byName, anyYear, anyCounter).read())
                        return found;
                if (auto found = NumberReader(scheme, number, client, std::nullopt, byName, anyYear, anyCounter).read())
                    return found;
            }
    return std::nullopt;
}

std::optional<std::string> drawInvoiceNumber(DXCompany& client, std::optional<Date> date,
                                             const InvoiceNumbersInUse& inUse) {
    const bool counted = schemeHasCounter(client);
    for (size_t attempt = 0;; ++attempt) {
        if (!invoiceCountersCanAdvance(client)) return std::nullopt;
        std::string number = newInvoiceNumberBasedOnClient(client, date, true);
        if (!inUse.count(number)) return number;
        // Each of the numbers in use can stop at most one draw of a counted scheme.
        if (!counted || attempt >= inUse.size()) return firstFreeSuffix(number, inUse);
    }
}

std::optional<std::string> redatedInvoiceNumber(DXCompany& client, std::string_view number,
                                                std::optional<Date> previousDate, std::optional<Date> date,
                                                const InvoiceNumbersInUse& inUse) {
    auto counters = countersOfInvoiceNumber(client, number, previousDate);
    if (!counters) return std::nullopt;
    auto business = client.business();
    const std::string own = invoiceNumberWithCounters(
        client, date, counters->business.value_or(business ? business->nextInvoiceNumber() : 0),
        counters->client.value_or(client.nextInvoiceNumber()));
    if (!inUse.count(own)) return own;
    if (counters->suffix && !inUse.count(withSuffix(own, counters->suffix))) return withSuffix(own, counters->suffix);
    if (schemeHasCounter(client))
        if (auto drawn = drawInvoiceNumber(client, date, inUse)) return drawn;
    return firstFreeSuffix(own, inUse);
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

bool regenerateInvoiceNumbers(DXCompany& business, int64_t startingValue,
                              const std::vector<std::shared_ptr<DXCompany>>& clients,
                              std::vector<std::shared_ptr<DXInvoice>> invoices) {
    business.setNextInvoiceNumber(startingValue);
    for (const auto& client : clients) client->setNextInvoiceNumber(startingValue);
    std::stable_sort(invoices.begin(), invoices.end(),
                     [](const auto& a, const auto& b) { return a->createdOn() < b->createdOn(); });
    // Client counters start alike, so a scheme of client counters alone would give
    // each client's first invoice the same number: the ones given so far are in use.
    InvoiceNumbersInUse given;
    for (const auto& invoice : invoices)
        if (!invoice->isDeleted() && !invoice->client() && invoice->invoiceNumber()) given.insert(*invoice->invoiceNumber());
    for (const auto& invoice : invoices) {
        if (invoice->isDeleted()) continue;
        auto client = invoice->client();
        if (!client) continue;  // nothing to number it for
        auto number = drawInvoiceNumber(*client, invoice->sentDate(), given);
        if (!number) return false;
        given.insert(*number);
        invoice->setInvoiceNumber(*number);
    }
    return true;
}

}  // namespace vantalo
