/*
 * Tests how launching reads invoice themes from a resources folder and gives each business the
 * word pairs those themes name. ThemedLaunch keeps a data folder and a resources folder for its
 * lifetime. theme() writes a theme bundle, made of an Info.plist of labels and a template.html,
 * under InvoiceTemplates. launch() builds a new AppController on the same folders, so a relaunch
 * sees the themes added since and the data saved before.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/AppController.h"
#include "model/DXWordPair.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"
#include "EnvironmentPaths.h"
#include "PosixFileOps.h"
#include "fakes/FixedClock.h"
#include "fakes/MemoryLogger.h"
#include "fakes/MemorySettings.h"
#include "SystemRandom.h"

namespace vantalo {
namespace {

namespace fs = std::filesystem;

// Parent folders are created first, because an ofstream cannot create them. Binary mode writes the
// text unchanged.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Builds a plist whose DXLabels array holds one dict per label, with its name under DXLabel and
// its English text under DXLabelValues.
std::string labelsPlist(const std::vector<std::pair<std::string, std::string>>& labels) {
    std::string xml = "<plist><dict><key>DXLabels</key><array>";
    for (const auto& [name, en] : labels)
        xml += "<dict><key>DXLabel</key><string>" + name +
               "</string><key>DXLabelValues</key><dict><key>en</key><string>" + en + "</string></dict></dict>";
    return xml + "</array></dict></plist>";
}

// The application on a data folder of its own, with built-in themes from a folder
// the test fills.
struct ThemedLaunch {
    test::TempDir data, resources;
    MemorySettings settings;
    FixedClock clock{Date{1700000000}};
    SystemRandom random;
    test::ScriptedUserInterface ui;
    MemoryLogger log;
    PosixFileOps files;
    // Declared after data and resources, so both folders exist before their paths are read here.
    EnvironmentPaths paths{data.path().string(), resources.path().string()};
    std::unique_ptr<AppController> app;

    void theme(const std::string& name, const std::vector<std::pair<std::string, std::string>>& labels) {
        fs::path bundle = resources.path() / "InvoiceTemplates" / (name + ".VOInvoiceTemplate");
        write(bundle / "Info.plist", labelsPlist(labels));
        write(bundle / "template.html", "<p>{{ invoice.invoiceNumber }}</p>");
    }
    AppController& launch() {
        // Assigning replaces any previous controller. Edits made in the old one reach the new one
        // only if they were saved first, as the test does before relaunching.
        app = std::make_unique<AppController>(AppServices{settings, ui, paths, clock, random, log, files});
        EXPECT_TRUE(app->launch().ok());
        return *app;
    }
};

// Pairs marked deleted are skipped, and a missing name or value becomes "".
std::vector<std::pair<std::string, std::string>> pairsOf(const DXCompany& business) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& p : business.wordPairArray())
        if (!p->deletedOn()) out.emplace_back(p->wordPairName().value_or(""), p->wordPairValue().value_or(""));
    return out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(InvoiceThemesTest, LaunchListsThemesAndGivesEveryBusinessTheMissingWordPairs) {
    ThemedLaunch t;
    t.theme("Redur Odiz", {{"Total", "Total"}, {"Due", "Amount Due"}});
    t.theme("Compact", {{"Due", "Balance"}, {"Rate", "Rate"}});
    AppController& app = t.launch();
    ASSERT_EQ(app.invoiceController().invoiceTemplates.size(), 2u);
    ASSERT_TRUE(app.invoiceController().invoiceTemplatesWithName("Redur Odiz"));
    auto first = app.companyController().businesses().front();
    // The first theme that names a pair gives its text; the lists are in theme order.
    EXPECT_EQ(pairsOf(*first), (Pairs{{"Due", "Balance"}, {"Rate", "Rate"}, {"Total", "Total"}}));

    // A pair the business already has keeps its value; a new business gets them all.
    first->wordPairArray()[0]->setWordPairValue(std::string("Zu zahlen"));
    EXPECT_TRUE(app.save());
    // Serif adds only Thanks; its Due text is not used because the business already has a Due
    // pair.
    t.theme("Serif", {{"Due", "Due"}, {"Thanks", "Thank you"}});
    AppController& again = t.launch();
    auto reloaded = again.companyController().businesses().front();
    EXPECT_EQ(pairsOf(*reloaded),
              (Pairs{{"Due", "Zu zahlen"}, {"Rate", "Rate"}, {"Total", "Total"}, {"Thanks", "Thank you"}}));
    auto added = again.companyController().createNewBusiness();
    ASSERT_TRUE(added);
    // Four pairs, one for each distinct label across the three themes.
    EXPECT_EQ(pairsOf(*added).size(), 4u);
    // Creating a business leaves the existing business's pairs unchanged at four.
    EXPECT_EQ(pairsOf(*reloaded).size(), 4u);
}

}  // namespace
}  // namespace vantalo
