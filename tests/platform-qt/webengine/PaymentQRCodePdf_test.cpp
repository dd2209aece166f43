/*
 * Prints invoices in each built-in theme, rasterises the first page, decodes every QR code on it,
 * and compares the payload line by line with an expected GiroCode (starting BCD) or Swiss QR-bill
 * (starting SPC) payload. expectPrinted also checks the printed code's width and its caption. A
 * last test checks that an invoice in a currency neither code supports prints no code and no
 * caption.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "core/controllers/InvoiceSamples.h"
#include "model/EInvoiceFields.h"
#include "support/PdfTools.h"
#include "support/WebEngineApp.h"

namespace vantalo {
namespace {

// The same three built-in themes as the other print tests.
const char* kThemes[] = {"Redur Odiz", "Harwood", "Slate"};

// Splitting into lines makes a mismatch show which field differs. std::getline drops one trailing
// empty line, but both sides are split the same way, so the comparison stays fair.
std::vector<std::string> fieldsOf(const std::string& payload) {
    std::vector<std::string> fields;
    std::istringstream lines(payload);
    for (std::string line; std::getline(lines, line);) fields.push_back(line);
    return fields;
}

// The code printed by each built-in theme, read back from the page as a banking
// app's camera would: rendered by the browser engine, rasterised, decoded.
class PaymentQRCodePdfTest : public test::InvoiceSamples {
protected:
    PaymentQRCodePdfTest() { invoices().htmlPrinter = &test::sharedPrinter(); }

    // Where a person looks at the pages: VANTALO_QR_PAGES=/some/folder keeps them.
    std::string keptPage(const std::string& name) {
        // When the variable is unset, the page path is an empty string.
        const char* folder = std::getenv("VANTALO_QR_PAGES");
        return folder ? std::string(folder) + "/" + name + ".png" : std::string();
    }

    void expectPrinted(DXInvoice& invoice, const std::string& expected, const std::string& caseName) {
        for (const char* theme : kThemes) {
            SCOPED_TRACE(std::string(caseName) + " / " + theme);
            command([&] { invoice.setCurrentTemplate(std::string(theme)); });
            PrintResult r = invoices().pdfOfInvoice(invoice);
            ASSERT_TRUE(r.pdf) << r.error;
            auto codes = test::qrCodesOnFirstPage(*r.pdf, 200, keptPage(caseName + "-" + theme));
            // Exactly one code is required, so a theme that drew the code twice fails as well as
            // one that drew none.
            ASSERT_EQ(codes.size(), 1u);
            EXPECT_EQ(fieldsOf(codes[0].text), fieldsOf(expected));
            // Big enough for a phone at arm's length; the theme sets 46 mm with its margin.
            EXPECT_GE(codes[0].widthInMillimetres, 25.0);
            EXPECT_LE(codes[0].widthInMillimetres, 46.5);
                std::string text = test::pdfText(*r.pdf);
            // Either spelling of the caption is accepted, since the themes print it in one case or
            // the other.
            EXPECT_TRUE(text.find("Scan to pay") != std::string::npos || text.find("SCAN TO PAY") != std::string::npos);
        }
    }
};

TEST_F(PaymentQRCodePdfTest, EveryThemePrintsAGiroCodeThatReadsBackFieldByField) {
    command([&] {
        // The accented name must come back from the code byte for byte in the fifth field.
        business->setCompanyName(std::string("Fjørd & Pine Studio Müller"));
        business->setSideField(einvoicefield::iban, "DE89370400440532013000");
        business->setSideField(einvoicefield::bic, "COBADEFFXXX");
        business->setSideField(einvoicefield::currencyCode, "EUR");
    });
    auto invoice = sample({{"Brand workshop", costtype::time, "95", "3.5", 3}, {"Logo", costtype::fixed, "1200", "0", 5}},
                          [](DXInvoice& i) { i.setInvoiceNumber(std::string("2023-117")); });
    // The amount is 332.50 + 1,200.00 = 1,532.50, in EUR. The invoice number 2023-117 is the last
    // field.
    expectPrinted(*invoice,
                  "BCD\n002\n1\nSCT\nCOBADEFFXXX\nFjørd & Pine Studio Müller\nDE89370400440532013000\nEUR1532.50\n\n\n2023-117",
                  "girocode");
}

TEST_F(PaymentQRCodePdfTest, ASwissBusinessPrintsAQRBillReadableThroughItsCross) {
    // The business gets a Swiss address, IBAN and CHF, which together select the QR-bill payload
    // instead of GiroCode.
    command([&] {
        business->setAddressStreet(std::string("Bahnhofstrasse 12a"));
        business->setAddressZipcode(std::string("8001"));
        business->setAddressCity(std::string("Zürich"));
        business->setAddressCountryKey(std::string("CH"));
        business->setSideField(einvoicefield::iban, "CH9300762011623852957");
        business->setSideField(einvoicefield::currencyCode, "CHF");
    });
    auto invoice = sample({{"Workshop", costtype::fixed, "1949.75", "0", 3, false}},
                          [](DXInvoice& i) { i.setInvoiceNumber(std::string("R-1001")); });
    // The street is split into two fields, "Bahnhofstrasse" and "12a". The amount is 1949.75 in
    // CHF, and the invoice number R-1001 comes before the closing field.
    expectPrinted(*invoice,
                  "SPC\n0200\n1\nCH9300762011623852957\nS\nFjord & Pine Studio\nBahnhofstrasse\n12a\n8001\nZürich\nCH\n"
                  "\n\n\n\n\n\n\n1949.75\nCHF\n\n\n\n\n\n\n\nNON\n\nR-1001\nEPD",
                  "qrbill");
}

TEST_F(PaymentQRCodePdfTest, NoCodeIsPrintedWhenNothingCanBePaidByIt) {
    // Dollars: neither code carries them.
    command([&] { business->setSideField(einvoicefield::iban, "DE89370400440532013000"); });
    auto invoice = sample({{"Logo", costtype::fixed, "10"}});
    for (const char* theme : kThemes) {
        SCOPED_TRACE(theme);
        command([&] { invoice->setCurrentTemplate(std::string(theme)); });
        PrintResult r = invoices().pdfOfInvoice(*invoice);
        ASSERT_TRUE(r.pdf) << r.error;
        EXPECT_TRUE(test::qrCodesOnFirstPage(*r.pdf).empty());
        // The caption must be absent in both spellings, not just the code.
        EXPECT_EQ(test::pdfText(*r.pdf).find("SCAN TO PAY"), std::string::npos);
        EXPECT_EQ(test::pdfText(*r.pdf).find("Scan to pay"), std::string::npos);
    }
}

}  // namespace
}  // namespace vantalo
