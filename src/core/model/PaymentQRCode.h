#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "formats/Decimal.h"

namespace vantalo {

class DXCompany;
class DXInvoice;

// The code printed on an invoice that a banking app scans to fill in a transfer:
// the EPC "GiroCode" (EPC069-12, version 002) for euro invoices, the Swiss QR-bill
// payload for a business banking in Switzerland or Liechtenstein. The payload
// builders are pure; the SVG is drawn from libqrencode's modules.
namespace paymentqr {

// What a payer needs to know. Texts may hold anything a user typed: the builders
// turn line breaks into blanks and cut them to their field's length.
struct PaymentRequest {
    std::string creditorName;  // the account holder, else the business's name
    std::string iban;          // without blanks, capitals
    std::string bic;           // may be empty
    std::string currency;      // ISO 4217
    Decimal amount;            // what is due; rounded to cents here
    std::string reference;     // the invoice number
    // The creditor's address; the QR-bill needs town, postal code and country.
    std::string street;        // first line of the street address
    std::string postalCode;
    std::string town;
    std::string country;       // ISO 3166 alpha-2
};

enum class Kind { GiroCode, SwissQRBill };

struct Payload {
    Kind kind;
    std::string text;
};

// The EPC payload; none when it cannot be made (not EUR, no IBAN or name, amount
// outside 0.01..999999999.99, longer than the 331 bytes a code may carry).
std::optional<std::string> giroCodePayload(const PaymentRequest& request);
// The Swiss QR-bill payload (version 0200, structured creditor address); none when
// it cannot be made (IBAN not of CH or LI, not CHF or EUR, amount outside
// 0.01..999999999.99, no town, postal code or country). A QR-IBAN gets a QR
// reference made from the digits of the invoice number.
std::optional<std::string> swissQRBillPayload(const PaymentRequest& request);
// The QR-bill for a Swiss or Liechtenstein IBAN, else the GiroCode.
std::optional<Payload> paymentPayload(const PaymentRequest& request);

// The QR code of `data` (byte mode, error correction M) as an SVG element of
// `sizeInMillimetres` with a quiet zone of four modules; the Swiss cross in the
// middle when asked. Empty when the data does not fit a code.
std::string svgOfQRCode(std::string_view data, bool swissCross, int sizeInMillimetres = 46);

// The reference digits of a QR-IBAN payment: 26 digits and the check digit
// (modulo 10, recursive). None when `digits` is empty, all zeros or too long.
std::optional<std::string> qrReference(std::string_view digits);
bool isQRIBAN(std::string_view iban);

// A company's country as ISO 3166 alpha-2 from its stored code or the country
// typed as a name (English or the user's language); empty when neither tells.
std::string countryCodeOf(const DXCompany& company, const std::string& localeName);
// The currency an invoice is billed in: its own, else its business's, else the
// user's locale's.
std::string currencyOfInvoice(const DXInvoice& invoice);

// What an invoice asks to be paid: none for an estimate, a deleted invoice or one
// without business or IBAN.
std::optional<PaymentRequest> paymentRequestOfInvoice(const DXInvoice& invoice);
// The invoice's code as SVG; none when no payload can be made.
std::optional<std::string> paymentQRCodeSVGOfInvoice(const DXInvoice& invoice);

}  // namespace paymentqr
}  // namespace vantalo
