#include "templates/DXTemplateBundle.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <filesystem>
#include <fstream>

#include "platform/Logger.h"
#include "platform/Paths.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"
#include "templates/TemplateBundleInstaller.h"
#include "EnvironmentPaths.h"
#include "fakes/MemoryLogger.h"

namespace vantalo {
namespace {

namespace fs = std::filesystem;

const char* kInfoXML = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>CreatorName</key><string>Ann Maker</string>
  <key>CreatorHomePage</key><string>https://example.org</string>
  <key>Version</key><integer>3</integer>
  <key>DXMinimumAppVersion</key><real>1.5</real>
  <key>ShortDescription</key><string>Plain &amp; simple</string>
  <key>TemplateIdentifier</key><string>org.example.plain</string>
  <key>RequiredDataSet</key><string>Invoices</string>
  <key>DXLabels</key>
  <array>
    <dict><key>DXLabel</key><string>Total</string>
          <key>DXLabelValues</key><dict><key>en</key><string>Total</string><key>de</key><string>Summe</string></dict></dict>
    <dict><key>DXLabel</key><string>OnlyGerman</string>
          <key>DXLabelValues</key><dict><key>de</key><string>Nur</string></dict></dict>
    <dict><key>DXLabel</key><integer>7</integer>
          <key>DXLabelValues</key><dict><key>en</key><string>Seven</string></dict></dict>
    <string>not a dictionary</string>
    <dict><key>DXLabel</key><string>Due</string>
          <key>DXLabelValues</key><dict><key>en</key><string>Amount Due</string></dict></dict>
  </array>
</dict>
</plist>
)";

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string binaryFromXML(const std::string& xml) {
    plist_t node = nullptr;
    plist_from_xml(xml.data(), uint32_t(xml.size()), &node);
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bin, &length);
    std::string out(bin, length);
    free(bin);
    plist_free(node);
    return out;
}

fs::path makeBundle(const fs::path& folder, const std::string& name, const std::string& info = kInfoXML) {
    fs::path bundle = folder / name;
    write(bundle / "template.html", "<p>" + name + "</p>");
    if (!info.empty()) write(bundle / "Info.plist", info);
    return bundle;
}

TEST(DXTemplateBundleTest, ReadsXMLAndBinaryInfoPlistAlike) {
    test::TempDir dir;
    for (const std::string& form : {std::string(kInfoXML), binaryFromXML(kInfoXML)}) {
        fs::path path = makeBundle(dir.path(), "Plain.VOInvoiceTemplate", form);
        DXTemplateBundle b = DXTemplateBundle::initWithFile(path.string());
        SCOPED_TRACE(form.substr(0, 8));
        EXPECT_EQ(b.templateName(), "Plain");
        EXPECT_EQ(b.pathToBundle(), path.string());
        EXPECT_EQ(b.creatorName(), "Ann Maker");
        EXPECT_EQ(b.creatorHomePage(), "https://example.org");
        EXPECT_EQ(b.version(), Value(3));
        EXPECT_EQ(b.minimumAppVersion(), Value(1.5));
        EXPECT_EQ(b.shortDescription(), "Plain & simple");
        EXPECT_EQ(b.templateIdentifier(), "org.example.plain");
        EXPECT_EQ(b.dataSet(), "Invoices");
        ASSERT_TRUE(b.labels());
        EXPECT_EQ(b.labels()->size(), 5u);
        // Entries without an "en" text or a text name add nothing.
        using Pairs = std::vector<std::pair<std::string, std::string>>;
        EXPECT_EQ(b.defaultWordPairs(), (Pairs{{"Total", "Total"}, {"Due", "Amount Due"}}));
        EXPECT_EQ(b.pathToTemplate(), path.string() + "/template.html");
        fs::remove_all(path);
    }
}

TEST(DXTemplateBundleTest, DamagedOrMissingInfoGivesOnlyNameAndPath) {
    test::TempDir dir;
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<array>";
    struct Case {
        const char* what;
        std::string info;
    } cases[] = {
        {"no Info.plist", ""},
        {"not a plist", "this is { not a plist"},
        {"a list, not a dictionary", "<plist><array><string>x</string></array></plist>"},
        {"nested without end", "<plist>" + deep + "</plist>"},
        {"too large", "<plist><dict><key>CreatorName</key><string>" + std::string(300 * 1024, 'x') +
                          "</string></dict></plist>"},
        {"wrong types", "<plist><dict><key>CreatorName</key><integer>4</integer><key>Version</key>"
                        "<string>3</string><key>DXLabels</key><string>x</string></dict></plist>"},
        // Found by fuzzing: libplist aborted when asked for such a key.
        {"a binary list with a NUL inside a key", [] {
             std::string binary = binaryFromXML("<plist><dict><key>aXb</key><string>x</string></dict></plist>");
             binary[binary.find("aXb") + 1] = '\0';
             return binary;
         }()},
        // Text that is not UTF-8 would enter the store with the bundle's labels.
        {"text that is not UTF-8", "<plist><dict><key>CreatorName</key><string>J\xC3</string></dict></plist>"},
        {"a key that is not UTF-8", "<plist><dict><key>Creator\xFF</key><string>x</string><key>CreatorName</key>"
                                    "<string>x</string></dict></plist>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path path = makeBundle(dir.path(), "Odd.VOReportTemplate", c.info);
        MemoryLogger log;
        DXTemplateBundle b = DXTemplateBundle::initWithFile(path.string(), &log);
        EXPECT_EQ(b.templateName(), "Odd");
        EXPECT_EQ(b.pathToBundle(), path.string());
        EXPECT_FALSE(b.creatorName());
        EXPECT_TRUE(b.version().isNone());
        EXPECT_FALSE(b.labels());
        fs::remove_all(path);
    }
}

TEST(DXTemplateBundleTest, NothingAtThePathGivesAnEmptyBundleAndALogLine) {
    MemoryLogger log;
    DXTemplateBundle b = DXTemplateBundle::initWithFile("/nonexistent/Gone.VOInvoiceTemplate", &log);
    EXPECT_FALSE(b.templateName());
    EXPECT_FALSE(b.pathToBundle());
    EXPECT_EQ(b.pathToTemplate(), "");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0],
              "Did not properly init DXTemplateBundle. Could not find proper template bundle at "
              "/nonexistent/Gone.VOInvoiceTemplate");
}

struct Folders {
    test::TempDir resources, data;
    EnvironmentPaths paths{data.path().string(), resources.path().string()};
    fs::path builtIn(const char* kind) const { return resources.path() / kind; }
    fs::path user(const char* kind) const { return data.path() / kind; }
};

TEST(DXTemplateBundleTest, ListingPutsBuiltInFirstAndNeverLetsAUserBundleReplaceOne) {
    Folders f;
    makeBundle(f.builtIn("InvoiceTemplates"), "Redur Odiz.VOInvoiceTemplate");
    makeBundle(f.builtIn("InvoiceTemplates"), "Classic.VOInvoiceTemplate");
    write(f.builtIn("InvoiceTemplates") / "README.txt", "not a bundle");
    makeBundle(f.builtIn("ReportTemplates"), "Income.VOReportTemplate");
    auto userClassic = makeBundle(f.user("InvoiceTemplates"), "Classic.VOInvoiceTemplate");
    auto userOwn = makeBundle(f.user("InvoiceTemplates"), "Mine.VOInvoiceTemplate");
    makeBundle(f.user("InvoiceTemplates"), "Stray.VOReportTemplate");

    auto invoices = templateBundlesForType(".VOInvoiceTemplate", f.paths);
    ASSERT_EQ(invoices.size(), 3u);
    EXPECT_EQ(invoices[0].templateName(), "Classic");
    EXPECT_EQ(invoices[1].templateName(), "Redur Odiz");
    EXPECT_EQ(invoices[2].templateName(), "Mine");
    EXPECT_NE(invoices[0].pathToBundle(), userClassic.string());
    EXPECT_EQ(invoices[2].pathToBundle(), userOwn.string());
    ASSERT_TRUE(templateBundleWithName(invoices, "Classic"));
    EXPECT_EQ(templateBundleWithName(invoices, "Classic")->pathToBundle(),
              (f.builtIn("InvoiceTemplates") / "Classic.VOInvoiceTemplate").string());
    EXPECT_EQ(templateBundleWithName(invoices, "Gone"), nullptr);

    auto reports = templateBundlesForType(".VOReportTemplate", f.paths);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].templateName(), "Income");
    EXPECT_TRUE(templateBundlesForType(".html", f.paths).empty());
}

// ---- installing ----------------------------------------------------------------------

struct Install : Folders {
    test::ScriptedUserInterface ui;
    MemoryLogger log;
    std::vector<std::string> trashed;
    bool trashWorks = true;
    TemplateBundleInstaller installer{paths, ui, log, [this](const std::string& p) {
                                          trashed.push_back(p);
                                          if (!trashWorks) return false;
                                          fs::remove_all(p);
                                          return true;
                                      }};
};

TEST(TemplateBundleInstallerTest, InstallsANewBundleByMovingIt) {
    Install t;
    test::TempDir downloads;
    auto opened = makeBundle(downloads.path(), "Fresh.VOInvoiceTemplate");
    EXPECT_EQ(t.installer.openFile(opened.string() + "/"), TemplateBundleInstaller::Kind::InvoiceTheme);
    ASSERT_EQ(t.ui.alerts.size(), 1u);
    EXPECT_EQ(t.ui.alerts[0].messageText, "Do you want to install the invoice theme \u201cFresh\u201d?");
    EXPECT_EQ(t.ui.alerts[0].informativeText,
              "The invoice theme will be placed in Vantalo's data folder (" + t.user("InvoiceTemplates").string() + ").");
    EXPECT_EQ(t.ui.alerts[0].buttons, (std::vector<std::string>{"Install", "Cancel"}));
    EXPECT_FALSE(fs::exists(opened));
    EXPECT_TRUE(fs::exists(t.user("InvoiceTemplates") / "Fresh.VOInvoiceTemplate" / "template.html"));
    EXPECT_TRUE(t.trashed.empty());
}

TEST(TemplateBundleInstallerTest, ReplacingSendsTheOldCopyToTheTrash) {
    for (bool trashWorks : {true, false}) {
        SCOPED_TRACE(trashWorks);
        Install t;
        t.trashWorks = trashWorks;
        test::TempDir downloads;
        auto old = makeBundle(t.user("ReportTemplates"), "Sales.VOReportTemplate", "");
        auto opened = makeBundle(downloads.path(), "Sales.VOReportTemplate");
        EXPECT_EQ(t.installer.openFile(opened.string()), TemplateBundleInstaller::Kind::ReportTemplate);
        ASSERT_EQ(t.ui.alerts.size(), 1u);
        EXPECT_EQ(t.ui.alerts[0].messageText, "Do you want to install the report \u201cSales\u201d?");
        EXPECT_EQ(t.ui.alerts[0].informativeText,
                  "There was already a copy of \u201cSales\u201d in Vantalo's data folder (" +
                      t.user("ReportTemplates").string() + "). The previous copy will be moved to the trash.");
        EXPECT_EQ(t.ui.alerts[0].style, Alert::Style::Critical);
        EXPECT_EQ(t.trashed, std::vector<std::string>{old.string()});
        if (trashWorks) {
            EXPECT_TRUE(fs::exists(old / "Info.plist"));  // the new copy, moved in
            EXPECT_FALSE(fs::exists(opened));
            EXPECT_TRUE(t.log.lines.empty());
        } else {
            EXPECT_TRUE(t.log.contains("Could not move " + t.user("ReportTemplates").string() +
                                       "/Sales.VOReportTemplate to the trash"));
            EXPECT_TRUE(t.log.contains("Could not move " + downloads.path().string() +
                                       "/Sales.VOReportTemplate to the reportTemplateFolder"));
            EXPECT_TRUE(fs::exists(opened));
        }
    }
}

TEST(TemplateBundleInstallerTest, RefusesWhatItShouldNotInstall) {
    Install t;
    test::TempDir downloads;
    // Already in the user folder: told so, nothing moves.
    auto installed = makeBundle(t.user("InvoiceTemplates"), "Here.VOInvoiceTemplate");
    EXPECT_EQ(t.installer.openFile(installed.string()), TemplateBundleInstaller::Kind::None);
    ASSERT_EQ(t.ui.alerts.size(), 1u);
    EXPECT_EQ(t.ui.alerts[0].messageText, "Template is already installed.");
    EXPECT_EQ(t.ui.alerts[0].informativeText,
              "You are trying to install a template that is already in Vantalo's data folder (" +
                  t.user("InvoiceTemplates").string() + ").");
    EXPECT_TRUE(fs::exists(installed));

    // Cancelled: nothing changes.
    auto opened = makeBundle(downloads.path(), "Here.VOInvoiceTemplate");
    t.ui.answer(1);
    EXPECT_EQ(t.installer.openFile(opened.string()), TemplateBundleInstaller::Kind::None);
    EXPECT_TRUE(fs::exists(opened));
    EXPECT_TRUE(fs::exists(installed));
    EXPECT_TRUE(t.trashed.empty());

    // Any other file: no question at all.
    write(downloads.path() / "invoice.pdf", "%PDF");
    EXPECT_EQ(t.installer.openFile((downloads.path() / "invoice.pdf").string()), TemplateBundleInstaller::Kind::None);
    EXPECT_EQ(t.ui.alerts.size(), 2u);
}

}  // namespace
}  // namespace vantalo
