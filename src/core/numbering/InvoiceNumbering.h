#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
// its sent date, advancing the counters.
void regenerateInvoiceNumbers(DXCompany& business, int64_t startingValue,
                              const std::vector<std::shared_ptr<DXCompany>>& clients,
                              std::vector<std::shared_ptr<DXInvoice>> invoices);

}  // namespace vantalo
