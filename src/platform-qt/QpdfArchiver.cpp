/*
 * Turns a PDF from memory into a Factur-X PDF/A-3 in memory. embedInvoice reads the ICC profile
 * first and fails before parsing when it is missing or empty. It then sets every page to the exact
 * paper size and attaches the invoice XML as an associated file with the Alternative relationship.
 * It also adds an XMP packet, an sRGB output intent and an information dictionary whose title,
 * author, producer and dates match the XMP values. The helpers in the anonymous namespace build
 * the XMP text and both date formats from the invoice's creation time. Any qpdf exception becomes
 * an error text and no result.
 */
#include "QpdfArchiver.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <ctime>
#include <fstream>
#include <iterator>

#include "einvoice/InvoiceXml.h"

namespace vantalo {

namespace {

// The same name is used for the file specification, the embedded-file name tree entry and
// fx:DocumentFileName, so all three agree.
constexpr const char* kAttachmentName = "factur-x.xml";

// Text for the XMP packet: what XML can carry, with its five special characters escaped.
std::string xmpText(const std::string& text) {
    // einvoice::xmlSafeText filters the text first, and the XML specials are escaped afterwards;
    // "A & B" becomes "A &amp; B".
    std::string out;
    for (char c : einvoice::xmlSafeText(text)) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

std::tm utc(Date date) {
    std::time_t t = static_cast<std::time_t>(date.secondsSince1970);
    std::tm tm{};
    // gmtime_r gives UTC, so the output does not depend on the machine's time zone.
    gmtime_r(&t, &tm);
    return tm;
}

// Zero seconds gives "D:19700101000000Z".
std::string pdfDate(Date date) {
    std::tm tm = utc(date);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "D:%Y%m%d%H%M%SZ", &tm);
    return buffer;
}

// The same instant as pdfDate in XMP form: zero seconds gives "1970-01-01T00:00:00Z".
std::string xmpDate(Date date) {
    std::tm tm = utc(date);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

// Declares one property of the Factur-X extension schema as external Text; each fx: element
// written into the packet needs such a declaration.
std::string factorXProperty(const char* name, const char* description) {
    return std::string("<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>") + name +
           "</pdfaProperty:name><pdfaProperty:valueType>Text</pdfaProperty:valueType>"
           "<pdfaProperty:category>external</pdfaProperty:category><pdfaProperty:description>" +
           description + "</pdfaProperty:description></rdf:li>\n";
}

// The XMP packet: PDF/A-3b identification, the document's description (the same
// values as the document information dictionary) and the Factur-X extension schema.
std::string xmpPacket(const EmbeddedInvoice& invoice) {
    // One timestamp fills CreateDate, ModifyDate and MetadataDate, and the info dictionary uses
    // the same instant, so the two metadata sets agree.
    const std::string date = xmpDate(invoice.created);
    std::string x;
    x += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
    x += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
    x += "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">"
         "<pdfaid:part>3</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance></rdf:Description>\n";
    x += "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
         "<dc:format>application/pdf</dc:format>"
         "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xmpText(invoice.title) + "</rdf:li></rdf:Alt></dc:title>"
         "<dc:creator><rdf:Seq><rdf:li>" + xmpText(invoice.author) + "</rdf:li></rdf:Seq></dc:creator>"
         "</rdf:Description>\n";
    x += "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">"
         "<pdf:Producer>Vantalo</pdf:Producer></rdf:Description>\n";
    x += "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">"
         "<xmp:CreatorTool>Vantalo</xmp:CreatorTool><xmp:CreateDate>" + date + "</xmp:CreateDate>"
         "<xmp:ModifyDate>" + date + "</xmp:ModifyDate><xmp:MetadataDate>" + date + "</xmp:MetadataDate>"
         "</rdf:Description>\n";
    x += "<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
         "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" "
         "xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">\n"
         "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">\n"
         "<pdfaSchema:schema>Factur-X PDFA Extension Schema</pdfaSchema:schema>\n"
         "<pdfaSchema:namespaceURI>urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#</pdfaSchema:namespaceURI>\n"
         "<pdfaSchema:prefix>fx</pdfaSchema:prefix>\n<pdfaSchema:property><rdf:Seq>\n";
    // These four names must match the four fx: elements written below.
    x += factorXProperty("DocumentFileName", "The name of the embedded XML document");
    x += factorXProperty("DocumentType", "The type of the hybrid document in capital letters, e.g. INVOICE or ORDER");
    x += factorXProperty("Version", "The actual version of the standard applying to the embedded XML document");
    x += factorXProperty("ConformanceLevel", "The conformance level of the embedded XML document");
    x += "</rdf:Seq></pdfaSchema:property>\n</rdf:li></rdf:Bag></pdfaExtension:schemas>\n</rdf:Description>\n";
    // Only the conformance level comes from the invoice; the document type and version are fixed.
    x += "<rdf:Description rdf:about=\"\" xmlns:fx=\"urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#\">"
         "<fx:DocumentType>INVOICE</fx:DocumentType><fx:DocumentFileName>" + std::string(kAttachmentName) +
         "</fx:DocumentFileName><fx:Version>1.0</fx:Version><fx:ConformanceLevel>" +
         xmpText(invoice.conformanceLevel) + "</fx:ConformanceLevel></rdf:Description>\n";
    x += "</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
    return x;
}

}  // namespace

std::optional<Bytes> QpdfArchiver::embedInvoice(const Bytes& source, const EmbeddedInvoice& invoice,
                                                std::string& error) {
    std::ifstream profileFile(iccProfilePath_, std::ios::binary);
    std::string profile((std::istreambuf_iterator<char>(profileFile)), std::istreambuf_iterator<char>());
    // A read failure other than reaching end of file discards a partial profile, so it counts as
    // missing.
    if (!profileFile.good() && !profileFile.eof()) profile.clear();
    if (profile.empty()) {
        error = "the sRGB colour profile is missing at " + iccProfilePath_ + " (Debian package icc-profiles-free)";
        return std::nullopt;
    }
    // Everything past this point is done inside a try, so a malformed source PDF becomes an error
    // rather than an exception for the caller.
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("invoice.pdf", reinterpret_cast<const char*>(source.data()), source.size());
        QPDFObjectHandle catalog = pdf.getRoot();

        // Every page exactly A4 or Letter, whatever the engine rounded the size to.
        const double width = invoice.paper == PageLayout::Paper::Letter ? 612.0 : 595.2756;
        const double height = invoice.paper == PageLayout::Paper::Letter ? 792.0 : 841.8898;
        for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            QPDFObjectHandle object = page.getObjectHandle();
            object.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, width, height)));
            // With these boxes removed, none of them can disagree with the new MediaBox.
            for (const char* box : {"/CropBox", "/BleedBox", "/TrimBox", "/ArtBox"}) object.removeKey(box);
        }

        // The XML as the document's alternative form (PDF/A-3 associated file).
        auto stream = QPDFEFStreamObjectHelper::createEFStream(pdf, invoice.xml);
        stream.setSubtype("text/xml");
        stream.setCreationDate(pdfDate(invoice.created));
        stream.setModDate(pdfDate(invoice.created));
        auto fileSpec = QPDFFileSpecObjectHelper::createFileSpec(pdf, kAttachmentName, stream);
        fileSpec.setDescription("Factur-X invoice");
        QPDFObjectHandle fileSpecObject = fileSpec.getObjectHandle();
        // Marks the XML as an equivalent form of the visible document.
        fileSpecObject.replaceKey("/AFRelationship", QPDFObjectHandle::newName("/Alternative"));
        // Replaces an attachment of the same name rather than adding a second one.
        QPDFEmbeddedFileDocumentHelper(pdf).replaceEmbeddedFile(kAttachmentName, fileSpec);
        QPDFObjectHandle associated = QPDFObjectHandle::newArray();
        associated.appendItem(fileSpecObject);
        // The catalog's /AF array is replaced, so it lists this file only.
        catalog.replaceKey("/AF", associated);

        QPDFObjectHandle metadata = QPDFObjectHandle::newStream(&pdf, xmpPacket(invoice));
        metadata.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
        metadata.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
        catalog.replaceKey("/Metadata", metadata);

        QPDFObjectHandle icc = QPDFObjectHandle::newStream(&pdf, profile);
        // Three colour components, matching an RGB profile.
        icc.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
        QPDFObjectHandle intent = QPDFObjectHandle::newDictionary();
        intent.replaceKey("/Type", QPDFObjectHandle::newName("/OutputIntent"));
        intent.replaceKey("/S", QPDFObjectHandle::newName("/GTS_PDFA1"));
        intent.replaceKey("/OutputConditionIdentifier", QPDFObjectHandle::newString("sRGB"));
        intent.replaceKey("/Info", QPDFObjectHandle::newString("sRGB IEC61966-2.1"));
        intent.replaceKey("/DestOutputProfile", icc);
        QPDFObjectHandle intents = QPDFObjectHandle::newArray();
        // The intent dictionary is made indirect before it is placed in the catalog's array.
        intents.appendItem(pdf.makeIndirectObject(intent));
        catalog.replaceKey("/OutputIntents", intents);

        // The information dictionary says what the XMP says.
        QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
        info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(einvoice::xmlSafeText(invoice.title)));
        info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(einvoice::xmlSafeText(invoice.author)));
        info.replaceKey("/Producer", QPDFObjectHandle::newString("Vantalo"));
        info.replaceKey("/Creator", QPDFObjectHandle::newString("Vantalo"));
        info.replaceKey("/CreationDate", QPDFObjectHandle::newString(pdfDate(invoice.created)));
        info.replaceKey("/ModDate", QPDFObjectHandle::newString(pdfDate(invoice.created)));
        pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));

        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        // Raises the header version when the source declares a lower one.
        writer.setMinimumPDFVersion("1.7");
        writer.setDeterministicID(true);  // the document ID, the same for the same content
        writer.write();
        // The buffer from getBuffer is owned and freed here after its bytes are copied out.
        std::unique_ptr<Buffer> buffer(writer.getBuffer());
        const auto* bytes = buffer->getBuffer();
        return Bytes(bytes, bytes + buffer->getSize());
    } catch (const std::exception& e) {
        error = std::string("the PDF could not be made into a Factur-X PDF: ") + e.what();
        return std::nullopt;
    }
}

}  // namespace vantalo
