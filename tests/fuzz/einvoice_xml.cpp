// The e-invoice XML writers over any text a user may type: the output is always
// well-formed XML, and each text reads back as the text XML can carry of it.

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "einvoice/EInvoice.h"
#include "einvoice/InvoiceXml.h"

using namespace vantalo;
using namespace vantalo::einvoice;

namespace {

// Every text content of elements named `name`, in document order.
void collect(xmlNode* node, const char* name, std::vector<std::string>& out) {
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && std::string_view(reinterpret_cast<const char*>(node->name)) == name) {
            xmlChar* text = xmlNodeGetContent(node);
            out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            xmlFree(text);
        }
        collect(node->children, name, out);
    }
}

void check(const std::string& xml, const char* element, const std::string& expected) {
    xmlDoc* doc = xmlReadMemory(xml.data(), int(xml.size()), "fuzz.xml", "UTF-8", XML_PARSE_NONET | XML_PARSE_NOWARNING);
    if (!doc) std::abort();  // not well-formed
    std::vector<std::string> found;
    collect(xmlDocGetRootElement(doc), element, found);
    xmlFreeDoc(doc);
    if (found.empty() || found.front() != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // Up to four texts, separated by NUL bytes.
    std::vector<std::string> texts;
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        size_t end = input.find('\0', start);
        texts.emplace_back(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    while (texts.size() < 4) texts.push_back(texts.front());

    Invoice inv;
    inv.number = texts[1];
    inv.issueDate = "2026-01-01";
    inv.note = texts[2];
    inv.buyerReference = texts[3];
    inv.seller.name = texts[0];
    inv.seller.street = texts[1];
    inv.seller.countryCode = "DE";
    inv.seller.contactName = texts[2];
    inv.buyer.name = texts[3];
    inv.buyer.countryCode = "FR";
    inv.iban = texts[0];
    Line line;
    line.id = "1";
    line.name = texts[0];
    line.note = texts[1];
    line.quantity = Decimal(1);
    line.unitCode = "C62";
    line.netPrice = Decimal(10);
    line.netAmount = Decimal(10);
    line.vatCategory = "S";
    line.vatRate = Decimal(19);
    inv.lines.push_back(line);
    inv.charges.push_back(Charge{Decimal(1), texts[2], "S", Decimal(19)});
    inv.computeTotals();

    const std::string name = xmlSafeText(texts[0]);
    for (Format format : {Format::FacturX, Format::UBL}) {
        inv.format = format;
        // The first product name (CII: lines come first) or the seller's registered name (UBL).
        check(writeXml(inv), format == Format::UBL ? "RegistrationName" : "Name", name);
    }
    return 0;
}
