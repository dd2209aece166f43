#pragma once

#include <string>
#include <string_view>

#include "einvoice/EInvoice.h"

namespace vantalo::einvoice {

// The invoice as XML in its format: CII (Factur-X, XRechnung) or UBL 2.1 (an
// Invoice, or a CreditNote for type 381). Every text a user typed is written as
// text (escaped by libxml2), after xmlSafeText.
std::string writeXml(const Invoice& invoice);
std::string writeCII(const Invoice& invoice);
std::string writeUBL(const Invoice& invoice);

// What XML 1.0 can carry of a text: ill-formed UTF-8 becomes U+FFFD and the
// control characters XML forbids are dropped (tab, line feed and carriage return
// stay); everything else is kept as it is.
std::string xmlSafeText(std::string_view text);

}  // namespace vantalo::einvoice
