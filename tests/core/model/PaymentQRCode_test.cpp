/*
 * Tests for the payment QR codes: the GiroCode and Swiss QR-bill payload texts built from a
 * payment request, how paymentPayload picks between them, the QR reference with its check digit,
 * the SVG drawing, and how an invoice becomes a request. A request is checked and normalised field
 * by field, and anything that cannot be encoded yields none rather than a partial payload. The
 * invoice fixture builds on ModelWorld, so the amount asked for is the invoice total minus what
 * paid records against it. The code is shown through the invoice's paymentQRCodeSVG key.
 */
#include <gtest/gtest.h>

#include "core/model/ModelWorld.h"
#include "model/EInvoiceFields.h"
#include "model/PaymentQRCode.h"

namespace vantalo {
namespace {

using paymentqr::Kind;
using paymentqr::PaymentRequest;

// Dereferences the parse result unchecked, so only valid decimal texts are passed.
Decimal dec(const char* text) { return *Decimal::parse(text); }

PaymentRequest euroRequest() {
    PaymentRequest r;
    r.creditorName = "Fjord & Pine Studio";
    r.iban = "DE89370400440532013000";
    r.bic = "COBADEFFXXX";
    r.currency = "EUR";
    r.amount = dec("1532.5");
    r.reference = "2023-001";
    return r;
}

PaymentRequest swissRequest() {
    PaymentRequest r;
    r.creditorName = "Robert Schneider AG";
    r.iban = "CH9300762011623852957";
    r.currency = "CHF";
    r.amount = dec("1949.75");
    r.reference = "Rechnung 1001";
    r.street = "Rue du Lac 1268";
    r.postalCode = "2501";
    r.town = "Biel";
    r.country = "CH";
    return r;
}

std::string seventyLetters(const char* letter) {
    std::string s;
    for (int i = 0; i < 70; ++i) s += letter;
    return s;
}

TEST(PaymentQRCodeTest, GiroCodePayloadsFieldByField) {
    // Every GiroCode payload starts with these four fixed lines. The seven after them are BIC,
    // name, IBAN, currency with amount, two empty lines, then the reference.
    const std::string head = "BCD\n002\n1\nSCT\n";
    struct Case {
        const char* name;
        std::function<void(PaymentRequest&)> change;
        std::optional<std::string> payload;  // none: no code
    } cases[] = {
        {"plain", {}, head + "COBADEFFXXX\nFjord & Pine Studio\nDE89370400440532013000\nEUR1532.50\n\n\n2023-001"},
        {"umlauts stay UTF-8", [](PaymentRequest& r) { r.creditorName = "Müller Straßenbau GmbH"; r.bic.clear(); },
         head + "\nMüller Straßenbau GmbH\nDE89370400440532013000\nEUR1532.50\n\n\n2023-001"},
        {"a name is cut to 70 characters, not bytes",
         [](PaymentRequest& r) { r.creditorName = seventyLetters("ä") + "überzählig"; },
         head + "COBADEFFXXX\n" + seventyLetters("ä") + "\nDE89370400440532013000\nEUR1532.50\n\n\n2023-001"},
        {"a line break in a text cannot start another field",
         [](PaymentRequest& r) { r.creditorName = "Fjord\nPine "; r.reference = "A\r\n7"; },
         head + "COBADEFFXXX\nFjord Pine\nDE89370400440532013000\nEUR1532.50\n\n\nA  7"},
        {"the amount is rounded to cents", [](PaymentRequest& r) { r.amount = dec("0.005"); },
         head + "COBADEFFXXX\nFjord & Pine Studio\nDE89370400440532013000\nEUR0.01\n\n\n2023-001"},
        {"the largest amount", [](PaymentRequest& r) { r.amount = dec("999999999.99"); },
         head + "COBADEFFXXX\nFjord & Pine Studio\nDE89370400440532013000\nEUR999999999.99\n\n\n2023-001"},
        {"above the limit", [](PaymentRequest& r) { r.amount = dec("999999999.995"); }, std::nullopt},
        {"nothing due", [](PaymentRequest& r) { r.amount = dec("0.004"); }, std::nullopt},
        {"credit", [](PaymentRequest& r) { r.amount = dec("-5"); }, std::nullopt},
        {"no IBAN", [](PaymentRequest& r) { r.iban.clear(); }, std::nullopt},
        {"no name", [](PaymentRequest& r) { r.creditorName = " \n"; }, std::nullopt},
        {"not euros", [](PaymentRequest& r) { r.currency = "USD"; }, std::nullopt},
    };
    // Each case changes a fresh euro request, and the expected GiroCode payload, or none, must
    // also decide whether paymentPayload picks the GiroCode at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaymentRequest r = euroRequest();
        if (c.change) c.change(r);
        EXPECT_EQ(paymentqr::giroCodePayload(r), c.payload);
        auto chosen = paymentqr::paymentPayload(r);
        EXPECT_EQ(chosen.has_value(), c.payload.has_value());
        if (chosen) {
            EXPECT_EQ(chosen->kind, Kind::GiroCode);
        }
    }
}

TEST(PaymentQRCodeTest, SwissQRBillPayloads) {
    // The creditor block is followed by seven empty fields. Its street line "Rue du Lac 1268" is
    // split, with the trailing number "1268" moved to a line of its own.
    const std::string creditor = "SPC\n0200\n1\nCH9300762011623852957\nS\nRobert Schneider AG\nRue du Lac\n1268\n2501\nBiel\nCH\n";
    // Seven empty fields stand for a blank block of seven lines, used once after the creditor and
    // once after the currency.
    const std::string none7 = "\n\n\n\n\n\n\n";
    struct Case {
        const char* name;
        std::function<void(PaymentRequest&)> change;
        std::optional<std::string> payload;
    } cases[] = {
        {"francs", {}, creditor + none7 + "1949.75\nCHF\n" + none7 + "NON\n\nRechnung 1001\nEPD"},
        {"euros", [](PaymentRequest& r) { r.currency = "EUR"; },
         creditor + none7 + "1949.75\nEUR\n" + none7 + "NON\n\nRechnung 1001\nEPD"},
        {"a street without number",
         [](PaymentRequest& r) { r.street = "Grosse Marktgasse"; },
         "SPC\n0200\n1\nCH9300762011623852957\nS\nRobert Schneider AG\nGrosse Marktgasse\n\n2501\nBiel\nCH\n" + none7 +
             "1949.75\nCHF\n" + none7 + "NON\n\nRechnung 1001\nEPD"},
        {"a QR-IBAN takes a QR reference from the number's digits",
         [](PaymentRequest& r) {
             // The reference's digits are taken out of the text and given a check digit, and the
             // request text itself goes to the message line.
             r.iban = "CH4431999123000889012";
             r.reference = "R-21000000000313947143000901";
         },
         "SPC\n0200\n1\nCH4431999123000889012\nS\nRobert Schneider AG\nRue du Lac\n1268\n2501\nBiel\nCH\n" + none7 +
             "1949.75\nCHF\n" + none7 + "QRR\n210000000003139471430009017\nR-21000000000313947143000901\nEPD"},
        {"a QR-IBAN and a number without digits", [](PaymentRequest& r) {
             r.iban = "CH4431999123000889012";
             r.reference = "ABC";
         }, std::nullopt},
        {"dollars", [](PaymentRequest& r) { r.currency = "USD"; }, std::nullopt},
        {"no town", [](PaymentRequest& r) { r.town.clear(); }, std::nullopt},
        {"no postal code", [](PaymentRequest& r) { r.postalCode.clear(); }, std::nullopt},
        {"nothing due", [](PaymentRequest& r) { r.amount = Decimal(); }, std::nullopt},
        {"above the limit", [](PaymentRequest& r) { r.amount = dec("1000000000"); }, std::nullopt},
    };
    // Each case changes a fresh Swiss request.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaymentRequest r = swissRequest();
        if (c.change) c.change(r);
        EXPECT_EQ(paymentqr::swissQRBillPayload(r), c.payload);
        // A Swiss IBAN never falls back to the GiroCode, not even in euros.
        auto chosen = paymentqr::paymentPayload(r);
        EXPECT_EQ(chosen.has_value(), c.payload.has_value());
        if (chosen) {
            EXPECT_EQ(chosen->kind, Kind::SwissQRBill);
        }
    }
}

TEST(PaymentQRCodeTest, QRReferencesCarryTheirCheckDigit) {
    // Shorter digit strings are padded with zeros to 26 digits and then get a 27th check digit:
    // "1001" becomes 22 zeros, 1001 and the check digit 4. Empty, all-zero and 27-digit inputs are
    // refused.
    EXPECT_EQ(paymentqr::qrReference("21000000000313947143000901"), "210000000003139471430009017");
    EXPECT_EQ(paymentqr::qrReference("1001"), "000000000000000000000010014");
    EXPECT_EQ(paymentqr::qrReference(""), std::nullopt);
    EXPECT_EQ(paymentqr::qrReference("000"), std::nullopt);
    EXPECT_EQ(paymentqr::qrReference("123456789012345678901234567"), std::nullopt);
    EXPECT_TRUE(paymentqr::isQRIBAN("CH4431999123000889012"));
    EXPECT_FALSE(paymentqr::isQRIBAN("CH9300762011623852957"));
    EXPECT_FALSE(paymentqr::isQRIBAN("DE89370400440532013000"));
}

TEST(PaymentQRCodeTest, TheSvgIsSizedAndRefusesWhatDoesNotFit) {
    // A GiroCode drawn as an SVG 46 mm square.
    std::string svg = paymentqr::svgOfQRCode(*paymentqr::giroCodePayload(euroRequest()), false);
    EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\""));
    EXPECT_NE(svg.find("width=\"46mm\" height=\"46mm\""), std::string::npos);
    EXPECT_NE(svg.find("<path fill=\"#000\" d=\"M4 4h7v1h-7z"), std::string::npos);  // the finder's top edge
    // Text too long for the code, and empty text, both give an empty string rather than an SVG.
    EXPECT_EQ(paymentqr::svgOfQRCode(std::string(4000, 'x'), false), "");
    EXPECT_EQ(paymentqr::svgOfQRCode("", false), "");
}

// ModelWorld is a base class, so the test body can use business, invoice(), row() and paid
// directly. The constructor leaves a euro business with an IBAN and one open invoice with a single
// 100 row.
class InvoicePaymentQRCodeTest : public ::testing::Test, protected test::ModelWorld {
protected:
    InvoicePaymentQRCodeTest() {
        business->setCompanyName(std::string("Fjord & Pine Studio"));
        business->setSideField(einvoicefield::iban, "DE89370400440532013000");
        business->setSideField(einvoicefield::currencyCode, "EUR");
        bill = invoice();
        bill->setInvoiceNumber(std::string("2023-001"));
        row(bill, "100");
    }
    // Returns none if the invoice gives no request, or if the request gives no payload.
    std::optional<std::string> payload() {
        auto request = paymentqr::paymentRequestOfInvoice(*bill);
        if (!request) return std::nullopt;
        auto p = paymentqr::paymentPayload(*request);
        return p ? std::optional<std::string>(p->text) : std::nullopt;
    }
    std::shared_ptr<DXInvoice> bill;
};

TEST_F(InvoicePaymentQRCodeTest, AnInvoiceAsksForWhatIsStillDue) {
    // The BIC line is empty because the business has none, and the company name is used as the
    // creditor.
    EXPECT_EQ(payload(), "BCD\n002\n1\nSCT\n\nFjord & Pine Studio\nDE89370400440532013000\nEUR100.00\n\n\n2023-001");
    // An account holder replaces the company name as the creditor, and the amount falls to 100 −
    // 40 = 60.
    business->setSideField(einvoicefield::accountHolder, "Kari Nordmann");
    paid[bill->uuid()] = dec("40");
    EXPECT_EQ(payload(), "BCD\n002\n1\nSCT\n\nKari Nordmann\nDE89370400440532013000\nEUR60.00\n\n\n2023-001");
    EXPECT_TRUE(bill->valueForKey("paymentQRCodeSVG").textValue());

    // Once everything is paid nothing is due, so there is no payload and the SVG key is none.
    paid[bill->uuid()] = dec("100");
    EXPECT_EQ(payload(), std::nullopt);
    EXPECT_TRUE(bill->valueForKey("paymentQRCodeSVG").isNone());
}

TEST_F(InvoicePaymentQRCodeTest, NoCodeWithoutIbanForAnEstimateOrInAnotherCurrency) {
    struct Case {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"no IBAN", [&] { business->setSideField(einvoicefield::iban, std::nullopt); }},
        {"an estimate", [&] { bill->setStatus("Estimate"); }},
        {"the invoice is in dollars", [&] { bill->setSideField(einvoicefield::currencyCode, "USD"); }},
    };
    // The fixture is shared by all cases, so each case first restores an IBAN, the Open status and
    // no invoice currency, which falls back to the business's EUR. It then checks that a code
    // exists before making its one change.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        business->setSideField(einvoicefield::iban, "DE89370400440532013000");
        bill->setStatus("Open");
        bill->setSideField(einvoicefield::currencyCode, std::nullopt);
        ASSERT_TRUE(payload());
        c.change();
        EXPECT_EQ(payload(), std::nullopt);
    }
}

TEST_F(InvoicePaymentQRCodeTest, ASwissBusinessGetsTheQRBill) {
    business->setSideField(einvoicefield::iban, "CH9300762011623852957");
    business->setSideField(einvoicefield::currencyCode, "CHF");
    // Only the first line of the street is used, and its trailing "12a" becomes the house number.
    // The country name becomes the code "CH".
    business->setAddressStreet(std::string("Bahnhofstrasse 12a\nPostfach"));
    business->setAddressZipcode(std::string("8001"));
    business->setAddressCity(std::string("Zürich"));
    business->setAddressCountryKey(std::string("Switzerland"));
    // The invoice number has digits, but this IBAN is not a QR-IBAN, so the reference type is NON
    // and the number goes to the message line.
    EXPECT_EQ(payload(),
              "SPC\n0200\n1\nCH9300762011623852957\nS\nFjord & Pine Studio\nBahnhofstrasse\n12a\n8001\nZürich\nCH\n"
              "\n\n\n\n\n\n\n100.00\nCHF\n\n\n\n\n\n\n\nNON\n\n2023-001\nEPD");
    Value value = bill->valueForKey("paymentQRCodeSVG");
    ASSERT_TRUE(value.textValue());
    const std::string svg = *value.textValue();
    EXPECT_NE(svg.find("fill=\"#fff\"/></svg>"), std::string::npos);  // the cross's last arm
}

}  // namespace
}  // namespace vantalo
