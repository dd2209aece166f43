#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "formats/Date.h"

namespace vantalo {

class DXCompany;
class DXInvoice;

namespace numberingtext {
inline constexpr int64_t defaultStartingValue = 1001;
}  // namespace numberingtext

// The number the client's business's scheme gives for the client and the date.
// Date tokens without a date print "(month)", "(day)" or "(year)". Without
// advancing, the counters minus 1 are printed, so recomputing a number drawn
// last with its real date gives the same counters again. Advancing adds exactly
// 1 to the business counter, then to the client counter, whatever the scheme
// holds. A client without a business gives the empty number.
std::string newInvoiceNumberBasedOnClient(DXCompany& client, std::optional<Date> date, bool shouldIncrimentCounters);

// The number the scheme gives with these counter values, touching no counter.
std::string invoiceNumberWithCounters(const DXCompany& client, std::optional<Date> date, int64_t businessCounter,
                                      int64_t clientCounter);

// Whether both counters can advance by one (neither is at the largest 64-bit value).
bool invoiceCountersCanAdvance(const DXCompany& client);

// The numbers held by the live invoices of a business (the one being numbered left out).
using InvoiceNumbersInUse = std::unordered_set<std::string>;

// The counters a number was drawn with, read back from it through the client's
// business's scheme (`shownDate`: the date it was made with, when known); none
// when the number does not follow the scheme (typed by hand, or made by an older
// scheme).
struct DrawnCounters {
    std::optional<int64_t> business, client;  // none: the scheme has no such token
    int64_t suffix = 0;                       // 0: none; k >= 2 for "-k" (see drawInvoiceNumber)
};
std::optional<DrawnCounters> countersOfInvoiceNumber(const DXCompany& client, std::string_view number,
                                                     std::optional<Date> shownDate = std::nullopt);

// A new number, drawn as newInvoiceNumberBasedOnClient draws it with the counters
// advanced, that no number in `inUse` equals: a number in use is drawn again (the
// counters move on), and a scheme whose numbers cannot differ (no counter token)
// gets "-2", "-3" and so on appended. None, with no counter touched, when a counter
// is at its largest value.
std::optional<std::string> drawInvoiceNumber(DXCompany& client, std::optional<Date> date,
                                             const InvoiceNumbersInUse& inUse);

// An invoice's number for a new sent date (`previousDate` the one it had): the
// counters it was drawn with, now with this date's parts; when that number is in
// use, a new draw. None when the number does not follow the scheme: it then stays
// as it is.
std::optional<std::string> redatedInvoiceNumber(DXCompany& client, std::string_view number,
                                                std::optional<Date> previousDate, std::optional<Date> date,
                                                const InvoiceNumbersInUse& inUse);

// A date by a token's format: %B, %b, %m, %e, %d, %Y, %y in English, in the
// system's time zone; other characters are copied.
std::string formatSchemeDate(Date date, std::string_view format);

// The number the client's next invoice would get once both counters are lowered
// by one, when a live invoice of the business other than `deleted` already has
// it (compared with each invoice's own sent date, for schemes with date parts);
// none when the lowered counters are safe.
std::optional<std::string> numberTakenAfterDecrement(DXCompany& client,
                                                     const std::vector<std::shared_ptr<DXInvoice>>& invoicesOfBusiness,
                                                     const DXInvoice& deleted);

// Sets the business counter and every client counter (of `clients`, the
// non-deleted clients of the business) to the starting value, then gives each
// invoice of the business that is not deleted, oldest first, a new number from
// its sent date, advancing the counters; no two of them get the same number.
// False when a counter reached its largest value on the way: the invoices not
// reached keep their numbers.
bool regenerateInvoiceNumbers(DXCompany& business, int64_t startingValue,
                              const std::vector<std::shared_ptr<DXCompany>>& clients,
                              std::vector<std::shared_ptr<DXInvoice>> invoices);

}  // namespace vantalo
