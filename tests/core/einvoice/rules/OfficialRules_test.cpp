// The official rules over what the writers produce: the CEN's EN 16931 rules, the
// German XRechnung rules (with the Peppol rules they import) and the Factur-X
// schematron, run with Saxon-HE once per rule set over a folder of invoices, and
// the CII schemas with xmllint. Skipped, saying where it looked, when the rules
// are not there.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "TestPaths.h"
#include "core/einvoice/EInvoiceWorld.h"
#include "einvoice/InvoiceMapping.h"
#include "einvoice/InvoiceXml.h"
#include "support/TempDir.h"

namespace vantalo::einvoice {
namespace {

namespace fs = std::filesystem;
namespace f = einvoicefield;
using test::EInvoiceWorld;

// An environment variable overrides the folder. Otherwise it sits beside the source tree under
// shared/einvoice.
fs::path rulesFolder() {
    if (const char* env = std::getenv("VANTALO_EINVOICE_RULES")) return env;
    return fs::path(VANTALO_SOURCE_DIR) / ".." / "shared" / "einvoice";
}

// The invoices every format must write validly.
const std::vector<std::pair<std::string, std::function<void(EInvoiceWorld&)>>>& validInvoices() {
    // The list is built once, on the first call. SetUpTestSuite applies each case to a fresh world
    // and writes it in all four formats.
    static const std::vector<std::pair<std::string, std::function<void(EInvoiceWorld&)>>> cases = {
        {"every-cost-type",
         [](EInvoiceWorld& w) {
             w.timeRow("75", 1000);
             // The price has three decimals, 2.499 × 3 = 7.497, so the line amount must be
             // rounded. The 1000 s row also gives a five-decimal hour quantity.
             w.productRow("2.499", "3");
             w.distanceRow("0.30", "120.5");
             w.fixedRow("100");
         }},
        {"two-vat-rates",
         [](EInvoiceWorld& w) {
             w.bill->setTax2Label(std::string("USt. ermäßigt"));
             w.bill->setTax2Rate(EInvoiceWorld::dec("7"));
             // fixedRow returns the row, so its tax slots can be set in place.
             w.fixedRow("100")->setTaxableForTax2(false);
             w.fixedRow("49.99", "Book")->setTaxableForTax1(false);
         }},
        {"small-business",
         [](EInvoiceWorld& w) {
             w.business->setSideField(f::vatRegime, std::string("smallBusiness"));
             w.business->setSideField(f::vatID, std::nullopt);
             w.business->setSideField(f::taxNumber, std::string("11/222/33333"));
             w.business->setSideField(f::vatExemptionText, std::string("Kein Ausweis der Umsatzsteuer (§ 19 UStG)"));
             w.bill->setTax1Label(std::nullopt);
             w.timeRow("60", 7200);
         }},
        {"reverse-charge",
         [](EInvoiceWorld& w) {
             // The country is given as a name, and the buyer VAT id without spaces.
             w.client->setAddressCountryKey(std::string("Österreich"));
             w.client->setSideField(f::buyerVatID, std::string("ATU12345678"));
             w.bill->setTax1Rate(Decimal());
             w.bill->setSideField(f::tax1Category, std::string("AE"));
             w.fixedRow("800");
         }},
        {"intra-community",
         [](EInvoiceWorld& w) {
             w.client->setAddressCountryCode(std::string("FR"));
             w.client->setSideField(f::buyerVatID, std::string("FR12345678901"));
             w.bill->setTax1Rate(Decimal());
             // Category K at a zero rate, with a service date set alongside.
             w.bill->setSideField(f::tax1Category, std::string("K"));
             w.bill->setSideField(f::serviceDate, std::string("2025-12-20"));
             w.productRow("12", "10");
         }},
        {"credit-note",
         [](EInvoiceWorld& w) {
             w.bill->setSideField(f::invoiceTypeCode, std::string("381"));
             w.bill->setSideField(f::precedingInvoiceNumber, std::string("2025-117"));
             w.fixedRow("-150");
         }},
        {"payments-made",
         [](EInvoiceWorld& w) {
             w.fixedRow("1000");
             // 400 paid of 1190 leaves 790 due. The order reference and service period add their
             // own elements.
             w.paid[w.bill->uuid()] = EInvoiceWorld::dec("400");
             w.bill->setSideField(f::orderReference, std::string("PO-4711"));
             w.bill->setSideField(f::servicePeriodStart, std::string("2025-12-01"));
             w.bill->setSideField(f::servicePeriodEnd, std::string("2025-12-31"));
         }},
        {"levy-with-vat",
         [](EInvoiceWorld& w) {
             w.bill->setTax1Label(std::string("Kurtaxe"));
             w.bill->setTax1Rate(EInvoiceWorld::dec("5"));
             w.bill->setTax2Label(std::string("USt."));
             w.bill->setTax2Rate(EInvoiceWorld::dec("19"));
             // The 5% levy on 200 becomes a 10.00 charge, and VAT is 19% of 210.00.
             w.bill->setTax2Cumulative(true);
             w.bill->setSideField(f::tax2Category, std::string("S"));
             w.fixedRow("200");
         }},
        {"outside-scope",
         [](EInvoiceWorld& w) {
             w.bill->setTax1Rate(Decimal());
             w.bill->setSideField(f::tax1Category, std::string("O"));
             // Category O carries an exemption reason, and the business gets a tax number, since
             // the mapper reports an error for this category without one.
             w.bill->setSideField(f::tax1ExemptionReason, std::string("Nicht steuerbarer Umsatz"));
             w.business->setSideField(f::taxNumber, std::string("11/222/33333"));
             w.fixedRow("300");
         }},
        {"letter-us-client",
         [](EInvoiceWorld& w) {
             // A US client with a state, category G at a zero rate, and a message containing
             // markup characters.
             w.client->setAddressCountryKey(std::nullopt);
             w.client->setAddressCountryCode(std::string("US"));
             w.client->setAddressState(std::string("NY"));
             w.bill->setTax1Rate(Decimal());
             w.bill->setSideField(f::tax1Category, std::string("G"));
             w.bill->setMessage(std::string("Thank you & <good luck>"));
             w.distanceRow("0.55", "12");
         }},
    };
    return cases;
}

// One invoice with one fault each, and the rule ids that may fire for it (the
// first must).
struct Fault {
    std::string name;
    Format format;
    // Builds the world before mapping.
    std::function<void(EInvoiceWorld&)> setup;
    // Edits the mapped Invoice after mapping, so values the mapper itself would not produce still
    // reach the writers.
    std::function<void(Invoice&)> spoil;
    // Rule ids allowed to fire. Being a std::set, it iterates alphabetically, not in the order
    // written.
    std::set<std::string> ids;
};

const std::vector<Fault>& faults() {
    // Each entry changes one thing on an otherwise valid invoice. Only missing-buyer-reference
    // names a German rule; the rest name CEN rules.
    static const std::vector<Fault> list = {
        {"missing-buyer-reference", Format::XRechnung, [](EInvoiceWorld& w) { w.fixedRow("100"); },
         [](Invoice& inv) { inv.buyerReference.reset(); }, {"BR-DE-15"}},
        {"unit-hours", Format::FacturX, [](EInvoiceWorld& w) { w.timeRow("80", 3600); },
         [](Invoice& inv) { inv.lines[0].unitCode = "HOURS"; }, {"BR-CL-23"}},
        {"vat-total-off-by-a-cent", Format::FacturX, [](EInvoiceWorld& w) { w.fixedRow("100"); },
         [](Invoice& inv) { inv.taxTotal += EInvoiceWorld::dec("0.01"); }, {"BR-CO-14", "BR-CO-15"}},
        {"no-seller-vat-id", Format::FacturX, [](EInvoiceWorld& w) { w.fixedRow("100"); },
         [](Invoice& inv) { inv.seller.vatID.reset(); }, {"BR-S-02", "BR-CO-26"}},
        {"ubl-vat-total-off-by-a-cent", Format::UBL, [](EInvoiceWorld& w) { w.fixedRow("100"); },
         [](Invoice& inv) { inv.taxTotal += EInvoiceWorld::dec("0.01"); }, {"BR-CO-14", "BR-CO-15"}},
    };
    return list;
}

// Missing folders are created first, and binary mode writes the bytes unchanged.
void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Single quotes keep a path with spaces, such as the D16B schema folder, as one shell word.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// What one rule set said about one file.
struct Findings {
    std::set<std::string> fatal;     // ids of failed asserts and reports flagged fatal (or not flagged)
    std::vector<std::string> texts;  // "id: text" of each fatal finding
    // The number of fired-rule entries, used to tell a real pass from a report in which no rule
    // applied.
    int firedRules = 0;
};

// Reads one SVRL report. An unreadable file gives empty findings with firedRules 0, which fails
// the fired-rules check instead of passing as clean.
Findings readSvrl(const fs::path& path) {
    Findings out;
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE), xmlFreeDoc);
    if (!doc) return out;
    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(xmlXPathNewContext(doc.get()),
                                                                              xmlXPathFreeContext);
    xmlXPathRegisterNs(context.get(), BAD_CAST "svrl", BAD_CAST "http://purl.oclc.org/dsdl/svrl");
    auto eval = [&](const char* path) {
        return std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)>(
            xmlXPathEvalExpression(BAD_CAST path, context.get()), xmlXPathFreeObject);
    };
    if (auto fired = eval("//svrl:fired-rule"); fired && fired->nodesetval) out.firedRules = fired->nodesetval->nodeNr;
    // Only fatal findings count. An assert or report with no flag is treated as fatal, while one
    // with any other flag, such as warning, is ignored.
    auto found = eval("//svrl:failed-assert[not(@flag) or @flag='fatal'] | "
                      "//svrl:successful-report[not(@flag) or @flag='fatal']");
    if (found && found->nodesetval)
        for (int i = 0; i < found->nodesetval->nodeNr; ++i) {
            xmlNode* node = found->nodesetval->nodeTab[i];
            xmlChar* id = xmlGetProp(node, BAD_CAST "id");
            xmlChar* text = xmlNodeGetContent(node);
            // A finding without an id is still recorded, under "(no id)".
            std::string idText = id ? reinterpret_cast<const char*>(id) : "(no id)";
            // The set merges repeated ids, while texts keeps one entry per finding.
            out.fatal.insert(idText);
            out.texts.push_back(idText + ": " + (text ? reinterpret_cast<const char*>(text) : ""));
            xmlFree(id);
            xmlFree(text);
        }
    return out;
}

class OfficialRulesTest : public ::testing::Test {
protected:
    // Runs once for the suite. If the CEN CII stylesheet is missing it returns with work_ still
    // null, and SetUp then skips every test.
    static void SetUpTestSuite() {
        rules_ = rulesFolder();
        if (!fs::exists(rules_ / "rules" / "EN16931-CII-validation.xslt")) return;
        work_ = std::make_unique<test::TempDir>();
        const fs::path in = work_->path() / "in";
        // Which folders each rule set reads: every CII file for the CEN's CII rules,
        // the XRechnung ones for the German rules, and so on.
        auto place = [&](Format format, const std::string& name, const std::string& xml) {
            const std::string file = std::string(formatName(format)) + "-" + name + ".xml";
            if (isUBL(format)) {
                writeText(in / "ubl" / file, xml);
                if (isXRechnung(format)) writeText(in / "xrechnung-ubl" / file, xml);
            } else {
                writeText(in / "cii" / file, xml);
                writeText(in / (isXRechnung(format) ? "xrechnung-cii" : "facturx") / file, xml);
            }
            files_[file] = format;
        };
        // Mapping errors are collected rather than asserted here, and the XML is written even when
        // they occur. The first test reports them.
        for (const auto& [name, setup] : validInvoices())
            for (Format format : {Format::FacturX, Format::XRechnung, Format::UBL, Format::XRechnungUBL}) {
                EInvoiceWorld w;
                setup(w);
                Mapped m = mapInvoice(*w.bill, format);
                for (const auto& p : m.problems)
                    if (p.isError()) mappingErrors_ += name + " (" + std::string(formatName(format)) + "): " + p.text + "\n";
                place(format, name, writeXml(m.invoice));
            }
        // Fault files get a "fault-" prefix so the valid-invoice test can skip them. Their mapping
        // problems are not collected, and the spoil step runs after mapping.
        for (const auto& fault : faults()) {
            EInvoiceWorld w;
            fault.setup(w);
            Mapped m = mapInvoice(*w.bill, fault.format);
            fault.spoil(m.invoice);
            place(fault.format, "fault-" + fault.name, writeXml(m.invoice));
        }
        // Saxon runs from a fixed jar path. Each rule set transforms a whole input folder into
        // SVRL files in a matching output folder.
        const char* saxon = "java -cp /usr/share/java/Saxon-HE.jar net.sf.saxon.Transform";
        const std::pair<const char*, fs::path> runs[] = {
            {"cii", rules_ / "rules" / "EN16931-CII-validation.xslt"},
            {"xrechnung-cii", rules_ / "rules" / "XRechnung-CII-validation.xsl"},
            {"ubl", rules_ / "rules" / "EN16931-UBL-validation.xslt"},
            {"xrechnung-ubl", rules_ / "rules" / "XRechnung-UBL-validation.xsl"},
            {"facturx", rules_ / "xsd" / "facturx-1.09-en16931" / "Factur-X_1.09_EN16931.xsl"},
        };
        for (const auto& [folder, xsl] : runs) {
            const fs::path out = work_->path() / "out" / folder;
            fs::create_directories(out);
            // stderr goes to one log per folder, and the exit status is kept in runFailures_ for
            // the first test to check.
            const std::string command = std::string(saxon) + " -s:" + quoted(in / folder) + " -xsl:" + quoted(xsl) +
                                        " -o:" + quoted(out) + " 2>" + quoted(work_->path() / (std::string(folder) + ".log"));
            runFailures_[folder] = std::system(command.c_str());
            // Findings are keyed by output file name, and EachFaultIsFoundByItsRule looks them up
            // by the input file's name.
            for (const auto& entry : fs::directory_iterator(out)) findings_[folder][entry.path().filename()] = readSvrl(entry.path());
        }
    }
    // Releases the temporary folder after all tests have run.
    static void TearDownTestSuite() { work_.reset(); }

    // Every test is skipped, naming the searched path, when setup found no rules.
    void SetUp() override {
        if (!work_) GTEST_SKIP() << "the official e-invoice rules are not at " << rules_.string()
                                 << " (set VANTALO_EINVOICE_RULES)";
    }

    static fs::path rules_;
    static std::unique_ptr<test::TempDir> work_;
    static std::map<std::string, Format> files_;
    static std::map<std::string, std::map<std::string, Findings>> findings_;
    static std::map<std::string, int> runFailures_;
    static std::string mappingErrors_;
};

// Suite-wide state, filled once by SetUpTestSuite and only read by the tests.
fs::path OfficialRulesTest::rules_;
std::unique_ptr<test::TempDir> OfficialRulesTest::work_;
std::map<std::string, Format> OfficialRulesTest::files_;
std::map<std::string, std::map<std::string, Findings>> OfficialRulesTest::findings_;
std::map<std::string, int> OfficialRulesTest::runFailures_;
std::string OfficialRulesTest::mappingErrors_;

TEST_F(OfficialRulesTest, EveryFormatOfEveryInvoiceHasNoFatalFinding) {
    // Any error from mapping a valid invoice fails here, listed by case and format.
    EXPECT_EQ(mappingErrors_, "");
    for (const auto& [folder, byFile] : findings_) {
        EXPECT_EQ(runFailures_[folder], 0) << "Saxon failed on " << folder;
        int files = 0;
        for (const auto& [file, found] : byFile) {
            // Spoiled files are judged by EachFaultIsFoundByItsRule instead.
            if (file.find("-fault-") != std::string::npos) continue;
            ++files;
            // Rules that never ran would find nothing: each file must have met many.
            EXPECT_GT(found.firedRules, 10) << folder << "/" << file;
            std::string texts;
            for (const auto& t : found.texts) texts += "  " + t + "\n";
            // Every fatal finding is listed, so one failure shows all broken rules at once.
            EXPECT_TRUE(found.fatal.empty()) << folder << "/" << file << ":\n" << texts;
        }
        // Catches files missing from Saxon's output. It requires at least one file per case in
        // each folder, although cii and ubl in fact receive two per case.
        EXPECT_GE(files, int(validInvoices().size())) << folder;
    }
}

TEST_F(OfficialRulesTest, EachFaultIsFoundByItsRule) {
    for (const auto& fault : faults()) {
        // Rebuilds the name that place() gave the file.
        const std::string file = std::string(formatName(fault.format)) + "-fault-" + fault.name + ".xml";
        // The alphabetically first id picks the rule set: a BR-DE prefix means the XRechnung rules
        // for that syntax, anything else the CEN rules.
        const std::string folder =
            fault.ids.begin()->rfind("BR-DE", 0) == 0 ? (isUBL(fault.format) ? "xrechnung-ubl" : "xrechnung-cii")
                                                      : (isUBL(fault.format) ? "ubl" : "cii");
        auto byFile = findings_.find(folder);
        ASSERT_NE(byFile, findings_.end()) << folder;
        auto found = byFile->second.find(file);
        ASSERT_NE(found, byFile->second.end()) << folder << "/" << file;
        std::string texts;
        for (const auto& t : found->second.texts) texts += "  " + t + "\n";
        bool any = false;
        // Any one listed id firing is enough, whatever its position. Then every fatal id found
        // must be listed, so the change breaks no other rule.
        for (const auto& id : fault.ids) any = any || found->second.fatal.count(id);
        EXPECT_TRUE(any) << fault.name << ":\n" << texts;
        for (const auto& id : found->second.fatal) EXPECT_TRUE(fault.ids.count(id)) << fault.name << " also broke " << id;
    }
}

// The CII files against the UN/CEFACT D16B schema and the Factur-X EN 16931 schema.
TEST_F(OfficialRulesTest, CIIFilesMatchTheSchemas) {
    // Only the valid CII files are checked, against both schemas, with one xmllint run per schema.
    const fs::path d16b = rules_ / "xsd" / "cii-d16b" / "uncoupled clm" / "CII" / "uncefact" / "data" / "standard" /
                          "CrossIndustryInvoice_100pD16B.xsd";
    const fs::path facturx = rules_ / "xsd" / "facturx-1.09-en16931" / "Factur-X_EN16931.xsd";
    for (const auto& [schema, folder] : {std::pair{d16b, "cii"}, std::pair{facturx, "facturx"}}) {
        std::string files;
        for (const auto& entry : fs::directory_iterator(work_->path() / "in" / folder))
            if (entry.path().filename().string().find("-fault-") == std::string::npos) files += " " + quoted(entry.path());
        const fs::path log = work_->path() / (std::string(folder) + "-xmllint.log");
        // Output goes to a log that is read back into the failure message, and a non-zero status
        // from xmllint fails the check.
        const std::string command =
            "xmllint --noout --nonet --schema " + quoted(schema) + files + " >" + quoted(log) + " 2>&1";
        int status = std::system(command.c_str());
        std::ifstream in(log);
        std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(status, 0) << folder << ":\n" << said;
    }
}

}  // namespace
}  // namespace vantalo::einvoice
