/*
 * Maps world invoices, writes them with writeXml and parses the output with libxml2, then uses
 * XPath to check that business terms land in the expected CII or UBL elements and that typed text
 * survives the round trip. Parsed owns the parsed document and registers the CII prefixes plus the
 * UBL namespaces exported by the writer, so queries use the same URIs the writer emits. mapped
 * checks that mapping produced no errors but still returns the invoice, so the XML checks run
 * either way.
 */
#include "einvoice/InvoiceXml.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <memory>

#include "core/einvoice/EInvoiceWorld.h"
#include "einvoice/InvoiceMapping.h"

namespace vantalo::einvoice {
namespace {

namespace f = einvoicefield;

// A parsed document and XPath over it with the formats' prefixes.
class Parsed {
public:
    // XML_PARSE_NONET keeps the parser from fetching anything over the network. If parsing fails,
    // doc_ is null and ok() reports it.
    explicit Parsed(const std::string& xml)
        : doc_(xmlReadMemory(xml.data(), int(xml.size()), "invoice.xml", "UTF-8", XML_PARSE_NONET), xmlFreeDoc) {}
    bool ok() const { return doc_ != nullptr; }
    // The text of every node the path selects, joined by "|".
    std::string values(const std::string& path) const {
        // Each query gets a fresh context, and the unique_ptrs free the result before the context,
        // in reverse order of declaration.
        std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(xmlXPathNewContext(doc_.get()),
                                                                                  xmlXPathFreeContext);
        const std::pair<const char*, const char*> namespaces[] = {
            {"rsm", "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100"},
            {"ram", "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100"},
            {"udt", "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100"},
            {"inv", einvoice::ublInvoiceNamespace},
            {"cn", einvoice::ublCreditNoteNamespace},
            {"cac", einvoice::ublAggregateNamespace},
            {"cbc", einvoice::ublBasicNamespace},
        };
        // Prefixes must be registered before evaluation, or any prefixed step fails to resolve.
        for (auto [prefix, href] : namespaces)
            xmlXPathRegisterNs(context.get(), reinterpret_cast<const xmlChar*>(prefix),
                               reinterpret_cast<const xmlChar*>(href));
        std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
            xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(path.c_str()), context.get()), xmlXPathFreeObject);
        std::string out;
        // An invalid expression, or one whose result is not a node set, yields an empty string,
        // the same as no match.
        if (!result || !result->nodesetval) return out;
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            xmlChar* content = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
            // Joining with "|" lets one EXPECT_EQ compare several matches in document order.
            if (i) out += "|";
            out += reinterpret_cast<const char*>(content);
            xmlFree(content);
        }
        return out;
    }

private:
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc_;
};

Invoice mapped(test::EInvoiceWorld& w, Format format) {
    Mapped m = mapInvoice(*w.bill, format);
    // EXPECT_FALSE is non-fatal, so a mapping error is reported and the invoice is still written.
    EXPECT_FALSE(m.hasErrors());
    return m.invoice;
}

TEST(InvoiceXmlTest, CIIStatesTheBusinessTermsWhereTheSyntaxPutsThem) {
    test::EInvoiceWorld w;
    w.timeRow("75", 5400);
    // A message containing & and < > must come back unescaped through the note.
    w.bill->setMessage(std::string("Thanks & see you <soon>"));
    Parsed xml(writeXml(mapped(w, Format::XRechnung)));
    ASSERT_TRUE(xml.ok());
    EXPECT_EQ(xml.values("/rsm:CrossIndustryInvoice/rsm:ExchangedDocumentContext/"
                         "ram:GuidelineSpecifiedDocumentContextParameter/ram:ID"),
              "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0");
    EXPECT_EQ(xml.values("//rsm:ExchangedDocument/ram:ID"), "2026-001");
    // The issue date is written as eight digits with no separators.
    EXPECT_EQ(xml.values("//ram:IssueDateTime/udt:DateTimeString"), "20260101");
    EXPECT_EQ(xml.values("//rsm:ExchangedDocument/ram:IncludedNote/ram:Content"), "Thanks & see you <soon>");
    EXPECT_EQ(xml.values("//ram:BilledQuantity/@unitCode"), "HUR");
    EXPECT_EQ(xml.values("//ram:BuyerReference"), "04011000-12345-34");
    EXPECT_EQ(xml.values("//ram:SellerTradeParty/ram:SpecifiedTaxRegistration/ram:ID[@schemeID='VA']"),
              "DE123456789");
    EXPECT_EQ(xml.values("//ram:PayeePartyCreditorFinancialAccount/ram:IBANID"), "DE02120300000000202051");
    // 1.5 h at 75 = 112.50, and 19% VAT of 21.375 rounds to 21.38, giving 133.88.
    EXPECT_EQ(xml.values("//ram:SpecifiedTradeSettlementHeaderMonetarySummation/ram:GrandTotalAmount"), "133.88");
    EXPECT_EQ(xml.values("//ram:SpecifiedTradeSettlementHeaderMonetarySummation/ram:TaxTotalAmount/@currencyID"),
              "EUR");
}

TEST(InvoiceXmlTest, UBLWritesACreditNoteAsACreditNote) {
    test::EInvoiceWorld w;
    w.fixedRow("-50");
    w.bill->setSideField(f::invoiceTypeCode, std::string("381"));
    w.bill->setSideField(f::precedingInvoiceNumber, std::string("2025-117"));
    // With a negative 50 row on a 381 document, UBL switches to the CreditNote root and line
    // elements, and 50 + 9.50 VAT makes 59.50 payable.
    Parsed xml(writeXml(mapped(w, Format::UBL)));
    ASSERT_TRUE(xml.ok());
    EXPECT_EQ(xml.values("/cn:CreditNote/cbc:CreditNoteTypeCode"), "381");
    EXPECT_EQ(xml.values("/cn:CreditNote/cac:CreditNoteLine/cbc:CreditedQuantity"), "1");
    EXPECT_EQ(xml.values("/cn:CreditNote/cac:BillingReference/cac:InvoiceDocumentReference/cbc:ID"), "2025-117");
    EXPECT_EQ(xml.values("/cn:CreditNote/cac:LegalMonetaryTotal/cbc:PayableAmount"), "59.50");
}

TEST(InvoiceXmlTest, UBLInvoiceNamesTheEndpointsAndTheLines) {
    test::EInvoiceWorld w;
    // The price keeps the typed "2.5" while the line amount takes two decimals: 2.5 × 4 = 10.00.
    w.productRow("2.5", "4");
    Parsed xml(writeXml(mapped(w, Format::UBL)));
    ASSERT_TRUE(xml.ok());
    EXPECT_EQ(xml.values("/inv:Invoice/cbc:InvoiceTypeCode"), "380");
    // The seller's endpoint uses the EM scheme, and the buyer's endpoint is its email address.
    EXPECT_EQ(xml.values("//cac:AccountingSupplierParty//cbc:EndpointID/@schemeID"), "EM");
    EXPECT_EQ(xml.values("//cac:AccountingCustomerParty//cbc:EndpointID"), "rechnung@musterhausen.example");
    EXPECT_EQ(xml.values("//cac:InvoiceLine/cbc:InvoicedQuantity"), "4");
    EXPECT_EQ(xml.values("//cac:InvoiceLine/cac:Price/cbc:PriceAmount"), "2.5");
    EXPECT_EQ(xml.values("//cac:InvoiceLine/cbc:LineExtensionAmount"), "10.00");
}

// Whatever a user typed reads back from the XML as the text XML can carry.
TEST(InvoiceXmlTest, TypedTextReadsBackAsWritten) {
    // Markup characters, CDATA markers, CR/LF and tabs must survive unchanged, a control character
    // is dropped, a malformed UTF-8 byte is replaced rather than passed through, and an entity
    // typed as text stays literal.
    struct Case {
        std::string typed;
        std::string readBack;
    } cases[] = {
        {"a & b < c > d \" e ' f", "a & b < c > d \" e ' f"},
        {"]]> <![CDATA[x]]>", "]]> <![CDATA[x]]>"},
        {"line one\r\nline two\ttab", "line one\r\nline two\ttab"},
        {"bell\x07 and nul-free", "bell and nul-free"},
        {"broken \xC3 utf-8", "broken \xEF\xBF\xBD utf-8"},
        {"Grüße 😀", "Grüße 😀"},
        {"&amp; stays text", "&amp; stays text"},
    };
    // Each typed string is mapped once as Factur-X, then the format is switched on the Invoice so
    // that both the CII and the UBL writer serialise the same data.
    for (const auto& c : cases) {
        test::EInvoiceWorld w;
        w.fixedRow("10", "x");
        w.bill->lineItems()[0]->setLineItemDescription(c.typed);
        Mapped m = mapInvoice(*w.bill, Format::FacturX);
        for (Format format : {Format::FacturX, Format::UBL}) {
            m.invoice.format = format;
            Parsed xml(writeXml(m.invoice));
            ASSERT_TRUE(xml.ok()) << c.typed;
            // The description lands in the product name, under a different path for each syntax.
            EXPECT_EQ(xml.values(format == Format::UBL ? "//cac:Item/cbc:Name" : "//ram:SpecifiedTradeProduct/ram:Name"),
                      c.readBack)
                << c.typed;
        }
    }
}

}  // namespace
}  // namespace vantalo::einvoice
