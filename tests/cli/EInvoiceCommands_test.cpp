/*
 * Runs the e-invoice flow of the command-line tool from end to end. A business, an XRechnung
 * client and one invoice are set up, then `invoice check` and `invoice einvoice` run before and
 * after the client gets a buyer reference. While the check reports an error, the export exits 1
 * and writes nothing. Once the check passes, the written XML is searched for the expected
 * elements. The test also covers the UBL format, refusing to overwrite a file without `--yes`, and
 * the accepted einvoiceFormat values.
 */
#include <gtest/gtest.h>

#include "ToolTest.h"

namespace vantalo {
namespace {

using EInvoiceCommandsTest = CommandLineToolTest;

// The whole setup a user does from the README, then the check and the XML.
TEST_F(EInvoiceCommandsTest, ACheckNamesWhatIsMissingAndTheEInvoiceIsWrittenOnceItIsThere) {
    ASSERT_EQ(run("business set 'New Company' companyName='Muster Design' addressCity=Berlin addressZipcode=10115 "
                  "addressCountryCode=de vatID='DE 123 456 789' iban='DE02 1203 0000 0000 2020 51' "
                  "contactName='Erika Muster' contactPhone='+49 30 123456' contactEmail=erika@muster.example "
                  "emailAddress=erika@muster.example currencyCode=eur")
                  .exitCode,
              0);
    ASSERT_EQ(run("client add Stadt addressCity=Musterhausen addressZipcode=12345 addressCountryCode=DE "
                  "emailAddress=rechnung@stadt.example einvoiceFormat=xrechnung")
                  .exitCode,
              0);
    // With `--json` the output can be parsed, and the uuid it returns names the invoice in every
    // later command.
    std::string uuid = run("--json invoice new Stadt").json()["uuid"];
    // 5400 seconds is 1.5 hours, so at a rate of 80 the item comes to 120 before tax.
    ASSERT_EQ(run("invoice item " + uuid + " lineItemDescription=Design costType=2 hourlyRate=80 timeInSeconds=5400")
                  .exitCode,
              0);
    ASSERT_EQ(run("invoice set " + uuid + " tax1Label=USt. tax1Rate=19 serviceDate=2026-01-31").exitCode, 0);

    // The client was added with einvoiceFormat=xrechnung but with no buyerReference, so the check
    // exits 1 and names the missing Leitweg-ID.
    Result missing = run("invoice check " + uuid);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.out.find("error: The client has no buyer reference (Leitweg-ID); XRechnung needs one."),
              std::string::npos)
        << missing.out;
    Result refused = run("invoice einvoice " + uuid + " --out '" + dir.file("x.xml") + "'");
    EXPECT_EQ(refused.exitCode, 1);
    // slurp gives an empty string here, which shows the refused export left no content in x.xml.
    EXPECT_EQ(slurp(dir.file("x.xml")), "");

    // A value the store would not take is refused with what is accepted.
    Result wrong = run("client set Stadt einvoiceFormat=pdf");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.err.find("none, facturx, xrechnung or ubl"), std::string::npos) << wrong.err;

    // Setting the Leitweg-ID is the only change between the failing check and the passing one
    // below.
    ASSERT_EQ(run("client set Stadt buyerReference=04011000-12345-34").exitCode, 0);
    Result checked = run("--json invoice check " + uuid);
    ASSERT_EQ(checked.exitCode, 0) << checked.out;
    EXPECT_EQ(checked.json()["format"], "xrechnung");
    Result written = run("invoice einvoice " + uuid + " --out '" + dir.file("x.xml") + "'");
    ASSERT_EQ(written.exitCode, 0) << written.err;
    const std::string xml = slurp(dir.file("x.xml"));
    EXPECT_NE(xml.find("<ram:BuyerReference>04011000-12345-34</ram:BuyerReference>"), std::string::npos);
    // The 5400 seconds of the item appear as a quantity of 1.5 with the unit code HUR.
    EXPECT_NE(xml.find("<ram:BilledQuantity unitCode=\"HUR\">1.5</ram:BilledQuantity>"), std::string::npos) << xml;
    // The VAT ID was entered as 'DE 123 456 789' and is written without its spaces.
    EXPECT_NE(xml.find("<ram:ID schemeID=\"VA\">DE123456789</ram:ID>"), std::string::npos);
    // The total is 120 net plus 19% tax (22.80), which gives 142.80.
    EXPECT_NE(xml.find("<ram:GrandTotalAmount>142.80</ram:GrandTotalAmount>"), std::string::npos);

    // UBL on request; an existing file only with --yes.
    EXPECT_EQ(run("invoice einvoice " + uuid + " --format ubl --out '" + dir.file("x.xml") + "'").exitCode, 1);
    // The run just before this one exits 1 because x.xml already exists, and with `--yes` the same
    // command replaces it with UBL.
    ASSERT_EQ(run("--yes invoice einvoice " + uuid + " --format ubl --out '" + dir.file("x.xml") + "'").exitCode, 0);
    EXPECT_NE(slurp(dir.file("x.xml")).find("<cbc:BuyerReference>04011000-12345-34</cbc:BuyerReference>"),
              std::string::npos);
    // pdf is not an e-invoice format, so the command exits 1.
    EXPECT_EQ(run("invoice einvoice " + uuid + " --format pdf").exitCode, 1);
}

}  // namespace
}  // namespace vantalo
