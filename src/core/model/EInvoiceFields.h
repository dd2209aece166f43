#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "formats/PropertyTable.h"
#include "store/SideFields.h"

namespace vantalo {

// The electronic-invoice fields of businesses, clients, invoices and line items:
// their property names, what each accepts, and how a typed value is normalised
// (a VAT identifier without blanks and in capitals, an IBAN checked by its check
// digits). They live in the side table, not in the record tables.
namespace einvoicefield {

// Business and client (one record kind; a field that only matters for one side
// is ignored on the other).
inline constexpr const char* vatID = "vatID";                          // seller's VAT identifier (BT-31)
inline constexpr const char* taxNumber = "taxNumber";                  // seller's tax registration (BT-32)
inline constexpr const char* vatRegime = "vatRegime";                  // "standard" or "smallBusiness"
inline constexpr const char* vatExemptionText = "vatExemptionText";    // why a small business charges no VAT
inline constexpr const char* iban = "iban";
inline constexpr const char* bic = "bic";
inline constexpr const char* accountHolder = "accountHolder";
inline constexpr const char* electronicAddress = "electronicAddress";  // BT-34 / BT-49
inline constexpr const char* electronicAddressScheme = "electronicAddressScheme";  // EAS code, EM by default
inline constexpr const char* contactName = "contactName";
inline constexpr const char* contactPhone = "contactPhone";
inline constexpr const char* contactEmail = "contactEmail";
inline constexpr const char* currencyCode = "currencyCode";            // ISO 4217
inline constexpr const char* einvoiceFormat = "einvoiceFormat";        // none, facturx, xrechnung, ubl
inline constexpr const char* buyerVatID = "buyerVatID";                // client's VAT identifier (BT-48)
inline constexpr const char* buyerReference = "buyerReference";        // BT-10, the Leitweg-ID in Germany

// Invoice.
inline constexpr const char* orderReference = "orderReference";        // BT-13
inline constexpr const char* serviceDate = "serviceDate";              // BT-72, YYYY-MM-DD
inline constexpr const char* servicePeriodStart = "servicePeriodStart";  // BT-73
inline constexpr const char* servicePeriodEnd = "servicePeriodEnd";      // BT-74
inline constexpr const char* invoiceTypeCode = "invoiceTypeCode";        // 380 invoice, 381 credit note
inline constexpr const char* precedingInvoiceNumber = "precedingInvoiceNumber";  // BT-25 of a credit note
inline constexpr const char* tax1Category = "tax1Category";              // S, Z, E, AE, K, G, O
inline constexpr const char* tax2Category = "tax2Category";
inline constexpr const char* tax1ExemptionReason = "tax1ExemptionReason";
inline constexpr const char* tax2ExemptionReason = "tax2ExemptionReason";

// Line item.
inline constexpr const char* unitCode = "unitCode";  // UN/ECE Recommendation 20

// How one field's typed text becomes its stored text: none refuses it; an empty
// result clears the field.
using Normalizer = std::optional<std::string> (*)(std::string_view);
std::optional<std::string> plainText(std::string_view text);
std::optional<std::string> vatIdentifier(std::string_view text);
std::optional<std::string> ibanText(std::string_view text);
std::optional<std::string> bicText(std::string_view text);
std::optional<std::string> currencyText(std::string_view text);
std::optional<std::string> calendarDateText(std::string_view text);
std::optional<std::string> unitCodeText(std::string_view text);

// An IBAN's check digits are right (ISO 13616, mod 97).
bool ibanChecks(std::string_view iban);

// Adds one stored text property per field to a record class's table. T offers
// sideField(key) and setSideField(key, value).
template <typename T>
void addProperty(PropertyTable& table, const char* name, Normalizer normalize, std::string accepts) {
    auto getter = [name](const T& record) { return record.sideField(name); };
    auto setter = [name, normalize](T& record, std::optional<std::string> value) {
        if (value) {
            value = normalize(*value);
            if (value && value->empty()) value.reset();
        }
        record.setSideField(name, std::move(value));
    };
    Accepts<std::optional<std::string>> accepted{
        [normalize](const std::optional<std::string>& v) { return !v || normalize(*v).has_value(); },
        std::move(accepts)};
    table.property<T>(name, getter, setter, std::move(accepted));
}

template <typename T>
void addChoiceProperty(PropertyTable& table, const char* name, std::initializer_list<const char*> choices) {
    std::string accepts;
    std::vector<std::string> list(choices.begin(), choices.end());
    for (size_t i = 0; i < list.size(); ++i) accepts += (i ? (i + 1 == list.size() ? " or " : ", ") : "") + list[i];
    auto getter = [name](const T& record) { return record.sideField(name); };
    auto setter = [name](T& record, std::optional<std::string> value) {
        if (value && value->empty()) value.reset();
        record.setSideField(name, std::move(value));
    };
    Accepts<std::optional<std::string>> accepted{
        [list](const std::optional<std::string>& v) {
            return !v || v->empty() || std::find(list.begin(), list.end(), *v) != list.end();
        },
        accepts};
    table.property<T>(name, getter, setter, std::move(accepted));
}

// The company's properties (business and client), the invoice's and the line item's.
template <typename T>
void addCompanyProperties(PropertyTable& t) {
    const std::string anyText;
    addProperty<T>(t, vatID, vatIdentifier, "a VAT identifier starting with its country code, like DE123456789");
    addProperty<T>(t, buyerVatID, vatIdentifier, "a VAT identifier starting with its country code, like FR12345678901");
    addProperty<T>(t, taxNumber, plainText, anyText);
    addChoiceProperty<T>(t, vatRegime, {"standard", "smallBusiness"});
    addProperty<T>(t, vatExemptionText, plainText, anyText);
    addProperty<T>(t, iban, ibanText, "an IBAN whose check digits are right");
    addProperty<T>(t, bic, bicText, "a BIC of 8 or 11 letters and digits");
    addProperty<T>(t, accountHolder, plainText, anyText);
    addProperty<T>(t, electronicAddress, plainText, anyText);
    addProperty<T>(t, electronicAddressScheme, plainText, anyText);
    addProperty<T>(t, contactName, plainText, anyText);
    addProperty<T>(t, contactPhone, plainText, anyText);
    addProperty<T>(t, contactEmail, plainText, anyText);
    addProperty<T>(t, currencyCode, currencyText, "a three-letter ISO 4217 code like EUR");
    addChoiceProperty<T>(t, einvoiceFormat, {"none", "facturx", "xrechnung", "ubl"});
    addProperty<T>(t, buyerReference, plainText, anyText);
}

template <typename T>
void addInvoiceProperties(PropertyTable& t) {
    const std::string anyText;
    const std::string date = "a date as YYYY-MM-DD";
    addProperty<T>(t, buyerReference, plainText, anyText);
    addProperty<T>(t, orderReference, plainText, anyText);
    addProperty<T>(t, serviceDate, calendarDateText, date);
    addProperty<T>(t, servicePeriodStart, calendarDateText, date);
    addProperty<T>(t, servicePeriodEnd, calendarDateText, date);
    addChoiceProperty<T>(t, invoiceTypeCode, {"380", "381"});
    addProperty<T>(t, precedingInvoiceNumber, plainText, anyText);
    addChoiceProperty<T>(t, tax1Category, {"S", "Z", "E", "AE", "K", "G", "O"});
    addChoiceProperty<T>(t, tax2Category, {"S", "Z", "E", "AE", "K", "G", "O"});
    addProperty<T>(t, tax1ExemptionReason, plainText, anyText);
    addProperty<T>(t, tax2ExemptionReason, plainText, anyText);
    addProperty<T>(t, currencyCode, currencyText, "a three-letter ISO 4217 code like EUR");
}

// A line item's unit when none is stored: by its cost type (hours, pieces,
// kilometres or, where miles are the custom, miles; one unit for a fixed amount).
std::string defaultUnitCode(int32_t costType, bool milesAreTheCustom);
// Where distances are told in miles, by the locale's region.
bool milesAreTheCustomIn(std::string_view localeName);

}  // namespace einvoicefield
}  // namespace vantalo
