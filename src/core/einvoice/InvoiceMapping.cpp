/*
 * Maps one invoice, together with its client and the client's business, onto the EN 16931 business
 * terms of an Invoice. Along the way it collects Problems that say what is missing or
 * contradictory. Builder::build drives the work and fixes its order. It reads the locale, stops at
 * once without a client or business, and fills the header and currency. It then calls mapParties
 * and mapLines, computes totals (twice for a flipped credit note), sets payment data, and runs
 * checkVat last, which reads the VAT breakdowns the totals produced. The public functions wrap
 * this mapping or work from the same company fields.
 */
#include "einvoice/InvoiceMapping.h"

#include "formats/FormatterLocale.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/ucurr.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "einvoice/EInvoiceText.h"
#include "formats/CalendarDate.h"
#include "formats/strings.h"
#include "model/DXCompany.h"
#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"
#include "model/EInvoiceFields.h"
#include "model/RecordContext.h"
#include "platform/Clock.h"

namespace vantalo::einvoice {

namespace field = einvoicefield;

// Warnings alone leave this false; a single problem of Error severity is enough to make it true.
bool Mapped::hasErrors() const {
    return std::any_of(problems.begin(), problems.end(), [](const Problem& p) { return p.isError(); });
}

namespace {

// Trims spaces, tabs, CR and LF from both ends. Missing or all-whitespace text becomes none, so
// every optional field built with it is either absent or has visible content: "  X \n" gives "X".
std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string t = text->substr(0, text->size());
    size_t b = t.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::nullopt;
    size_t e = t.find_last_not_of(" \t\r\n");
    return t.substr(b, e - b + 1);
}

// Changes only ASCII letters, byte by byte; the unsigned char cast stops bytes above 0x7F from
// reaching toupper as negative values.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The instant is first turned into a calendar day in the user's time zone, so a time near midnight
// lands on the day the user sees; the result is zero-padded YYYY-MM-DD.
std::string dateText(Date date, const std::string& timeZoneId) {
    CalendarDate d = calendarDate(date, timeZoneId);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buffer;
}

// Every category other than "S" counts as charging no VAT, including "Z", "E", "AE" and any
// unrecognised text; slotVat relies on this to force such rates to zero.
bool isZeroCategory(const std::string& category) { return category != "S"; }

// The fixed reason of the categories that name their own (BT-120, BT-121).
std::pair<std::optional<std::string>, std::optional<std::string>> standardExemption(const std::string& category) {
    if (category == "AE") return {"Reverse charge", "VATEX-EU-AE"};
    if (category == "K") return {"Intra-community supply", "VATEX-EU-IC"};
    if (category == "G") return {"Export outside the EU", "VATEX-EU-G"};
    if (category == "O") return {"Not subject to VAT", "VATEX-EU-O"};
    // Every other category, "S", "Z" and "E" among them, gets neither; checkVat then looks for a
    // typed reason.
    return {std::nullopt, std::nullopt};
}

// Built on the first call from ICU's list of two-letter region codes and kept for the process; the
// language runs a function-local static initialiser once, even with concurrent callers.
const std::vector<std::string>& isoCountries() {
    static const std::vector<std::string> codes = [] {
        std::vector<std::string> list;
        for (const char* const* c = icu::Locale::getISOCountries(); *c; ++c) list.emplace_back(*c);
        return list;
    }();
    return codes;
}

// Linear search with exact comparison, so callers upper-case the code first.
bool isIsoCountry(const std::string& code) {
    const auto& codes = isoCountries();
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Hours to as few decimals as make quantity × price give the row's amount, so a
// reader that multiplies finds the stated amount.
Decimal hoursFor(int32_t seconds, const Decimal& rate, const Decimal& amount) {
    // Example: 1200 seconds at rate 90 with amount 30.00 gives exact 0.3333…; 0.33×90=29.70 and
    // 0.333×90=29.97 miss, but 0.3333×90=29.997 rounds to 30.00, so 0.3333 is returned. 5400
    // seconds at 50 for 75.00 stops at 1.50. If no place count up to 10 matches, the 10-place
    // value is returned anyway.
    Decimal exact = Decimal(static_cast<int64_t>(seconds)) / Decimal(3600);
    for (int places = 2; places <= 10; ++places) {
        Decimal q = exact.rounded(places);
        if ((q * rate).rounded(2) == amount) return q;
    }
    return exact.rounded(10);
}

// One Builder serves a single mapping: build() moves out_ away. smallBusiness_ is set in build()
// before mapLines, slotVat and checkVat read it; untaxedCategory_ and untaxedReported_ live only
// within mapLines.
class Builder {
public:
    Builder(const DXInvoice& invoice, Format format) : source_(invoice), format_(format) {}

    Mapped build();

private:
    void error(std::string text) { out_.problems.push_back({Problem::Severity::Error, std::move(text)}); }
    void warning(std::string text) { out_.problems.push_back({Problem::Severity::Warning, std::move(text)}); }
    // The rule set's name as used in problem texts: any XRechnung format first, then UBL as
    // "Peppol", everything else "Factur-X".
    std::string formatLabel() const {
        return isXRechnung(format_) ? "XRechnung" : (format_ == Format::UBL ? "Peppol" : "Factur-X");
    }
    Party partyOf(const DXCompany& company, bool seller);
    void mapParties(const DXCompany& business, const DXCompany& client);
    void mapLines();
    void checkVat(const DXCompany& business, const DXCompany& client);
    std::string slotLabel(int slot) const;

    // The VAT one tax slot gives its lines; when used is false the invoice does not charge that
    // slot and category and rate stay empty.
    struct SlotVat {
        bool used = false;
        std::string category;
        Decimal rate;
    };
    SlotVat slotVat(int slot);

    const DXInvoice& source_;
    Format format_;
    Mapped out_;
    bool smallBusiness_ = false;
    std::string localeName_;
    std::string timeZone_;
    std::optional<std::string> untaxedCategory_;
    bool untaxedReported_ = false;
};

// The label typed for the slot, else "Tax 1" or "Tax 2".
std::string Builder::slotLabel(int slot) const {
    auto label = nonEmpty(slot == 1 ? source_.tax1Label() : source_.tax2Label());
    return label ? *label : "Tax " + std::to_string(slot);
}

// Name, address, country and electronic address are read for both parties. Only the seller gets
// contact details, each falling back to the company's own name, phone or email. The buyer gets
// only a VAT ID, with the buyerVatID field preferred over vatID.
Party Builder::partyOf(const DXCompany& company, bool seller) {
    Party p;
    if (auto name = nonEmpty(company.displayName())) p.name = *name;
    if (auto street = nonEmpty(company.addressStreet())) {
        // The street's first line, then the others on the second address line.
        std::vector<std::string> lines;
        size_t start = 0;
        // Running while start <= size still reads the text after the last newline; a trailing
        // newline yields an empty piece that nonEmpty drops. "A\n\nB\nC" gives street "A" and
        // additional street "B, C".
        while (start <= street->size()) {
            size_t nl = street->find('\n', start);
            std::string line = street->substr(start, nl == std::string::npos ? std::string::npos : nl - start);
            if (auto t = nonEmpty(line)) lines.push_back(*t);
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
        if (!lines.empty()) p.street = lines.front();
        for (size_t i = 1; i < lines.size(); ++i)
            p.additionalStreet = p.additionalStreet ? *p.additionalStreet + ", " + lines[i] : lines[i];
    }
    p.city = nonEmpty(company.addressCity());
    p.postcode = nonEmpty(company.addressZipcode());
    p.subdivision = nonEmpty(company.addressState());
    p.countryCode = isoCountryCode(company, localeName_);
    p.electronicAddress = nonEmpty(company.sideField(field::electronicAddress));
    if (auto scheme = nonEmpty(company.sideField(field::electronicAddressScheme))) p.electronicAddressScheme = *scheme;
    // The assignment inside the condition tries the email only when no electronic address was
    // typed, and sets scheme "EM" only when that email is non-empty.
    if (!p.electronicAddress && (p.electronicAddress = nonEmpty(company.emailAddress()))) p.electronicAddressScheme = "EM";
    if (seller) {
        p.vatID = nonEmpty(company.sideField(field::vatID));
        p.taxNumber = nonEmpty(company.sideField(field::taxNumber));
        p.contactName = nonEmpty(company.sideField(field::contactName));
        if (!p.contactName) p.contactName = nonEmpty(company.fullName());
        p.contactPhone = nonEmpty(company.sideField(field::contactPhone));
        if (!p.contactPhone) p.contactPhone = nonEmpty(company.phoneNumber());
        p.contactEmail = nonEmpty(company.sideField(field::contactEmail));
        if (!p.contactEmail) p.contactEmail = nonEmpty(company.emailAddress());
    } else {
        p.vatID = nonEmpty(company.sideField(field::buyerVatID));
        if (!p.vatID) p.vatID = nonEmpty(company.sideField(field::vatID));
    }
    return p;
}

// Runs after build() has set buyerReference and orderReference, which the checks below read.
// XRechnung adds city, postcode, seller contact, buyer reference and IBAN requirements. XRechnung
// and UBL both need an electronic address for each party, and plain UBL needs a buyer or order
// reference.
void Builder::mapParties(const DXCompany& business, const DXCompany& client) {
    Invoice& inv = out_.invoice;
    inv.seller = partyOf(business, true);
    inv.buyer = partyOf(client, false);
    const std::string label = formatLabel();
    if (inv.seller.name.empty()) error(text::noSellerName);
    if (inv.buyer.name.empty()) error(text::noBuyerName);
    if (!inv.seller.countryCode) error(text::noSellerCountry);
    if (!inv.buyer.countryCode) error(text::noBuyerCountry);
    if (isXRechnung(format_)) {
        if (!inv.seller.city) error(formatWithObjects(text::noSellerCity, {label}));
        if (!inv.seller.postcode) error(formatWithObjects(text::noSellerPostcode, {label}));
        if (!inv.buyer.city) error(formatWithObjects(text::noBuyerCity, {label}));
        if (!inv.buyer.postcode) error(formatWithObjects(text::noBuyerPostcode, {label}));
        if (!inv.seller.contactName) error(formatWithObjects(text::noSellerContactName, {label}));
        if (!inv.seller.contactPhone) error(formatWithObjects(text::noSellerContactPhone, {label}));
        if (!inv.seller.contactEmail) error(formatWithObjects(text::noSellerContactEmail, {label}));
        if (!inv.buyerReference) error(text::noBuyerReference);
    }
    if (isXRechnung(format_) || isUBL(format_)) {
        if (!inv.seller.electronicAddress) error(formatWithObjects(text::noSellerElectronicAddress, {label}));
        if (!inv.buyer.electronicAddress) error(formatWithObjects(text::noBuyerElectronicAddress, {label}));
    }
    if (isUBL(format_) && !isXRechnung(format_) && !inv.buyerReference && !inv.orderReference)
        error(text::noReferenceForPeppol);
    // Bank details come from the business, the seller, only.
    inv.iban = nonEmpty(business.sideField(field::iban));
    inv.bic = nonEmpty(business.sideField(field::bic));
    inv.accountHolder = nonEmpty(business.sideField(field::accountHolder));
    if (!inv.iban && isXRechnung(format_)) error(formatWithObjects(text::noIBAN, {label}));
}

// A category typed for the slot wins; otherwise it is "E" for a small business at rate zero, else
// "S". The checks are independent, so one slot can report several errors: category "K" at rate 19
// reports zeroCategoryWithRate, and the rate is then set to zero anyway.
Builder::SlotVat Builder::slotVat(int slot) {
    SlotVat vat;
    vat.used = source_.usingTaxForSlot(slot);
    if (!vat.used) return vat;
    vat.rate = slot == 1 ? source_.tax1Rate() : source_.tax2Rate();
    auto category = nonEmpty(source_.sideField(slot == 1 ? field::tax1Category : field::tax2Category));
    vat.category = category ? *category : (smallBusiness_ && vat.rate.isZero() ? "E" : "S");
    const std::string n = std::to_string(slot);
    if (vat.category == "S" && vat.rate.isZero())
        error(formatWithObjects(text::standardRateZero, {slotLabel(slot), n}));
    if (isZeroCategory(vat.category) && !vat.rate.isZero())
        error(formatWithObjects(text::zeroCategoryWithRate, {slotLabel(slot), vat.category, vat.rate.text()}));
    if (smallBusiness_ && !vat.rate.isZero()) error(formatWithObjects(text::smallBusinessChargesTax, {slotLabel(slot)}));
    // Zeroing here means lines in such a category carry rate 0 even after an error was reported,
    // so totals built from the lines charge no VAT for them.
    if (isZeroCategory(vat.category)) vat.rate = Decimal();
    return vat;
}

void Builder::mapLines() {
    Invoice& inv = out_.invoice;
    // Cumulative only when both slots are in use and tax 2 is set to be charged on tax 1.
    const bool cumulative = source_.tax2Cumulative() && source_.usingTax1() && source_.usingTax2();
    const bool tax2IsVat = nonEmpty(source_.sideField(field::tax2Category)).has_value();
    // A second tax charged on the first: only VAT on a levy can be said (the levy
    // becomes a charge that the VAT of slot 2 is charged on).
    const bool levy = cumulative && tax2IsVat;
    if (cumulative && !tax2IsVat) error(formatWithObjects(text::taxOnTax, {slotLabel(2)}));
    // With a levy, slot 1 stays unused (used false). Rows taxable only for slot 1 then fall
    // through to the untaxed category below, and slot 1's amount becomes one charge at the end.
    SlotVat vat1 = levy ? SlotVat{} : slotVat(1);
    SlotVat vat2 = slotVat(2);

    // Rows charged no tax: the category set for slot 1 when it charges none, else
    // exempt for a small business.
    auto tax1Category = nonEmpty(source_.sideField(field::tax1Category));
    // Example: tax1Category "E" makes untaxed rows "E". Tax1Category "S", or none, on a small
    // business also gives "E". Otherwise untaxedCategory_ stays empty.
    if (tax1Category && isZeroCategory(*tax1Category))
        untaxedCategory_ = *tax1Category;
    else if (smallBusiness_)
        untaxedCategory_ = "E";

    size_t number = 0;
    for (const auto& row : source_.lineItems()) {
        // Line IDs are 1-based positions in source order; problem texts use them to name the row.
        ++number;
        Line line;
        line.id = std::to_string(number);
        auto description = nonEmpty(row->lineItemDescription());
        if (description)
            line.name = *description;
        else
            error(formatWithObjects(text::emptyDescription, {line.id}));
        line.note = nonEmpty(row->note());
        const Decimal cost = row->cost();
        // Amounts are kept to two decimals; a cost with more digits is rounded and the warning
        // quotes both values.
        line.netAmount = cost.rounded(2);
        if (line.netAmount != cost)
            warning(formatWithObjects(text::amountRounded, {line.id, line.name, cost.text(), amountText(line.netAmount)}));
        // Type 2 derives hours from seconds with hoursFor, types 3 and 4 take the row's own price
        // and count, and any other type states the whole cost once at quantity 1.
        switch (row->costType()) {
            case 2:
                line.netPrice = row->hourlyRate();
                line.quantity = hoursFor(row->timeInSeconds(), row->hourlyRate(), line.netAmount);
                break;
            case 3:
                line.netPrice = row->productCost();
                line.quantity = row->quantityOfProduct();
                break;
            case 4:
                line.netPrice = row->mileageCost();
                line.quantity = row->milesTraveled();
                break;
            default:
                line.netPrice = cost;
                line.quantity = Decimal(1);
                break;
        }
        // A price is never negative (BR-27): a credit line has a negative quantity.
        if (line.netPrice.isNegative()) {
            line.netPrice = line.netPrice.negated();
            line.quantity = line.quantity.negated();
        }
        line.unitCode = row->unitCode().value_or("C62");

        // A row taxable for both slots is an error. A row taxable for neither takes
        // untaxedCategory_; failing that, only the first such row is reported, and every one is
        // marked "E".
        const bool t1 = vat1.used && row->taxableForTax1();
        const bool t2 = vat2.used && row->taxableForTax2();
        if (t1 && t2) {
            error(formatWithObjects(text::lineTaxedTwice, {line.id, line.name}));
        } else if (t1) {
            line.vatCategory = vat1.category;
            line.vatRate = vat1.rate;
        } else if (t2) {
            line.vatCategory = vat2.category;
            line.vatRate = vat2.rate;
        } else if (untaxedCategory_) {
            line.vatCategory = *untaxedCategory_;
        } else {
            if (!untaxedReported_) error(formatWithObjects(text::untaxedLineNeedsCategory, {line.id, line.name}));
            untaxedReported_ = true;
            line.vatCategory = "E";
        }
        inv.lines.push_back(std::move(line));
    }
    if (inv.lines.empty()) error(text::noLines);
    // The charge is slot 1's tax amount, named by slot 1's label and taxed at slot 2's category
    // and rate; it is left out when zero.
    if (levy) {
        const Decimal levyAmount = source_.tax1Cost();
        if (!levyAmount.isZero())
            inv.charges.push_back(Charge{levyAmount, slotLabel(1), vat2.category, vat2.rate});
    }
}

// Reads inv.vat, so it must follow computeTotals and the credit flip. It fills exemption reasons
// and codes, checks the identifiers each category needs, and may remove VAT IDs and set the
// seller's identifier.
void Builder::checkVat(const DXCompany& business, const DXCompany& client) {
    Invoice& inv = out_.invoice;
    bool hasO = false, hasOther = false;
    for (auto& b : inv.vat) {
        (b.category == "O" ? hasO : hasOther) = true;
        auto [reason, code] = standardExemption(b.category);
        // The reason typed for the slot of this category wins over the standard one.
        for (int slot : {1, 2}) {
            auto category = nonEmpty(source_.sideField(slot == 1 ? field::tax1Category : field::tax2Category));
            auto typed = nonEmpty(source_.sideField(slot == 1 ? field::tax1ExemptionReason : field::tax2ExemptionReason));
            if (category && *category == b.category && typed) reason = typed;
        }
        // For "E" the business's general exemption text is the last fallback; the error wording
        // differs for a small business.
        if (b.category == "E" && !reason) reason = nonEmpty(business.sideField(field::vatExemptionText));
        if (b.category == "E" && !reason)
            error(smallBusiness_ ? std::string(text::noExemptionForSmallBusiness)
                                 : formatWithObjects(text::noExemptionReason, {slotLabel(1), "1"}));
        // "S" and "Z" breakdowns never carry a reason or code.
        if (b.category != "S" && b.category != "Z") {
            b.exemptionReason = reason;
            b.exemptionReasonCode = code;
        }
        const std::string what = b.category == "S" ? "the standard rate" : "category " + b.category;
        // "S", "Z", "E" and "AE" need a seller VAT ID or tax number, "K" and "G" a seller VAT ID,
        // and "AE" and "K" a buyer VAT ID.
        if ((b.category == "S" || b.category == "Z" || b.category == "E" || b.category == "AE") && !inv.seller.vatID &&
            !inv.seller.taxNumber)
            error(formatWithObjects(text::noSellerTaxIdentifier, {what}));
        if ((b.category == "K" || b.category == "G") && !inv.seller.vatID)
            error(formatWithObjects(text::noSellerVatID, {what}));
        if ((b.category == "AE" || b.category == "K") && !inv.buyer.vatID)
            error(formatWithObjects(text::noBuyerVatID, {what}));
        if (b.category == "K") {
            if (!inv.deliveryDate && !inv.periodStart) error(text::intraCommunityNeedsDate);
            // The whole buyer Party is copied as the delivery address, which the XML writers
            // print.
            inv.deliveryAddress = inv.buyer;
        }
    }
    if (hasO && hasOther) error(text::notSubjectMixed);
    if (hasO) {
        // Not subject to VAT: no VAT identifier may appear (BR-O-02), so the seller
        // is told apart by its tax number (BR-CO-26).
        inv.seller.vatID.reset();
        inv.buyer.vatID.reset();
        if (!inv.seller.taxNumber) error(text::notSubjectNeedsTaxNumber);
    }
    // This comes after the "O" reset, so a seller outside VAT scope with a tax number gets it as
    // identifier; a seller with a VAT ID gets none set here.
    if (!inv.seller.vatID) inv.seller.identifier = inv.seller.taxNumber;
    (void)client;
}

Mapped Builder::build() {
    Invoice& inv = out_.invoice;
    inv.format = format_;
    const RecordContext* context = source_.context();
    const UserLocale& locale = userLocaleOf(context);
    localeName_ = locale.monetary.localeName;
    timeZone_ = locale.time.timeZoneId;

    auto client = source_.client();
    // The business is reached through the client; without either, one error is recorded and the
    // rest of the invoice stays unset.
    auto business = client ? client->business() : nullptr;
    if (!client) {
        error(text::noClient);
        return std::move(out_);
    }
    if (!business) {
        error(text::noBusiness);
        return std::move(out_);
    }
    smallBusiness_ = business->sideField(field::vatRegime).value_or("") == "smallBusiness";

    if (auto number = nonEmpty(source_.invoiceNumber()))
        inv.number = *number;
    else
        error(text::noNumber);
    // Issue date: the sent date, else the context clock's present time when a clock exists, else
    // the creation date.
    Date issued = source_.sentDate() ? *source_.sentDate()
                  : context && context->clock ? context->clock->now()
                                              : source_.createdOn();
    inv.issueDate = dateText(issued, timeZone_);
    // Defaults to "380"; only "381" is treated as a credit note below.
    inv.typeCode = source_.sideField(field::invoiceTypeCode).value_or("380");
    inv.buyerReference = nonEmpty(source_.sideField(field::buyerReference));
    // The invoice's own buyer reference wins over the client's.
    if (!inv.buyerReference) inv.buyerReference = nonEmpty(client->sideField(field::buyerReference));
    inv.orderReference = nonEmpty(source_.sideField(field::orderReference));
    inv.precedingInvoice = nonEmpty(source_.sideField(field::precedingInvoiceNumber));
    inv.note = nonEmpty(source_.message());
    inv.deliveryDate = nonEmpty(source_.sideField(field::serviceDate));
    inv.periodStart = nonEmpty(source_.sideField(field::servicePeriodStart));
    inv.periodEnd = nonEmpty(source_.sideField(field::servicePeriodEnd));
    // A one-sided period becomes a one-day period: only a start set makes end = start, and the
    // other way round.
    if (inv.periodStart && !inv.periodEnd) inv.periodEnd = inv.periodStart;
    if (inv.periodEnd && !inv.periodStart) inv.periodStart = inv.periodEnd;

    // Currency comes from the invoice, else the business, else the locale. The warning fires only
    // when the locale has a currency and it differs from the chosen one.
    const auto printed = currencyOfLocale(localeName_);
    if (auto c = nonEmpty(source_.sideField(field::currencyCode)))
        inv.currency = *c;
    else if (auto b = nonEmpty(business->sideField(field::currencyCode)))
        inv.currency = *b;
    else if (printed)
        inv.currency = *printed;
    if (printed && *printed != inv.currency) warning(formatWithObjects(text::currencyDiffers, {inv.currency, *printed}));

    mapParties(*business, *client);
    mapLines();

    // Example: a credit note whose single line is -1 × 100 has a negative grand total. The
    // quantity becomes 1 and the amount 100, any charges flip sign, and totals are recomputed.
    // Prices are already positive from mapLines.
    const bool credit = inv.typeCode == "381";
    if (credit && !inv.precedingInvoice) warning(text::creditNoteWithoutPreceding);
    inv.computeTotals();
    // A credit note states what it credits as positive amounts.
    if (credit && inv.grandTotal.isNegative()) {
        for (auto& line : inv.lines) {
            line.quantity = line.quantity.negated();
            line.netAmount = line.netAmount.negated();
        }
        for (auto& charge : inv.charges) charge.amount = charge.amount.negated();
        inv.computeTotals();
    }
    // Only invoices get prepaid, due amount and due date: a total of 119.00 with 50.00 paid gives
    // duePayable 69.00. Without a due date, or when due on receipt, the issue date is used with
    // the terms text.
    if (!credit) {
        inv.prepaid = source_.totalPaid().rounded(2);
        inv.duePayable = inv.grandTotal - inv.prepaid;
        if (auto due = source_.dueDate(); due && !source_.dueOnReceipt())
            inv.dueDate = dateText(*due, timeZone_);
        else {
            inv.dueDate = inv.issueDate;
            inv.paymentTerms = "Due on receipt";
        }
    }
    // Last, because it needs the final breakdowns and changes party identifiers that the XML
    // writers read.
    checkVat(*business, *client);
    return std::move(out_);
}

}  // namespace

Mapped mapInvoice(const DXInvoice& invoice, Format format) { return Builder(invoice, format).build(); }

// Runs the whole mapping and keeps only its findings.
std::vector<Problem> problems(const DXInvoice& invoice, Format format) { return mapInvoice(invoice, format).problems; }

// The business is asked only when the client has no value, so a client's choice wins even over a
// business's "none". A name formatNamed does not know falls back to Factur-X.
std::optional<Format> preferredFormat(const DXInvoice& invoice) {
    auto client = invoice.client();
    std::optional<std::string> chosen = client ? client->sideField(field::einvoiceFormat) : std::nullopt;
    if (!chosen && client)
        if (auto business = client->business()) chosen = business->sideField(field::einvoiceFormat);
    if (!chosen) return Format::FacturX;
    if (*chosen == "none") return std::nullopt;
    return formatNamed(*chosen).value_or(Format::FacturX);
}

std::optional<std::string> isoCountryCode(const DXCompany& company, const std::string& localeName) {
    if (auto code = nonEmpty(company.addressCountryCode())) {
        std::string c = upper(*code);
        // Two aliases are replaced before lookup; a code not in ICU's list falls through to the
        // typed country.
        if (c == "UK") c = "GB";
        if (c == "EL") c = "GR";
        if (isIsoCountry(c)) return c;
    }
    auto typed = nonEmpty(company.addressCountryKey());
    if (!typed) return std::nullopt;
    // A two-letter entry is accepted as a code in any letter case.
    if (typed->size() == 2 && isIsoCountry(upper(*typed))) return upper(*typed);
    icu::UnicodeString wanted = icu::UnicodeString::fromUTF8(*typed);
    // Every ICU country name is compared case-folded in English and in the user's locale, which is
    // a linear scan on each call.
    const icu::Locale languages[] = {icu::Locale::getEnglish(), icu::Locale(localeName.c_str())};
    for (const auto& code : isoCountries()) {
        icu::Locale country("", code.c_str());
        for (const auto& language : languages) {
            icu::UnicodeString name;
            country.getDisplayCountry(language, name);
            if (name.caseCompare(wanted, U_FOLD_CASE_DEFAULT) == 0) return code;
        }
    }
    return std::nullopt;
}

// Forwards to the locale helper; none when it finds no currency.
std::optional<std::string> currencyOfLocale(const std::string& localeName) { return currencyCodeOfLocale(localeName); }

}  // namespace vantalo::einvoice
