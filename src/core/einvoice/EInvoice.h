#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/Decimal.h"

namespace vantalo::einvoice {

// The electronic formats an invoice is written in.
enum class Format {
    FacturX,       // CII, Factur-X 1.0 / ZUGFeRD 2.3, profile EN 16931 (embedded in a PDF/A-3)
    XRechnung,     // CII, XRechnung 3.0
    UBL,           // UBL 2.1, Peppol BIS Billing 3.0
    XRechnungUBL,  // UBL 2.1, XRechnung 3.0
};
// "facturx", "xrechnung", "ubl", "xrechnung-ubl".
std::optional<Format> formatNamed(std::string_view name);
std::string_view formatName(Format format);
bool isUBL(Format format);
bool isXRechnung(Format format);
// BT-24: the rules the document claims to follow.
std::string_view specificationIdentifier(Format format);

// A seller or buyer (BG-4 / BG-7) with its address, contact and identifiers.
struct Party {
    std::string name;                              // BT-27 / BT-44
    // BT-29: how the buyer tells the seller apart when it has no VAT identifier
    // (BR-CO-26); its tax number.
    std::optional<std::string> identifier;
    std::optional<std::string> vatID;              // BT-31 / BT-48
    std::optional<std::string> taxNumber;          // BT-32 (seller only)
    std::optional<std::string> street;             // BT-35 / BT-50
    std::optional<std::string> additionalStreet;   // BT-36 / BT-51: the street's further lines
    std::optional<std::string> city;               // BT-37 / BT-52
    std::optional<std::string> postcode;           // BT-38 / BT-53
    std::optional<std::string> subdivision;        // BT-39 / BT-54
    std::optional<std::string> countryCode;        // BT-40 / BT-55, ISO 3166 alpha-2
    std::optional<std::string> electronicAddress;  // BT-34 / BT-49
    std::string electronicAddressScheme = "EM";    // its EAS code
    std::optional<std::string> contactName;        // BT-41 / BT-56
    std::optional<std::string> contactPhone;       // BT-42 / BT-57
    std::optional<std::string> contactEmail;       // BT-43 / BT-58
};

// One invoice line (BG-25). Amounts are those of the document: a credit note
// states positive amounts for what it credits.
struct Line {
    std::string id;                    // BT-126
    std::string name;                  // BT-153
    std::optional<std::string> note;   // BT-127
    Decimal quantity;                  // BT-129
    std::string unitCode;              // BT-130
    Decimal netPrice;                  // BT-146
    Decimal netAmount;                 // BT-131, two decimals
    std::string vatCategory;           // BT-151
    Decimal vatRate;                   // BT-152
};

// A document level charge (BG-21): a levy that VAT is charged on.
struct Charge {
    Decimal amount;                    // BT-99
    std::string reason;                // BT-104
    std::string vatCategory;           // BT-102
    Decimal vatRate;                   // BT-103
};

// One VAT breakdown (BG-23): every line and charge of one category and rate.
struct VatBreakdown {
    std::string category;                           // BT-118
    Decimal rate;                                   // BT-119
    Decimal taxableAmount;                          // BT-116
    Decimal taxAmount;                              // BT-117
    std::optional<std::string> exemptionReason;     // BT-120
    std::optional<std::string> exemptionReasonCode; // BT-121
};

// An invoice at the level of the business terms of EN 16931. Every sum is built
// from the lines' rounded net amounts (BR-CO-10 to BR-CO-16).
struct Invoice {
    Format format = Format::FacturX;
    std::string number;                          // BT-1
    std::string issueDate;                       // BT-2, YYYY-MM-DD
    std::string typeCode = "380";                // BT-3: 380 invoice, 381 credit note
    std::string currency = "EUR";                // BT-5
    std::optional<std::string> dueDate;          // BT-9
    std::optional<std::string> buyerReference;   // BT-10
    std::optional<std::string> orderReference;   // BT-13
    std::optional<std::string> precedingInvoice; // BT-25
    std::optional<std::string> note;             // BT-22
    std::optional<std::string> paymentTerms;     // BT-20
    std::optional<std::string> deliveryDate;     // BT-72
    std::optional<std::string> periodStart;      // BT-73
    std::optional<std::string> periodEnd;        // BT-74
    // BG-15, the deliver-to address an intra-community supply needs: the buyer's.
    std::optional<Party> deliveryAddress;
    Party seller, buyer;
    // Payment instructions (BG-16): a SEPA credit transfer to this account.
    std::optional<std::string> iban;             // BT-84
    std::optional<std::string> bic;              // BT-86
    std::optional<std::string> accountHolder;    // BT-85
    std::vector<Line> lines;
    std::vector<Charge> charges;
    std::vector<VatBreakdown> vat;
    Decimal lineTotal;      // BT-106
    Decimal chargeTotal;    // BT-108
    Decimal taxBasisTotal;  // BT-109
    Decimal taxTotal;       // BT-110
    Decimal grandTotal;     // BT-112
    Decimal prepaid;        // BT-113
    Decimal duePayable;     // BT-115

    // Recomputes the VAT breakdowns and the document totals from the lines and
    // charges (keeps each breakdown's exemption reason).
    void computeTotals();
};

// "12.50": an amount as the formats want it, always two decimals.
std::string amountText(const Decimal& amount);
// A quantity, price or rate in its shortest exact form ("1.5", "19").
std::string numberText(const Decimal& value);

}  // namespace vantalo::einvoice
