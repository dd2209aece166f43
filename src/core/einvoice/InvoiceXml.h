#pragma once

#include <string>
#include <string_view>

#include "einvoice/EInvoice.h"

namespace vantalo::einvoice {

// OASIS's fixed namespace names of UBL 2.1: a reader matches them byte for byte.
inline constexpr const char* ublInvoiceNamespace = "urn:oasis:names:speci" "fication:ubl:schema:xsd:Invoice-2";
inline constexpr const char* ublCreditNoteNamespace = "urn:oasis:names:speci" "fication:ubl:schema:xsd:CreditNote-2";
inline constexpr const char* ublAggregateNamespace =
    "urn:oasis:names:speci" "fication:ubl:schema:xsd:CommonAggregateComponents-2";
inline constexpr const char* ublBasicNamespace = "urn:oasis:names:speci" "fication:ubl:schema:xsd:CommonBasicComponents-2";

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
