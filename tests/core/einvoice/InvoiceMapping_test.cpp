/*
 * Builds small invoices in an EInvoiceWorld fixture, maps the bill with mapInvoice for one or more
 * formats, and checks the resulting Invoice fields, totals, VAT breakdowns and problem list. Each
 * test starts from a fresh world and adjusts bill, business or client fields. It then reads
 * Mapped::invoice and Mapped::problems, and the two helpers turn problems into text for failure
 * messages or substring searches. Expected totals follow from the world's default first tax of 19
 * percent, which the two-rate test shows as the first breakdown's rate. isoCountryCode and
 * preferredFormat are checked directly on the client and the bill.
 */
#include "einvoice/InvoiceMapping.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/einvoice/EInvoiceWorld.h"
#include "einvoice/EInvoiceText.h"

namespace vantalo::einvoice {
namespace {

namespace f = einvoicefield;
using test::EInvoiceWorld;

// Renders every problem, errors and warnings alike, as one prefixed line each, so an empty string
// means no problems. It serves both as failure-message text and, in the rounding test, as the text
// searched for a warning.
std::string allProblems(const Mapped& m) {
    std::string text;
    for (const auto& p : m.problems) text += (p.isError() ? "error: " : "warning: ") + p.text + "\n";
    return text;
}

// True only if some error-level problem contains part as a substring. Warnings never match, so a
// case expecting an error cannot pass on a warning with the same words.
bool hasError(const Mapped& m, const std::string& part) {
    for (const auto& p : m.problems)
        if (p.isError() && p.text.find(part) != std::string::npos) return true;
    return false;
}

// Four rows of different cost types are mapped in all four formats, and every format must give the
// same lines, totals, dates and party data from the world's defaults.
TEST(InvoiceMappingTest, EveryCostTypeBecomesALineWhoseSumsMatchTheInvoice) {
    EInvoiceWorld w;
    w.timeRow("75", 5400);          // 1.5 h = 112.50
    w.productRow("2.50", "12");     // 30.00
    w.distanceRow("0.30", "120");   // 36.00
    w.fixedRow("100");
    for (Format format : {Format::FacturX, Format::XRechnung, Format::UBL, Format::XRechnungUBL}) {
        Mapped m = mapInvoice(*w.bill, format);
        EXPECT_FALSE(m.hasErrors()) << formatName(format) << "\n" << allProblems(m);
        const Invoice& inv = m.invoice;
        // Lines keep row order, so index 0 is the time row, 1 the product, 2 the distance and 3
        // the fixed row, each with its own unit code.
        ASSERT_EQ(inv.lines.size(), 4u);
        EXPECT_EQ(inv.lines[0].unitCode, "HUR");
        EXPECT_EQ(inv.lines[0].quantity.text(), "1.5");
        EXPECT_EQ(inv.lines[1].unitCode, "H87");
        EXPECT_EQ(inv.lines[2].unitCode, "KMT");
        EXPECT_EQ(inv.lines[3].unitCode, "C62");
        // 112.50 + 30.00 + 36.00 + 100 = 278.50.
        EXPECT_EQ(amountText(inv.lineTotal), "278.50");
        ASSERT_EQ(inv.vat.size(), 1u);
        EXPECT_EQ(inv.vat[0].category, "S");
        // 278.50 × 19% = 52.915, which rounds to 52.92.
        EXPECT_EQ(amountText(inv.taxTotal), "52.92");
        // The grand total must equal the bill's own figure, so mapping neither adds nor drops
        // anything.
        EXPECT_EQ(inv.grandTotal, w.bill->totalCost());
        EXPECT_EQ(inv.currency, "EUR");
        EXPECT_EQ(inv.issueDate, "2026-01-01");
        EXPECT_EQ(inv.dueDate, "2026-01-15");
        EXPECT_EQ(inv.buyer.countryCode, "DE");  // from the country typed as a name
        EXPECT_EQ(inv.seller.countryCode, "DE");  // "de" in capitals
        EXPECT_EQ(inv.seller.street, "Hauptstraße 1");
        EXPECT_EQ(inv.seller.additionalStreet, "Hinterhaus");
        EXPECT_EQ(inv.buyerReference, "04011000-12345-34");
    }
}

// Hours that do not divide evenly are stated with as few decimals as make
// quantity × price come to the line's amount.
TEST(InvoiceMappingTest, HoursCarryEnoughDecimalsForQuantityTimesPriceToGiveTheAmount) {
    // Each case gives the rate, the duration, the shortest quantity text that reproduces the
    // amount, and that amount.
    struct Case {
        const char* rate;
        int32_t seconds;
        const char* quantity;
        const char* amount;
    } cases[] = {
        {"75", 1000, "0.27778", "20.83"},
        {"90", 3600, "1", "90.00"},
        {"60", 60, "0.0167", "1.00"},
        {"120", 7380, "2.05", "246.00"},
    };
    // 1000 s is 0.27777… h, and 0.27778 × 75 = 20.8335 gives 20.83, while 0.2778 × 75 = 20.835
    // would round to 20.84, so five decimals are needed. 60 s at 60 stops at 0.0167 (1.002 gives
    // 1.00), and 7380 s is exactly 2.05 h.
    for (const auto& c : cases) {
        EInvoiceWorld w;
        w.timeRow(c.rate, c.seconds);
        Mapped m = mapInvoice(*w.bill, Format::FacturX);
        ASSERT_EQ(m.invoice.lines.size(), 1u);
        // Streaming c.seconds names the failing case.
        EXPECT_EQ(m.invoice.lines[0].quantity.text(), c.quantity) << c.seconds;
        EXPECT_EQ(amountText(m.invoice.lines[0].netAmount), c.amount) << c.seconds;
    }
}

// The sums of the document are built from the rounded line amounts (BR-CO-10),
// and the user is told the printed figure differs.
TEST(InvoiceMappingTest, LineAmountsAreRoundedAndSumsBuiltFromThem) {
    EInvoiceWorld w;
    // Each row comes to 0.999 and is rounded to 1.00, so two lines make 2.00, and 2.00 × 19% =
    // 0.38.
    w.productRow("0.333", "3");  // 0.999
    w.productRow("0.333", "3");
    Mapped m = mapInvoice(*w.bill, Format::FacturX);
    EXPECT_EQ(amountText(m.invoice.lineTotal), "2.00");
    EXPECT_EQ(amountText(m.invoice.vat[0].taxableAmount), "2.00");
    EXPECT_EQ(amountText(m.invoice.taxTotal), "0.38");
    EXPECT_FALSE(m.hasErrors()) << allProblems(m);
    // The rounding difference is only a warning, and it names the first line, its description and
    // its unrounded figure.
    EXPECT_NE(allProblems(m).find("warning: Line 1 (“Prints”) comes to 0.999"), std::string::npos) << allProblems(m);
}

TEST(InvoiceMappingTest, TwoVatRatesOnDifferentLinesGiveTwoBreakdowns) {
    EInvoiceWorld w;
    // A second tax at 7 percent is added, and each row is then made taxable under just one slot,
    // because a row charged both taxes is an error (see the twice-taxed case below).
    w.bill->setTax2Label(std::string("USt. ermäßigt"));
    w.bill->setTax2Rate(EInvoiceWorld::dec("7"));
    auto full = w.fixedRow("100");
    full->setTaxableForTax2(false);
    auto reduced = w.fixedRow("50", "Book");
    reduced->setTaxableForTax1(false);
    Mapped m = mapInvoice(*w.bill, Format::XRechnung);
    EXPECT_FALSE(m.hasErrors()) << allProblems(m);
    // There is one breakdown per rate, in slot order: 100 × 19% = 19.00 and 50 × 7% = 3.50.
    ASSERT_EQ(m.invoice.vat.size(), 2u);
    EXPECT_EQ(m.invoice.vat[0].rate.text(), "19");
    EXPECT_EQ(amountText(m.invoice.vat[0].taxAmount), "19.00");
    EXPECT_EQ(m.invoice.vat[1].rate.text(), "7");
    EXPECT_EQ(amountText(m.invoice.vat[1].taxAmount), "3.50");
    EXPECT_EQ(m.invoice.grandTotal, w.bill->totalCost());
}

// VAT charged on a levy (slot 2 compounded on slot 1, slot 2 marked as VAT): the
// levy becomes a document charge that carries VAT.
TEST(InvoiceMappingTest, AVatCompoundedOnALevyMakesTheLevyACharge) {
    EInvoiceWorld w;
    w.bill->setTax1Label(std::string("Kurtaxe"));
    w.bill->setTax1Rate(EInvoiceWorld::dec("5"));
    w.bill->setTax2Label(std::string("USt."));
    w.bill->setTax2Rate(EInvoiceWorld::dec("19"));
    // Slot 2 is compounded, so VAT is computed on the row plus the levy.
    w.bill->setTax2Cumulative(true);
    // Marking slot 2 as standard-rate VAT is what turns slot 1 into a charge. Without a category,
    // a compounded second tax is reported as an error (see the tax-on-VAT case below).
    w.bill->setSideField(f::tax2Category, std::string("S"));
    w.fixedRow("200");
    Mapped m = mapInvoice(*w.bill, Format::FacturX);
    EXPECT_FALSE(m.hasErrors()) << allProblems(m);
    // 200 × 5% = 10.00 becomes the single charge, named after the slot-1 label, and VAT is 19% of
    // 210.00 = 39.90.
    ASSERT_EQ(m.invoice.charges.size(), 1u);
    EXPECT_EQ(amountText(m.invoice.charges[0].amount), "10.00");
    EXPECT_EQ(m.invoice.charges[0].reason, "Kurtaxe");
    ASSERT_EQ(m.invoice.vat.size(), 1u);
    EXPECT_EQ(amountText(m.invoice.vat[0].taxableAmount), "210.00");
    EXPECT_EQ(amountText(m.invoice.vat[0].taxAmount), "39.90");
    EXPECT_EQ(m.invoice.grandTotal, w.bill->totalCost());
}

TEST(InvoiceMappingTest, ASmallBusinessChargingNoVatStatesItsExemption) {
    EInvoiceWorld w;
    // The business uses the small-business regime with a tax number but no VAT id, and slot 1 is
    // cleared so the bill charges no tax.
    w.business->setSideField(f::vatRegime, std::string("smallBusiness"));
    w.business->setSideField(f::vatID, std::nullopt);
    w.business->setSideField(f::taxNumber, std::string("11/222/33333"));
    w.business->setSideField(f::vatExemptionText, std::string("Kein Ausweis der Umsatzsteuer (§ 19 UStG)"));
    w.bill->setTax1Label(std::nullopt);
    w.fixedRow("500");
    Mapped m = mapInvoice(*w.bill, Format::XRechnung);
    EXPECT_FALSE(m.hasErrors()) << allProblems(m);
    ASSERT_EQ(m.invoice.vat.size(), 1u);
    // The untaxed line falls into category E with the business's exemption text as its reason, and
    // the grand total is the net 500.00.
    EXPECT_EQ(m.invoice.vat[0].category, "E");
    EXPECT_EQ(m.invoice.vat[0].exemptionReason, "Kein Ausweis der Umsatzsteuer (§ 19 UStG)");
    EXPECT_EQ(amountText(m.invoice.grandTotal), "500.00");
}

TEST(InvoiceMappingTest, ReverseChargeNamesBothVatIdentifiersAndItsReason) {
    EInvoiceWorld w;
    // With the name cleared, the country comes from the ISO code alone.
    w.client->setAddressCountryKey(std::nullopt);
    w.client->setAddressCountryCode(std::string("AT"));
    // The id is typed with spaces, and the mapped buyer VAT id comes out with them removed.
    w.client->setValueForKey(f::buyerVatID, Value(std::string("ATU 1234 5678")));
    // A zero rate with category AE gives a breakdown carrying its exemption reason code and no
    // tax.
    w.bill->setTax1Rate(Decimal());
    w.bill->setSideField(f::tax1Category, std::string("AE"));
    w.fixedRow("800");
    Mapped m = mapInvoice(*w.bill, Format::UBL);
    EXPECT_FALSE(m.hasErrors()) << allProblems(m);
    EXPECT_EQ(m.invoice.buyer.vatID, "ATU12345678");
    ASSERT_EQ(m.invoice.vat.size(), 1u);
    EXPECT_EQ(m.invoice.vat[0].category, "AE");
    EXPECT_EQ(m.invoice.vat[0].exemptionReasonCode, "VATEX-EU-AE");
    EXPECT_EQ(amountText(m.invoice.taxTotal), "0.00");
}

// A credit note written as negative rows states positive amounts; a price is
// never negative.
TEST(InvoiceMappingTest, ACreditNoteStatesWhatItCreditsAsPositiveAmounts) {
    EInvoiceWorld w;
    w.bill->setSideField(f::invoiceTypeCode, std::string("381"));
    w.bill->setSideField(f::precedingInvoiceNumber, std::string("2025-117"));
    // On a credit note, a negative row states 100.00 and a price of 100, and 100 plus 19% gives
    // 119.00 both as total and as amount due.
    w.fixedRow("-100");
    Mapped m = mapInvoice(*w.bill, Format::UBL);
    EXPECT_FALSE(m.hasErrors()) << allProblems(m);
    EXPECT_EQ(m.invoice.typeCode, "381");
    EXPECT_EQ(amountText(m.invoice.lines[0].netAmount), "100.00");
    EXPECT_EQ(m.invoice.lines[0].netPrice.text(), "100");
    EXPECT_EQ(amountText(m.invoice.grandTotal), "119.00");
    EXPECT_EQ(amountText(m.invoice.duePayable), "119.00");
}

TEST(InvoiceMappingTest, PaymentsMadeArePrepaidAndLeaveTheRestDue) {
    EInvoiceWorld w;
    w.fixedRow("1000");
    // Payments are keyed by the bill's uuid. 1000 + 190 VAT = 1190, and less 500 prepaid that
    // leaves 690.
    w.paid[w.bill->uuid()] = EInvoiceWorld::dec("500");
    Mapped m = mapInvoice(*w.bill, Format::FacturX);
    EXPECT_EQ(amountText(m.invoice.prepaid), "500.00");
    EXPECT_EQ(amountText(m.invoice.duePayable), "690.00");
}

// Each fault, alone on an otherwise complete invoice, is named in the user's words.
TEST(InvoiceMappingTest, EachMissingOrContradictoryDatumIsNamed) {
    // Each case names itself, picks a format, applies one change to a world that already has one
    // fixed row, and gives the expected error substring, or an empty string when no error may
    // appear.
    struct Case {
        const char* name;
        Format format;
        std::function<void(EInvoiceWorld&)> fault;
        std::string expected;
    };
    const Case cases[] = {
        {"no buyer reference", Format::XRechnung,
         [](EInvoiceWorld& w) { w.client->setSideField(f::buyerReference, std::nullopt); }, text::noBuyerReference},
        {"no buyer reference is fine for Factur-X", Format::FacturX,
         [](EInvoiceWorld& w) { w.client->setSideField(f::buyerReference, std::nullopt); }, ""},
        {"no VAT id and no tax number", Format::FacturX,
         [](EInvoiceWorld& w) { w.business->setSideField(f::vatID, std::nullopt); }, "nor a tax number (BT-32)"},
        {"no IBAN", Format::XRechnung, [](EInvoiceWorld& w) { w.business->setSideField(f::iban, std::nullopt); },
         "has no IBAN"},
        {"no country", Format::FacturX, [](EInvoiceWorld& w) { w.client->setAddressCountryKey(std::string("Atlantis")); },
         "(BT-55)"},
        {"no contact phone", Format::XRechnung, [](EInvoiceWorld& w) { w.business->setPhoneNumber(std::nullopt); },
         "contact phone number (BT-42)"},
        {"no electronic address", Format::UBL, [](EInvoiceWorld& w) { w.client->setEmailAddress(std::nullopt); },
         "electronic address (BT-49)"},
        {"standard rate at zero", Format::FacturX, [](EInvoiceWorld& w) { w.bill->setTax1Rate(Decimal()); },
         "category S (standard rate) but a rate of 0"},
        {"exempt with a rate", Format::FacturX,
         [](EInvoiceWorld& w) { w.bill->setSideField(f::tax1Category, std::string("E")); }, "which charges no VAT"},
        {"reverse charge without the client's VAT id", Format::FacturX,
         [](EInvoiceWorld& w) {
             // Reverse charge is set up as in the passing test, except that the default client has
             // no buyer VAT id.
             w.bill->setTax1Rate(Decimal());
             w.bill->setSideField(f::tax1Category, std::string("AE"));
         },
         "The client has no VAT identifier (BT-48)"},
        {"a line taxed twice", Format::FacturX,
         [](EInvoiceWorld& w) {
             // The default row is taxable under both slots, so a second labelled tax with a rate
             // taxes it twice.
             w.bill->setTax2Label(std::string("Other"));
             w.bill->setTax2Rate(EInvoiceWorld::dec("7"));
         },
         "is charged both taxes"},
        {"a tax on VAT", Format::FacturX,
         [](EInvoiceWorld& w) {
             // This is cumulative with no tax2 category, and unlike the levy test it is rejected.
             w.bill->setTax2Label(std::string("PST"));
             w.bill->setTax2Rate(EInvoiceWorld::dec("7"));
             w.bill->setTax2Cumulative(true);
         },
         "cannot charge a tax on VAT"},
        {"an untaxed line with no category", Format::FacturX,
         [](EInvoiceWorld& w) { w.bill->lineItems()[0]->setTaxableForTax1(false); }, "is charged no tax"},
        {"a small business charging VAT", Format::FacturX,
         [](EInvoiceWorld& w) {
             // The world's default VAT rate stays on the bill, which contradicts the
             // small-business regime.
             w.business->setSideField(f::vatRegime, std::string("smallBusiness"));
             w.business->setSideField(f::vatExemptionText, std::string("§ 19 UStG"));
         },
         "small business exempt from VAT, but the invoice charges"},
        {"not subject to VAT without a tax number", Format::XRechnung,
         [](EInvoiceWorld& w) {
             // Category O under XRechnung fails with the default business, because no tax number
             // is set. The outside-scope invoice in the official-rules test adds one and passes.
             w.bill->setTax1Rate(Decimal());
             w.bill->setSideField(f::tax1Category, std::string("O"));
         },
         text::notSubjectNeedsTaxNumber},
        {"no line items", Format::FacturX, [](EInvoiceWorld& w) { w.bill->lineItems()[0]->setDeletedOn(Date{1}); },
         text::noLines},
        {"an empty description", Format::FacturX,
         [](EInvoiceWorld& w) { w.bill->lineItems()[0]->setLineItemDescription(std::string(" ")); }, "(BT-153)"},
    };
    // A fresh world per case keeps changes from adding up, and fixedRow runs before the change so
    // the change can reach lineItems()[0].
    for (const auto& c : cases) {
        EInvoiceWorld w;
        w.fixedRow("100");
        c.fault(w);
        Mapped m = mapInvoice(*w.bill, c.format);
        // An empty expectation means the format tolerates the omission, as Factur-X does with no
        // buyer reference.
        if (c.expected.empty())
            EXPECT_FALSE(m.hasErrors()) << c.name << "\n" << allProblems(m);
        else
            EXPECT_TRUE(hasError(m, c.expected)) << c.name << "\n" << allProblems(m);
    }
}

TEST(InvoiceMappingTest, CountriesAreNormalisedToIsoCodes) {
    struct Case {
        const char* code;
        const char* name;
        std::optional<std::string> expected;
    } cases[] = {
        {"de", nullptr, "DE"},        {"UK", nullptr, "GB"},          {nullptr, "Deutschland", "DE"},
        {nullptr, "france", "FR"},    {nullptr, "at", "AT"},          {"XX", "Österreich", "AT"},
        {nullptr, "Atlantis", std::nullopt}, {nullptr, nullptr, std::nullopt},
    };
    // A recognised code wins ("de" is upper-cased, "UK" becomes GB). An unknown code such as "XX"
    // falls back to the name, which may itself be a code ("at"). An unknown name, or neither field
    // set, gives nullopt.
    for (const auto& c : cases) {
        EInvoiceWorld w;
        w.client->setAddressCountryCode(c.code ? std::optional<std::string>(c.code) : std::nullopt);
        w.client->setAddressCountryKey(c.name ? std::optional<std::string>(c.name) : std::nullopt);
        EXPECT_EQ(isoCountryCode(*w.client, "de_DE"), c.expected) << (c.code ? c.code : "") << (c.name ? c.name : "");
    }
}

TEST(InvoiceMappingTest, TheFormatComesFromTheClientThenItsBusiness) {
    EInvoiceWorld w;
    // With no setting on either side the default is Factur-X. The business's setting applies next
    // and the client's overrides it, and a client's "none" turns e-invoicing off even though the
    // business still asks for UBL.
    EXPECT_EQ(preferredFormat(*w.bill), Format::FacturX);
    w.business->setSideField(f::einvoiceFormat, std::string("ubl"));
    EXPECT_EQ(preferredFormat(*w.bill), Format::UBL);
    w.client->setSideField(f::einvoiceFormat, std::string("xrechnung"));
    EXPECT_EQ(preferredFormat(*w.bill), Format::XRechnung);
    w.client->setSideField(f::einvoiceFormat, std::string("none"));
    EXPECT_EQ(preferredFormat(*w.bill), std::nullopt);
}

}  // namespace
}  // namespace vantalo::einvoice
