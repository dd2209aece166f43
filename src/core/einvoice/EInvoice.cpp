/*
 * Maps the four format names to and from Format, sorts formats by syntax (UBL or CII) and by
 * whether the XRechnung rules apply, gives each format its specification identifier, and
 * recomputes an invoice's VAT breakdowns and totals. formatNamed and formatName are inverses over
 * those four names. computeTotals rebuilds vat from scratch on each call and carries each
 * breakdown's exemption reasons over by category and rate, so it can be called again after lines,
 * charges or prepaid change.
 */
#include "einvoice/EInvoice.h"

namespace vantalo::einvoice {

std::optional<Format> formatNamed(std::string_view name) {
    if (name == "facturx") return Format::FacturX;
    if (name == "xrechnung") return Format::XRechnung;
    if (name == "ubl") return Format::UBL;
    if (name == "xrechnung-ubl") return Format::XRechnungUBL;
    return std::nullopt;
}

std::string_view formatName(Format format) {
    switch (format) {
        case Format::FacturX: return "facturx";
        case Format::XRechnung: return "xrechnung";
        case Format::UBL: return "ubl";
        case Format::XRechnungUBL: return "xrechnung-ubl";
    }
    // Reached only for a value outside the four enumerators, which then reads as Factur-X.
    return "facturx";
}

bool isUBL(Format format) { return format == Format::UBL || format == Format::XRechnungUBL; }
bool isXRechnung(Format format) { return format == Format::XRechnung || format == Format::XRechnungUBL; }

std::string_view specificationIdentifier(Format format) {
    switch (format) {
        case Format::FacturX: return "urn:cen.eu:en16931:2017";
        case Format::XRechnung:
        case Format::XRechnungUBL: return "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0";
        case Format::UBL: return "urn:cen.eu:en16931:2017#compliant#urn:fdc:peppol.eu:2017:poacc:billing:3.0";
    }
    return "urn:cen.eu:en16931:2017";
}

void Invoice::computeTotals() {
    // The old breakdowns are moved aside so that their exemption reasons can be copied back once
    // the new breakdowns exist; the clear that follows leaves vat in a known empty state after the
    // move.
    std::vector<VatBreakdown> previous = std::move(vat);
    vat.clear();
    // A linear search for the breakdown of this category and rate that appends a zeroed one when
    // none matches, so breakdowns follow the order in which lines, then charges, first use them.
    auto slot = [this](const std::string& category, const Decimal& rate) -> VatBreakdown& {
        for (auto& b : vat)
            if (b.category == category && b.rate == rate) return b;
        vat.push_back(VatBreakdown{category, rate, Decimal(), Decimal(), std::nullopt, std::nullopt});
        return vat.back();
    };
    lineTotal = Decimal();
    chargeTotal = Decimal();
    for (const Line& line : lines) {
        lineTotal += line.netAmount;
        slot(line.vatCategory, line.vatRate).taxableAmount += line.netAmount;
    }
    for (const Charge& charge : charges) {
        chargeTotal += charge.amount;
        slot(charge.vatCategory, charge.vatRate).taxableAmount += charge.amount;
    }
    taxTotal = Decimal();
    for (auto& b : vat) {
        // Tax is rounded once per breakdown and not per line: two lines of 33.33 at rate 19 give
        // 66.66 × 19 / 100 = 12.6654, stated as 12.67.
        b.taxAmount = (b.taxableAmount * b.rate / Decimal(100)).rounded(2);
        taxTotal += b.taxAmount;
        // A breakdown that is new to this call keeps no reason; if several old ones match, the
        // last one wins.
        for (const auto& p : previous)
            if (p.category == b.category && p.rate == b.rate) {
                b.exemptionReason = p.exemptionReason;
                b.exemptionReasonCode = p.exemptionReasonCode;
            }
    }
    taxBasisTotal = lineTotal + chargeTotal;
    grandTotal = taxBasisTotal + taxTotal;
    duePayable = grandTotal - prepaid;
}

std::string amountText(const Decimal& amount) { return amount.fixedText(2); }

std::string numberText(const Decimal& value) { return value.text(); }

}  // namespace vantalo::einvoice
