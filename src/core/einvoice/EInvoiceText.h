/*
 * Holds the fixed messages the pre-flight check shows as constant C strings. Each %@ is a slot
 * that is filled in when the message is used. Where a text says "%@ needs one", the slot stands
 * for whatever demands the field, and a fixed text such as the buyer reference one names XRechnung
 * itself. A parenthesis like "(business set … iban=…)" shows the user which record and key to set.
 * Messages about the seller and the buyer differ only in wording and in their BT numbers, so a new
 * pair should keep that pattern.
 */
#pragma once

// What the pre-flight check tells a user, word for word. Each names the business
// term it is about, so an accountant and the official rules' messages agree.
namespace vantalo::einvoice::text {

inline constexpr const char* noClient = "The invoice has no client.";
inline constexpr const char* noBusiness = "The client belongs to no business.";
inline constexpr const char* noLines = "The invoice has no line items; an e-invoice needs at least one (BG-25).";
inline constexpr const char* noNumber = "The invoice has no number (BT-1).";
inline constexpr const char* noSellerName = "The business has no name (BT-27).";
inline constexpr const char* noBuyerName = "The client has no name (BT-44).";
// Party::countryCode holds an alpha-2 code, so a name like "Germany" fails here just as a missing
// country does.
inline constexpr const char* noSellerCountry =
    "The business's address has no country, or one that is not an ISO 3166 code like DE (BT-40).";
inline constexpr const char* noBuyerCountry =
    "The client's address has no country, or one that is not an ISO 3166 code like DE (BT-55).";
// These four share a form: one slot before "needs one", and the BT number of the city or postcode
// of the party concerned.
inline constexpr const char* noSellerCity = "The business's address has no city (BT-37); %@ needs one.";
inline constexpr const char* noSellerPostcode = "The business's address has no postcode (BT-38); %@ needs one.";
inline constexpr const char* noBuyerCity = "The client's address has no city (BT-52); %@ needs one.";
inline constexpr const char* noBuyerPostcode = "The client's address has no postcode (BT-53); %@ needs one.";
// It has no slot; the Leitweg-ID is what fills BT-10 here.
inline constexpr const char* noBuyerReference =
    "The client has no buyer reference (Leitweg-ID); XRechnung needs one.";
inline constexpr const char* noSellerContactName =
    "The business has no contact name (BT-41); %@ needs one (business set … contactName=…).";
inline constexpr const char* noSellerContactPhone =
    "The business has no contact phone number (BT-42); %@ needs one (business set … contactPhone=…).";
inline constexpr const char* noSellerContactEmail =
    "The business has no contact e-mail address (BT-43); %@ needs one (business set … contactEmail=…).";
inline constexpr const char* noSellerElectronicAddress =
    "The business has no electronic address (BT-34); %@ needs one (business set … electronicAddress=…).";
inline constexpr const char* noBuyerElectronicAddress =
    "The client has no electronic address (BT-49); %@ needs one (client set … electronicAddress=…).";
inline constexpr const char* noIBAN =
    "The business has no IBAN; %@ needs payment instructions (BG-16) (business set … iban=…).";
// The slot names the rate the VAT is charged at; a VAT identifier or a tax number satisfies it.
inline constexpr const char* noSellerTaxIdentifier =
    "The business has neither a VAT identifier (BT-31) nor a tax number (BT-32); an invoice charging VAT at %@ "
    "needs one.";
inline constexpr const char* noSellerVatID =
    "The business has no VAT identifier (BT-31); %@ needs one (business set … vatID=…).";
inline constexpr const char* noBuyerVatID =
    "The client has no VAT identifier (BT-48); %@ needs one (client set … buyerVatID=…).";
// Two slots: the first names the exempt item, the second is spliced into a key name, in the same
// way that tax1Category and tax2Category appear elsewhere in these texts.
inline constexpr const char* noExemptionReason =
    "%@ is exempt from VAT but no reason is given (BT-120); set tax%@ExemptionReason, or the business's "
    "vatExemptionText.";
inline constexpr const char* noExemptionForSmallBusiness =
    "The business is a small business exempt from VAT but has no exemption text (BT-120) (business set … "
    "vatExemptionText=…).";
// Two slots, the second again inside a key name; each bare "%" after a number is printed percent
// text, not a slot.
inline constexpr const char* standardRateZero =
    "%@ has the VAT category S (standard rate) but a rate of 0 %; give it a rate, or another category "
    "(tax%@Category=Z, E, AE, K, G or O).";
// Three slots in order: the item, its category, its rate.
inline constexpr const char* zeroCategoryWithRate =
    "%@ has the VAT category %@, which charges no VAT, but a rate of %@ %.";
// The first slot is the line's number and the second its description, inside curly quotes, as in
// every later line message.
inline constexpr const char* untaxedLineNeedsCategory =
    "Line %@ (“%@”) is charged no tax; an e-invoice needs its VAT category: mark it taxable, set tax1Category (Z, "
    "E, AE, K, G or O), or make the business a small business (vatRegime=smallBusiness).";
inline constexpr const char* lineTaxedTwice =
    "Line %@ (“%@”) is charged both taxes; an e-invoice allows one VAT rate per line.";
// The slot names tax 2; the text offers category S as the way out when tax 1 is itself a taxable
// levy.
inline constexpr const char* taxOnTax =
    "Tax 2 (%@) is charged on tax 1 (compound); an e-invoice cannot charge a tax on VAT. If tax 1 is a levy that "
    "VAT is charged on, give tax 2 its VAT category (tax2Category=S).";
inline constexpr const char* smallBusinessChargesTax =
    "The business is a small business exempt from VAT, but the invoice charges %@.";
inline constexpr const char* intraCommunityNeedsDate =
    "An intra-community supply needs the service date or period (BT-72, BG-14) (invoice set … serviceDate=…).";
inline constexpr const char* creditNoteWithoutPreceding =
    "The credit note does not name the invoice it corrects (BT-25) (invoice set … precedingInvoiceNumber=…).";
// Four slots: line number, description, the exact amount and the two-decimal amount the e-invoice
// states.
inline constexpr const char* amountRounded =
    "Line %@ (“%@”) comes to %@, which the e-invoice states rounded to %@; the printed total differs.";
// The first slot is the e-invoice's currency and the second the locale's currency.
inline constexpr const char* currencyDiffers =
    "The e-invoice is in %@ but the printed invoice shows amounts in the locale's currency %@.";
inline constexpr const char* emptyDescription = "Line %@ has no description (BT-153).";
// It has no slot and names no field to set, since it describes what is left out rather than what
// is missing.
inline constexpr const char* oServiceWithVatIDs =
    "Lines not subject to VAT (O) leave out every VAT identifier; the business's and client's are not written.";
inline constexpr const char* tooManyDecimals =
    "Line %@ (“%@”): its quantity or price has more digits than an e-invoice can state exactly.";

// Either reference meets the rule; the parenthesis gives both keys.
inline constexpr const char* noReferenceForPeppol =
    "The invoice has neither a buyer reference (BT-10) nor an order reference (BT-13); Peppol needs one (invoice "
    "set … buyerReference=… or orderReference=…).";
// A category O invoice leaves out the VAT identifier, so the tax number is what identifies the
// seller.
inline constexpr const char* notSubjectNeedsTaxNumber =
    "An invoice not subject to VAT (category O) may not name your VAT identifier, so the business needs a tax "
    "number (BT-32) for the client to tell who it is (business set … taxNumber=…).";
// Category O lines cannot be mixed with lines of any other category.
inline constexpr const char* notSubjectMixed =
    "Lines not subject to VAT (category O) cannot share an invoice with lines of another VAT category.";

}  // namespace vantalo::einvoice::text
