/*
 * Checks that an invoice printed through the real browser engine and then passed through
 * QpdfArchiver comes out as a PDF/A-3 that carries its CII XML, on the exact paper size, and looks
 * like the plain PDF. The fixture gives the business and client what the Factur-X mapping needs.
 * facturX() prints the PDF and separately writes the XML the PDF should embed. The tests then
 * inspect the result with the external tools qpdf and pdfdetach through run(), matching their text
 * output.
 */
#include "einvoice/FacturXPdf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "QpdfArchiver.h"
#include "core/controllers/InvoiceSamples.h"
#include "einvoice/InvoiceXml.h"
#include "model/EInvoiceFields.h"
#include "support/PdfTools.h"
#include "support/TempDir.h"
#include "support/WebEngineApp.h"

namespace vantalo {
namespace {

namespace f = einvoicefield;

// Collects everything the command writes to stdout until EOF; stderr is only included when the
// command itself adds 2>&1. If popen fails, the result is empty and status is left untouched,
// which is why callers start status at -1.
std::string run(const std::string& command, int* status = nullptr) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        // pclose gives the wait status, and that status is 0 only when the command exited normally
        // with code 0.
        int rc = pclose(p);
        if (status) *status = rc;
    }
    return out;
}

// A missing file gives an empty string, so a detach that saved nothing fails the comparison
// instead of throwing.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The e-invoice PDF printed through the real browser engine and made PDF/A-3 by qpdf.
class FacturXPdfTest : public test::InvoiceSamples {
protected:
    // Printing goes through the shared browser-engine printer. The business gets a country code,
    // VAT ID and currency and the client gets another country, so that facturXPdfOfInvoice can
    // succeed. The problems test below removes the VAT ID to make it fail.
    FacturXPdfTest() {
        invoices().htmlPrinter = &test::sharedPrinter();
        command([&] {
            business->setAddressCountryKey(std::nullopt);
            business->setAddressCountryCode(std::string("NO"));
            business->setValueForKey(f::vatID, Value(std::string("NO123456789MVA")));
            business->setValueForKey(f::currencyCode, Value(std::string("NOK")));
            client->setAddressCountryCode(std::string("US"));
        });
    }
    // The paper size is written into settings as the string "A4" or "Letter" before printing. The
    // expected XML comes from a separate mapInvoice and writeCII pass, so the embedded file is
    // compared against an independent rendering. On failure the result is empty Bytes, which the
    // caller's ASSERT stops on.
    Bytes facturX(DXInvoice& invoice, PageLayout::Paper paper, std::string& xml) {
        settings.setValueForKey("DXPrinterPaperSize", Value(std::string(paper == PageLayout::Paper::A4 ? "A4" : "Letter")));
        QpdfArchiver archiver;
        einvoice::FacturXResult made = einvoice::facturXPdfOfInvoice(invoices(), invoice, archiver, settings);
        EXPECT_TRUE(made.pdf) << made.error;
        einvoice::Mapped mapped = einvoice::mapInvoice(invoice, einvoice::Format::FacturX);
        xml = einvoice::writeCII(mapped.invoice);
        return made.pdf.value_or(Bytes{});
    }
};

TEST_F(FacturXPdfTest, TheXmlIsEmbeddedAsAPdfA3WithItsMetadataOnExactPaper) {
    auto invoice = sample({{"Brand workshop", costtype::time, "950", "3.5", 3}, {"Logo", costtype::fixed, "1200", "0", 5}},
                          [](DXInvoice& i) {
                              i.setTax1Label(std::string("G"));
                              i.setSideField(f::tax1Category, std::string("G"));
                          });
    // The expected strings are the paper sizes in points: A4 is 210 mm by 297 mm, and 210 / 25.4 *
    // 72 = 595.276 and 297 / 25.4 * 72 = 841.89. Letter is 8.5 in by 11 in, and 8.5 * 72 = 612 and
    // 11 * 72 = 792.
    for (auto [paper, size] : {std::pair{PageLayout::Paper::A4, "595.276 x 841.89 pts (A4)"},
                               std::pair{PageLayout::Paper::Letter, "612 x 792 pts (letter)"}}) {
        std::string xml;
        Bytes pdf = facturX(*invoice, paper, xml);
        ASSERT_FALSE(pdf.empty());
        // Each paper gets a fresh folder, so the Letter round cannot read the factur-x.xml that
        // the A4 round detached.
        test::TempDir dir;
        const std::string path = dir.file("invoice.pdf");
        test::writeFile(path, pdf);

        int status = -1;
        std::string check = run("qpdf --check '" + path + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
        EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
        EXPECT_EQ(test::pdfPageSize(pdf), size);

        // pdfdetach hands back the very XML.
        run("pdfdetach -saveall -o '" + dir.path().string() + "' '" + path + "' 2>&1", &status);
        EXPECT_EQ(readFile(dir.file("factur-x.xml")), xml);

        // Catalog: the associated file, the XMP packet and the sRGB output intent.
        std::string json = run("qpdf --json --json-key=qpdf '" + path + "' 2>&1");
        EXPECT_NE(json.find("\"/AFRelationship\": \"/Alternative\""), std::string::npos);
        EXPECT_NE(json.find("\"/AF\": ["), std::string::npos);
        EXPECT_NE(json.find("\"/S\": \"/GTS_PDFA1\""), std::string::npos);
        EXPECT_NE(json.find("\"/Subtype\": \"/text/xml\""), std::string::npos);
        const std::string root = run("qpdf --show-object=trailer '" + path + "'");
        // The trailer reads like "/Root 12 0 R". Skipping the 6 characters of "/Root " leaves atoi
        // reading 12, the catalog's object number.
        const size_t at = root.find("/Root ");
        ASSERT_NE(at, std::string::npos) << root;
        const std::string catalog = run("qpdf --show-object=" + std::to_string(std::atoi(root.c_str() + at + 6)) +
                                        " '" + path + "'");
        // The same trick applies here: "/Metadata " is 10 characters, and atoi reads the XMP
        // stream's object number. --filtered-stream-data then prints that stream decoded.
        const size_t metadata = catalog.find("/Metadata ");
        ASSERT_NE(metadata, std::string::npos) << catalog;
        std::string xmp = run("qpdf --show-object=" + std::to_string(std::atoi(catalog.c_str() + metadata + 10)) +
                              " --filtered-stream-data '" + path + "' 2>&1");
        EXPECT_NE(xmp.find("<pdfaid:part>3</pdfaid:part>"), std::string::npos) << xmp.substr(0, 400);
        EXPECT_NE(xmp.find("<fx:DocumentFileName>factur-x.xml</fx:DocumentFileName>"), std::string::npos);
        EXPECT_NE(xmp.find("<fx:ConformanceLevel>EN 16931</fx:ConformanceLevel>"), std::string::npos);
        // A document ID in the trailer.
        EXPECT_NE(run("qpdf --show-object=trailer '" + path + "'").find("/ID ["), std::string::npos);
        // The pages say what the plain PDF says, with the XML's currency and total.
        EXPECT_NE(test::pdfText(pdf).find("Brand workshop"), std::string::npos);
        // NOK is the currency set on the business in the fixture, so this confirms that the XML
        // follows the business's currency.
        EXPECT_NE(xml.find("<ram:InvoiceCurrencyCode>NOK</ram:InvoiceCurrencyCode>"), std::string::npos);
        // And the page looks like the plain PDF's: the archiving changed the paper's
        // box to the exact size, not what is printed on it.
        PrintResult plain = invoices().pdfOfInvoice(*invoice);
        ASSERT_TRUE(plain.pdf) << plain.error;
        // Both first pages are rasterised with the same argument of 50. Their sizes may differ by
        // one pixel because of rounding.
        const test::GrayPage archived = test::pdfFirstPageGray(pdf, 50), printed = test::pdfFirstPageGray(*plain.pdf, 50);
        ASSERT_GT(archived.width, 0);
        EXPECT_LE(std::abs(archived.width - printed.width), 1);
        EXPECT_LE(std::abs(archived.height - printed.height), 1);
        // Text moved by a fraction of a pixel is drawn a little differently; a lost
        // font, a scaled or an empty page differs in far more.
        EXPECT_LT(test::differingShare(archived, printed), 0.02);
        // Counts dark pixels (below 128) and requires more than 1% of the page to be dark. Two
        // blank pages would pass the difference check, and this check rules that out.
        EXPECT_GT(std::count_if(archived.pixels.begin(), archived.pixels.end(), [](unsigned char p) { return p < 128; }),
                  long(archived.pixels.size() / 100))
            << "the page is not blank";
    }
}

TEST_F(FacturXPdfTest, AnInvoiceWithProblemsMakesNoPdf) {
    auto invoice = sample({{"Logo", costtype::fixed, "1200", "0", 5}});
    // The VAT ID is removed after sample() has built the invoice. The result must be refused with
    // problems listed rather than produce a PDF.
    command([&] { business->setSideField(f::vatID, std::nullopt); });
    QpdfArchiver archiver;
    einvoice::FacturXResult made = einvoice::facturXPdfOfInvoice(invoices(), *invoice, archiver, settings);
    EXPECT_FALSE(made.pdf);
    EXPECT_FALSE(made.problems.empty());
}

TEST(QpdfArchiverTest, ADamagedPdfOrAMissingProfileIsAClearError) {
    std::string error;
    // The bytes are a bare PDF header followed by junk. The error text is matched by substring.
    EXPECT_FALSE(QpdfArchiver().embedInvoice(Bytes{'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', 'x'}, {}, error));
    EXPECT_NE(error.find("could not be made into a Factur-X PDF"), std::string::npos) << error;
    // The error is cleared so that the second check cannot pass on the first message.
    error.clear();
    EXPECT_FALSE(QpdfArchiver("/nonexistent/sRGB.icc").embedInvoice(Bytes{}, {}, error));
    EXPECT_NE(error.find("sRGB colour profile is missing"), std::string::npos) << error;
}

}  // namespace
}  // namespace vantalo
