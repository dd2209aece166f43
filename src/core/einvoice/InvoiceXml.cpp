/*
 * Writes a mapped Invoice as UTF-8 XML in one of two syntaxes: UBL when isUBL(format) holds, CII
 * otherwise. Xml owns a libxml2 document through a unique_ptr and appends namespaced elements.
 * Each value it writes, as text or attribute, first passes through xmlSafeText. CII and UBL each
 * hold one Xml and declare their namespaces at the start of write(). They then append elements in
 * the order they are to appear, because append order is output order, and finally serialize. The
 * element order within each writer is the only thing that fixes the order of the output.
 */
#include "einvoice/InvoiceXml.h"

#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <memory>
#include <stdexcept>

namespace vantalo::einvoice {

namespace {

// The deleter frees the whole tree, nodes and namespaces together, when the Xml object goes.
struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// Only the pointer type changes, so text must already be UTF-8.
const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// A document under construction: elements in namespaces, text always escaped.
class Xml {
public:
    // libxml2 signals failure with null; the constructor turns that into bad_alloc so no writer
    // runs without a document.
    Xml() : doc_(xmlNewDoc(X("1.0"))) {
        if (!doc_) throw std::bad_alloc();
    }
    // The root element in its namespace: the default one, or under `prefix`.
    xmlNode* root(const char* name, const char* href, const char* prefix = nullptr) {
        // The namespace is declared on the root and set as its own. A null prefix makes it the
        // default namespace (UBL); "rsm" prefixes the root (CII).
        xmlNode* node = xmlNewDocNode(doc_.get(), nullptr, X(name), nullptr);
        xmlDocSetRootElement(doc_.get(), node);
        xmlNs* ns = xmlNewNs(node, X(href), prefix ? X(prefix) : nullptr);
        xmlSetNs(node, ns);
        return node;
    }
    // Namespaces declared on the root belong to it; the returned pointer is passed to element and
    // text to prefix their children.
    xmlNs* declare(xmlNode* root, const char* prefix, const char* href) { return xmlNewNs(root, X(href), X(prefix)); }
    // An element with child elements to come.
    xmlNode* element(xmlNode* parent, xmlNs* ns, const char* name) {
        // A new child is appended after its siblings, so call order is document order.
        return xmlNewChild(parent, ns, X(name), nullptr);
    }
    // An element holding text; the text goes in as a text node, so libxml2 escapes it.
    xmlNode* text(xmlNode* parent, xmlNs* ns, const char* name, std::string_view value) {
        xmlNode* node = xmlNewChild(parent, ns, X(name), nullptr);
        // xmlSafeText drops U+0000, so the C string and the length passed alongside it agree.
        std::string safe = xmlSafeText(value);
        xmlNode* content = xmlNewTextLen(X(safe.c_str()), static_cast<int>(safe.size()));
        xmlAddChild(node, content);
        return node;
    }
    void attribute(xmlNode* node, const char* name, std::string_view value) {
        std::string safe = xmlSafeText(value);
        // libxml2 escapes attribute values on output; cleaning first keeps characters outside
        // XML's Char range out of them.
        xmlNewProp(node, X(name), X(safe.c_str()));
    }
    std::string serialize() {
        xmlChar* buffer = nullptr;
        int size = 0;
        // Format flag 1 asks for indented output with a UTF-8 declaration; the buffer is copied
        // and then released with xmlFree.
        xmlDocDumpFormatMemoryEnc(doc_.get(), &buffer, &size, "UTF-8", 1);
        if (!buffer) throw std::bad_alloc();
        std::string out(reinterpret_cast<const char*>(buffer), static_cast<size_t>(size));
        xmlFree(buffer);
        return out;
    }

private:
    DocPtr doc_;
};

// CII dates: YYYYMMDD in the format "102".
std::string ciiDate(const std::string& isoDate) {
    // Only hyphens are removed: YYYY-MM-DD becomes YYYYMMDD, and other text passes through
    // otherwise unchanged.
    std::string d;
    for (char c : isoDate)
        if (c != '-') d += c;
    return d;
}

// ---- CII ----------------------------------------------------------------------

class CII {
public:
    explicit CII(const Invoice& invoice) : inv_(invoice) {}
    std::string write();

private:
    // The date goes into a udt DateTimeString marked format "102" inside the named ram element.
    void date(xmlNode* parent, const char* name, const std::string& isoDate) {
        xmlNode* holder = xml_.element(parent, ram_, name);
        xmlNode* s = xml_.text(holder, udt_, "DateTimeString", ciiDate(isoDate));
        xml_.attribute(s, "format", "102");
    }
    // Tax of a line or charge; category "O" gets no rate here, while the breakdown writes one.
    void tax(xmlNode* parent, const char* name, const std::string& category, const Decimal& rate) {
        xmlNode* t = xml_.element(parent, ram_, name);
        xml_.text(t, ram_, "TypeCode", "VAT");
        xml_.text(t, ram_, "CategoryCode", category);
        if (category != "O") xml_.text(t, ram_, "RateApplicablePercent", numberText(rate));
    }
    void party(xmlNode* parent, const char* name, const Party& p, bool seller);

    const Invoice& inv_;
    Xml xml_;
    xmlNs* rsm_ = nullptr;
    xmlNs* ram_ = nullptr;
    xmlNs* udt_ = nullptr;
};

// The identifier appears only when checkVat set one, and contact details only for the seller.
// Order: ID, name, contact, address, electronic address, tax registrations.
void CII::party(xmlNode* parent, const char* name, const Party& p, bool seller) {
    xmlNode* node = xml_.element(parent, ram_, name);
    if (p.identifier) xml_.text(node, ram_, "ID", *p.identifier);
    xml_.text(node, ram_, "Name", p.name);
    if (seller && (p.contactName || p.contactPhone || p.contactEmail)) {
        xmlNode* contact = xml_.element(node, ram_, "DefinedTradeContact");
        if (p.contactName) xml_.text(contact, ram_, "PersonName", *p.contactName);
        if (p.contactPhone)
            xml_.text(xml_.element(contact, ram_, "TelephoneUniversalCommunication"), ram_, "CompleteNumber",
                      *p.contactPhone);
        if (p.contactEmail)
            xml_.text(xml_.element(contact, ram_, "EmailURIUniversalCommunication"), ram_, "URIID", *p.contactEmail);
    }
    xmlNode* address = xml_.element(node, ram_, "PostalTradeAddress");
    if (p.postcode) xml_.text(address, ram_, "PostcodeCode", *p.postcode);
    if (p.street) xml_.text(address, ram_, "LineOne", *p.street);
    if (p.additionalStreet) xml_.text(address, ram_, "LineTwo", *p.additionalStreet);
    if (p.city) xml_.text(address, ram_, "CityName", *p.city);
    // CountryID is always written, empty when the mapping found no country; mapInvoice reports
    // that as an error.
    xml_.text(address, ram_, "CountryID", p.countryCode.value_or(""));
    if (p.subdivision) xml_.text(address, ram_, "CountrySubDivisionName", *p.subdivision);
    if (p.electronicAddress) {
        xmlNode* id = xml_.text(xml_.element(node, ram_, "URIUniversalCommunication"), ram_, "URIID",
                                *p.electronicAddress);
        xml_.attribute(id, "schemeID", p.electronicAddressScheme);
    }
    // A VAT ID and, for the seller, a tax number can both appear as separate registrations, told
    // apart by schemeID.
    if (p.vatID) xml_.attribute(xml_.text(xml_.element(node, ram_, "SpecifiedTaxRegistration"), ram_, "ID", *p.vatID),
                                "schemeID", "VA");
    if (seller && p.taxNumber)
        xml_.attribute(xml_.text(xml_.element(node, ram_, "SpecifiedTaxRegistration"), ram_, "ID", *p.taxNumber),
                       "schemeID", "FC");
}

std::string CII::write() {
    xmlNode* root =
        xml_.root("CrossIndustryInvoice", "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100", "rsm");
    // The rsm namespace is the one root() declared on the root.
    rsm_ = root->ns;
    xml_.declare(root, "qdt", "urn:un:unece:uncefact:data:standard:QualifiedDataType:100");
    ram_ = xml_.declare(root, "ram", "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100");
    udt_ = xml_.declare(root, "udt", "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100");
    const std::string currency = inv_.currency;

    xmlNode* context = xml_.element(root, rsm_, "ExchangedDocumentContext");
    // Only XRechnung states this business process parameter before the guideline ID.
    if (isXRechnung(inv_.format))
        xml_.text(xml_.element(context, ram_, "BusinessProcessSpecifiedDocumentContextParameter"), ram_, "ID",
                  "urn:fdc:peppol.eu:2017:poacc:billing:01:1.0");
    xml_.text(xml_.element(context, ram_, "GuidelineSpecifiedDocumentContextParameter"), ram_, "ID",
              std::string(specificationIdentifier(inv_.format)));

    xmlNode* document = xml_.element(root, rsm_, "ExchangedDocument");
    xml_.text(document, ram_, "ID", inv_.number);
    xml_.text(document, ram_, "TypeCode", inv_.typeCode);
    date(document, "IssueDateTime", inv_.issueDate);
    if (inv_.note) xml_.text(xml_.element(document, ram_, "IncludedNote"), ram_, "Content", *inv_.note);

    xmlNode* transaction = xml_.element(root, rsm_, "SupplyChainTradeTransaction");
    // Lines come first in the transaction, then the header agreement, delivery and settlement.
    for (const Line& line : inv_.lines) {
        xmlNode* item = xml_.element(transaction, ram_, "IncludedSupplyChainTradeLineItem");
        xmlNode* doc = xml_.element(item, ram_, "AssociatedDocumentLineDocument");
        xml_.text(doc, ram_, "LineID", line.id);
        if (line.note) xml_.text(xml_.element(doc, ram_, "IncludedNote"), ram_, "Content", *line.note);
        xml_.text(xml_.element(item, ram_, "SpecifiedTradeProduct"), ram_, "Name", line.name);
        xml_.text(xml_.element(xml_.element(item, ram_, "SpecifiedLineTradeAgreement"), ram_,
                               "NetPriceProductTradePrice"),
                  ram_, "ChargeAmount", numberText(line.netPrice));
        xmlNode* quantity =
            xml_.text(xml_.element(item, ram_, "SpecifiedLineTradeDelivery"), ram_, "BilledQuantity",
                      numberText(line.quantity));
        xml_.attribute(quantity, "unitCode", line.unitCode);
        xmlNode* settlement = xml_.element(item, ram_, "SpecifiedLineTradeSettlement");
        // Going through tax() means lines in category "O" carry no rate.
        tax(settlement, "ApplicableTradeTax", line.vatCategory, line.vatRate);
        xml_.text(xml_.element(settlement, ram_, "SpecifiedTradeSettlementLineMonetarySummation"), ram_,
                  "LineTotalAmount", amountText(line.netAmount));
    }

    xmlNode* agreement = xml_.element(transaction, ram_, "ApplicableHeaderTradeAgreement");
    if (inv_.buyerReference) xml_.text(agreement, ram_, "BuyerReference", *inv_.buyerReference);
    party(agreement, "SellerTradeParty", inv_.seller, true);
    party(agreement, "BuyerTradeParty", inv_.buyer, false);
    if (inv_.orderReference)
        xml_.text(xml_.element(agreement, ram_, "BuyerOrderReferencedDocument"), ram_, "IssuerAssignedID",
                  *inv_.orderReference);

    xmlNode* delivery = xml_.element(transaction, ram_, "ApplicableHeaderTradeDelivery");
    // Only category "K" sets a delivery address (see checkVat); the ship-to party gets an address
    // and no name.
    if (inv_.deliveryAddress) {
        const Party& p = *inv_.deliveryAddress;
        xmlNode* address =
            xml_.element(xml_.element(delivery, ram_, "ShipToTradeParty"), ram_, "PostalTradeAddress");
        if (p.postcode) xml_.text(address, ram_, "PostcodeCode", *p.postcode);
        if (p.street) xml_.text(address, ram_, "LineOne", *p.street);
        if (p.additionalStreet) xml_.text(address, ram_, "LineTwo", *p.additionalStreet);
        if (p.city) xml_.text(address, ram_, "CityName", *p.city);
        xml_.text(address, ram_, "CountryID", p.countryCode.value_or(""));
    }
    if (inv_.deliveryDate) date(xml_.element(delivery, ram_, "ActualDeliverySupplyChainEvent"), "OccurrenceDateTime",
                                *inv_.deliveryDate);

    xmlNode* settlement = xml_.element(transaction, ram_, "ApplicableHeaderTradeSettlement");
    xml_.text(settlement, ram_, "InvoiceCurrencyCode", currency);
    // Payment means are written only with an IBAN, under a fixed type code; holder and BIC are
    // optional.
    if (inv_.iban) {
        xmlNode* means = xml_.element(settlement, ram_, "SpecifiedTradeSettlementPaymentMeans");
        xml_.text(means, ram_, "TypeCode", "58");
        xmlNode* account = xml_.element(means, ram_, "PayeePartyCreditorFinancialAccount");
        xml_.text(account, ram_, "IBANID", *inv_.iban);
        if (inv_.accountHolder) xml_.text(account, ram_, "AccountName", *inv_.accountHolder);
        if (inv_.bic)
            xml_.text(xml_.element(means, ram_, "PayeeSpecifiedCreditorFinancialInstitution"), ram_, "BICID", *inv_.bic);
    }
    // Breakdowns keep the element order CalculatedAmount, TypeCode, ExemptionReason, BasisAmount,
    // CategoryCode, ExemptionReasonCode, rate.
    for (const VatBreakdown& b : inv_.vat) {
        xmlNode* t = xml_.element(settlement, ram_, "ApplicableTradeTax");
        xml_.text(t, ram_, "CalculatedAmount", amountText(b.taxAmount));
        xml_.text(t, ram_, "TypeCode", "VAT");
        if (b.exemptionReason) xml_.text(t, ram_, "ExemptionReason", *b.exemptionReason);
        xml_.text(t, ram_, "BasisAmount", amountText(b.taxableAmount));
        xml_.text(t, ram_, "CategoryCode", b.category);
        if (b.exemptionReasonCode) xml_.text(t, ram_, "ExemptionReasonCode", *b.exemptionReasonCode);
        // A breakdown states its rate even outside the scope of VAT (0): XRechnung
        // wants it (BR-DE-14), EN 16931 forbids a rate only on lines and charges.
        xml_.text(t, ram_, "RateApplicablePercent", numberText(b.category == "O" ? Decimal() : b.rate));
    }
    // The mapping mirrors a one-sided period, so in practice either both ends exist or neither.
    if (inv_.periodStart && inv_.periodEnd) {
        xmlNode* period = xml_.element(settlement, ram_, "BillingSpecifiedPeriod");
        date(period, "StartDateTime", *inv_.periodStart);
        date(period, "EndDateTime", *inv_.periodEnd);
    }
    // Every entry is a charge (Indicator true); allowances are never written.
    for (const Charge& c : inv_.charges) {
        xmlNode* charge = xml_.element(settlement, ram_, "SpecifiedTradeAllowanceCharge");
        xml_.text(xml_.element(charge, ram_, "ChargeIndicator"), udt_, "Indicator", "true");
        xml_.text(charge, ram_, "ActualAmount", amountText(c.amount));
        xml_.text(charge, ram_, "Reason", c.reason);
        tax(charge, "CategoryTradeTax", c.vatCategory, c.vatRate);
    }
    if (inv_.paymentTerms || inv_.dueDate) {
        xmlNode* terms = xml_.element(settlement, ram_, "SpecifiedTradePaymentTerms");
        if (inv_.paymentTerms) xml_.text(terms, ram_, "Description", *inv_.paymentTerms);
        if (inv_.dueDate) date(terms, "DueDateDateTime", *inv_.dueDate);
    }
    xmlNode* sums = xml_.element(settlement, ram_, "SpecifiedTradeSettlementHeaderMonetarySummation");
    xml_.text(sums, ram_, "LineTotalAmount", amountText(inv_.lineTotal));
    // The charge total appears only with charges and prepaid only when non-zero; TaxTotalAmount is
    // the only header sum given a currencyID.
    if (!inv_.charges.empty()) xml_.text(sums, ram_, "ChargeTotalAmount", amountText(inv_.chargeTotal));
    xml_.text(sums, ram_, "TaxBasisTotalAmount", amountText(inv_.taxBasisTotal));
    xml_.attribute(xml_.text(sums, ram_, "TaxTotalAmount", amountText(inv_.taxTotal)), "currencyID", currency);
    xml_.text(sums, ram_, "GrandTotalAmount", amountText(inv_.grandTotal));
    if (!inv_.prepaid.isZero()) xml_.text(sums, ram_, "TotalPrepaidAmount", amountText(inv_.prepaid));
    xml_.text(sums, ram_, "DuePayableAmount", amountText(inv_.duePayable));
    // The preceding invoice reference is the last settlement child.
    if (inv_.precedingInvoice)
        xml_.text(xml_.element(settlement, ram_, "InvoiceReferencedDocument"), ram_, "IssuerAssignedID",
                  *inv_.precedingInvoice);
    return xml_.serialize();
}

// ---- UBL ----------------------------------------------------------------------

class UBL {
public:
    // credit_ ("381") picks the root element, the line and quantity element names, and where the
    // due date goes.
    explicit UBL(const Invoice& invoice) : inv_(invoice), credit_(invoice.typeCode == "381") {}
    std::string write();

private:
    // Every UBL amount carries the invoice currency as currencyID.
    xmlNode* amount(xmlNode* parent, const char* name, const Decimal& value) {
        xmlNode* node = xml_.text(parent, cbc_, name, amountText(value));
        xml_.attribute(node, "currencyID", inv_.currency);
        return node;
    }
    void taxCategory(xmlNode* parent, const char* name, const std::string& category, const Decimal& rate,
                     const VatBreakdown* breakdown) {
        xmlNode* t = xml_.element(parent, cac_, name);
        xml_.text(t, cbc_, "ID", category);
        // Outside the scope of VAT only the breakdown states a rate, 0 (see the CII writer).
        if (category != "O" || breakdown) xml_.text(t, cbc_, "Percent", numberText(category == "O" ? Decimal() : rate));
        if (breakdown && breakdown->exemptionReasonCode)
            xml_.text(t, cbc_, "TaxExemptionReasonCode", *breakdown->exemptionReasonCode);
        if (breakdown && breakdown->exemptionReason)
            xml_.text(t, cbc_, "TaxExemptionReason", *breakdown->exemptionReason);
        xml_.text(xml_.element(t, cac_, "TaxScheme"), cbc_, "ID", "VAT");
    }
    void party(xmlNode* parent, const char* name, const Party& p, bool seller);

    const Invoice& inv_;
    bool credit_;
    Xml xml_;
    xmlNs* cac_ = nullptr;
    xmlNs* cbc_ = nullptr;
};

void UBL::party(xmlNode* parent, const char* name, const Party& p, bool seller) {
    // Order: endpoint, identification, address, tax schemes, legal name, contact; the legal name
    // is always written, contact only for the seller.
    xmlNode* node = xml_.element(xml_.element(parent, cac_, name), cac_, "Party");
    if (p.electronicAddress)
        xml_.attribute(xml_.text(node, cbc_, "EndpointID", *p.electronicAddress), "schemeID", p.electronicAddressScheme);
    if (p.identifier) xml_.text(xml_.element(node, cac_, "PartyIdentification"), cbc_, "ID", *p.identifier);
    xmlNode* address = xml_.element(node, cac_, "PostalAddress");
    if (p.street) xml_.text(address, cbc_, "StreetName", *p.street);
    if (p.additionalStreet) xml_.text(address, cbc_, "AdditionalStreetName", *p.additionalStreet);
    if (p.city) xml_.text(address, cbc_, "CityName", *p.city);
    if (p.postcode) xml_.text(address, cbc_, "PostalZone", *p.postcode);
    if (p.subdivision) xml_.text(address, cbc_, "CountrySubentity", *p.subdivision);
    xml_.text(xml_.element(address, cac_, "Country"), cbc_, "IdentificationCode", p.countryCode.value_or(""));
    if (p.vatID) {
        xmlNode* scheme = xml_.element(node, cac_, "PartyTaxScheme");
        xml_.text(scheme, cbc_, "CompanyID", *p.vatID);
        xml_.text(xml_.element(scheme, cac_, "TaxScheme"), cbc_, "ID", "VAT");
    }
    if (seller && p.taxNumber) {
        xmlNode* scheme = xml_.element(node, cac_, "PartyTaxScheme");
        xml_.text(scheme, cbc_, "CompanyID", *p.taxNumber);
        // The tax number reuses PartyTaxScheme with scheme "FC", next to any VAT scheme.
        xml_.text(xml_.element(scheme, cac_, "TaxScheme"), cbc_, "ID", "FC");
    }
    xml_.text(xml_.element(node, cac_, "PartyLegalEntity"), cbc_, "RegistrationName", p.name);
    if (seller && (p.contactName || p.contactPhone || p.contactEmail)) {
        xmlNode* contact = xml_.element(node, cac_, "Contact");
        if (p.contactName) xml_.text(contact, cbc_, "Name", *p.contactName);
        if (p.contactPhone) xml_.text(contact, cbc_, "Telephone", *p.contactPhone);
        if (p.contactEmail) xml_.text(contact, cbc_, "ElectronicMail", *p.contactEmail);
    }
}

std::string UBL::write() {
    // The root takes the namespace as default; cac and cbc are prefixed below.
    xmlNode* root = credit_ ? xml_.root("CreditNote", ublCreditNoteNamespace)
                            : xml_.root("Invoice", ublInvoiceNamespace);
    cac_ = xml_.declare(root, "cac", ublAggregateNamespace);
    cbc_ = xml_.declare(root, "cbc", ublBasicNamespace);

    xml_.text(root, cbc_, "CustomizationID", std::string(specificationIdentifier(inv_.format)));
    xml_.text(root, cbc_, "ProfileID", "urn:fdc:peppol.eu:2017:poacc:billing:01:1.0");
    xml_.text(root, cbc_, "ID", inv_.number);
    xml_.text(root, cbc_, "IssueDate", inv_.issueDate);
    // An invoice states its due date in the header; a credit note states it only inside
    // PaymentMeans, which exists only with an IBAN.
    if (!credit_ && inv_.dueDate) xml_.text(root, cbc_, "DueDate", *inv_.dueDate);
    xml_.text(root, cbc_, credit_ ? "CreditNoteTypeCode" : "InvoiceTypeCode", inv_.typeCode);
    if (inv_.note) xml_.text(root, cbc_, "Note", *inv_.note);
    xml_.text(root, cbc_, "DocumentCurrencyCode", inv_.currency);
    if (inv_.buyerReference) xml_.text(root, cbc_, "BuyerReference", *inv_.buyerReference);
    if (inv_.periodStart && inv_.periodEnd) {
        xmlNode* period = xml_.element(root, cac_, "InvoicePeriod");
        xml_.text(period, cbc_, "StartDate", *inv_.periodStart);
        xml_.text(period, cbc_, "EndDate", *inv_.periodEnd);
    }
    if (inv_.orderReference) xml_.text(xml_.element(root, cac_, "OrderReference"), cbc_, "ID", *inv_.orderReference);
    if (inv_.precedingInvoice)
        xml_.text(xml_.element(xml_.element(root, cac_, "BillingReference"), cac_, "InvoiceDocumentReference"), cbc_,
                  "ID", *inv_.precedingInvoice);
    party(root, "AccountingSupplierParty", inv_.seller, true);
    party(root, "AccountingCustomerParty", inv_.buyer, false);
    if (inv_.deliveryDate || inv_.deliveryAddress) {
        xmlNode* delivery = xml_.element(root, cac_, "Delivery");
        if (inv_.deliveryDate) xml_.text(delivery, cbc_, "ActualDeliveryDate", *inv_.deliveryDate);
        if (inv_.deliveryAddress) {
            const Party& p = *inv_.deliveryAddress;
            xmlNode* address = xml_.element(xml_.element(delivery, cac_, "DeliveryLocation"), cac_, "Address");
            if (p.street) xml_.text(address, cbc_, "StreetName", *p.street);
            if (p.additionalStreet) xml_.text(address, cbc_, "AdditionalStreetName", *p.additionalStreet);
            if (p.city) xml_.text(address, cbc_, "CityName", *p.city);
            if (p.postcode) xml_.text(address, cbc_, "PostalZone", *p.postcode);
            xml_.text(xml_.element(address, cac_, "Country"), cbc_, "IdentificationCode", p.countryCode.value_or(""));
        }
    }
    if (inv_.iban) {
        xmlNode* means = xml_.element(root, cac_, "PaymentMeans");
        xml_.text(means, cbc_, "PaymentMeansCode", "58");
        if (credit_ && inv_.dueDate) xml_.text(means, cbc_, "PaymentDueDate", *inv_.dueDate);
        xmlNode* account = xml_.element(means, cac_, "PayeeFinancialAccount");
        xml_.text(account, cbc_, "ID", *inv_.iban);
        if (inv_.accountHolder) xml_.text(account, cbc_, "Name", *inv_.accountHolder);
        if (inv_.bic) xml_.text(xml_.element(account, cac_, "FinancialInstitutionBranch"), cbc_, "ID", *inv_.bic);
    }
    if (inv_.paymentTerms) xml_.text(xml_.element(root, cac_, "PaymentTerms"), cbc_, "Note", *inv_.paymentTerms);
    // Charges, then TaxTotal, then the monetary totals; lines come last.
    for (const Charge& c : inv_.charges) {
        xmlNode* charge = xml_.element(root, cac_, "AllowanceCharge");
        xml_.text(charge, cbc_, "ChargeIndicator", "true");
        xml_.text(charge, cbc_, "AllowanceChargeReason", c.reason);
        amount(charge, "Amount", c.amount);
        taxCategory(charge, "TaxCategory", c.vatCategory, c.vatRate, nullptr);
    }
    xmlNode* taxTotal = xml_.element(root, cac_, "TaxTotal");
    amount(taxTotal, "TaxAmount", inv_.taxTotal);
    for (const VatBreakdown& b : inv_.vat) {
        xmlNode* sub = xml_.element(taxTotal, cac_, "TaxSubtotal");
        amount(sub, "TaxableAmount", b.taxableAmount);
        amount(sub, "TaxAmount", b.taxAmount);
        taxCategory(sub, "TaxCategory", b.category, b.rate, &b);
    }
    xmlNode* sums = xml_.element(root, cac_, "LegalMonetaryTotal");
    amount(sums, "LineExtensionAmount", inv_.lineTotal);
    amount(sums, "TaxExclusiveAmount", inv_.taxBasisTotal);
    amount(sums, "TaxInclusiveAmount", inv_.grandTotal);
    // ChargeTotalAmount only with charges, PrepaidAmount only when non-zero.
    if (!inv_.charges.empty()) amount(sums, "ChargeTotalAmount", inv_.chargeTotal);
    if (!inv_.prepaid.isZero()) amount(sums, "PrepaidAmount", inv_.prepaid);
    amount(sums, "PayableAmount", inv_.duePayable);

    for (const Line& line : inv_.lines) {
        xmlNode* node = xml_.element(root, cac_, credit_ ? "CreditNoteLine" : "InvoiceLine");
        xml_.text(node, cbc_, "ID", line.id);
        if (line.note) xml_.text(node, cbc_, "Note", *line.note);
        xml_.attribute(xml_.text(node, cbc_, credit_ ? "CreditedQuantity" : "InvoicedQuantity", numberText(line.quantity)),
                       "unitCode", line.unitCode);
        amount(node, "LineExtensionAmount", line.netAmount);
        xmlNode* item = xml_.element(node, cac_, "Item");
        xml_.text(item, cbc_, "Name", line.name);
        taxCategory(item, "ClassifiedTaxCategory", line.vatCategory, line.vatRate, nullptr);
        xmlNode* price = xml_.element(node, cac_, "Price");
        // The price is a plain number with the currency attribute attached directly, not an amount
        // rounded by amount().
        xml_.attribute(xml_.text(price, cbc_, "PriceAmount", numberText(line.netPrice)), "currencyID", inv_.currency);
    }
    return xml_.serialize();
}

}  // namespace

std::string writeCII(const Invoice& invoice) { return CII(invoice).write(); }
std::string writeUBL(const Invoice& invoice) { return UBL(invoice).write(); }
// The format alone decides the syntax; the Invoice already carries it from mapInvoice.
std::string writeXml(const Invoice& invoice) { return isUBL(invoice.format) ? writeUBL(invoice) : writeCII(invoice); }

// Copies valid UTF-8 that XML 1.0 allows. An invalid byte is replaced by U+FFFD (EF BF BD) and
// only that byte is skipped. A valid but disallowed code point is dropped.
std::string xmlSafeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        uint32_t cp = 0;
        size_t len = 0;
        // A continuation byte or a byte such as 0xFF as lead leaves len at 0, which marks it
        // invalid.
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        }
        // A sequence cut off by the end of the text is invalid, so a trailing partial character
        // gives one U+FFFD per byte.
        bool valid = len > 0 && i + len <= n;
        for (size_t k = 1; valid && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) valid = false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond Unicode are not UTF-8.
        if (valid && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
                      (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF))
            valid = false;
        if (!valid) {
            // Example: "\xC0\x80" decodes to an overlong form of 0 and yields U+FFFD; the lone
            // 0x80 that follows yields a second one.
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        // XML 1.0's Char: tab, line feed, carriage return, then U+0020 on, less the two non-characters.
        bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp != 0xFFFE && cp != 0xFFFF);
        // Control characters such as 0x01 or ESC vanish without a replacement.
        if (allowed) out.append(text.substr(i, len));
        i += len;
    }
    return out;
}

}  // namespace vantalo::einvoice
