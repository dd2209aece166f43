/*
 * Tests the data-exchange commands of the command-line tool: CSV export, sample data, generated
 * data and the Tabulet import. Each test drives the tool through the fixture's run and checks exit
 * codes, messages and row counts read back with storeText. A command that would overwrite files or
 * replace data exits 1 unless `--yes` confirms it. A settings file that cannot be written after
 * the store was saved gives a warning and exit 0, and a repeated import of the same books is
 * refused.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestPaths.h"
#include "ToolTest.h"

namespace vantalo {
namespace {

namespace fs = std::filesystem;

using ExchangeCommandsTest = CommandLineToolTest;

TEST_F(ExchangeCommandsTest, ExportWritesEightFilesAndAsksBeforeOverwriting) {
    ASSERT_EQ(run("client add 'Acme, Inc.'").exitCode, 0);
    fs::create_directory(dir.file("out"));
    Result first = run("export csv '" + dir.file("out") + "'");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(slurp(dir.file("out/companies.csv")).find("\"Acme, Inc.\""), std::string::npos);
    // The folder must hold exactly 8 entries after one export.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("out")), fs::directory_iterator()), 8);

    // The second export into the same folder finds the files the first one wrote, so it asks for
    // confirmation and exits 1.
    Result refused = run("export csv '" + dir.file("out") + "'");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("This export will overwrite existing files."), std::string::npos) << refused.err;
    EXPECT_EQ(run("export csv --yes '" + dir.file("out") + "'").exitCode, 0);
    // The target folder does not exist, so the export fails even though nothing would be
    // overwritten.
    EXPECT_EQ(run("export csv '" + dir.file("missing") + "'").exitCode, 1);
}

TEST_F(ExchangeCommandsTest, TheSampleBusinessIsSavedAndActiveAndRandomDataJoinsIt) {
    // No confirmation is given, so the single company already in the store is all there is.
    EXPECT_EQ(run("sample business").exitCode, 1);  // the question is not confirmed
    EXPECT_EQ(storeText("select count(*) from companies"), "1");

    Result made = run("sample business --yes");
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_NE(made.out.find("Harborview Web Design"), std::string::npos);
    EXPECT_EQ(storeText("select count(*) from invoices"), "1");
    EXPECT_EQ(storeText("select count(*) from todos"), "4");
    Result status = run("--json status");
    EXPECT_EQ(status.json()["activeBusiness"]["companyName"], "Harborview Web Design");

    ASSERT_EQ(run("sample clients").exitCode, 0);
    // `sample clients` adds 12 companies that are clients of a business.
    EXPECT_EQ(storeText("select count(*) from companies where clientOfBusinessUUID is not null"), "12");
    ASSERT_EQ(run("sample todos 'The Cookie Shack'").exitCode, 0);
    EXPECT_EQ(storeText("select count(*) from todos"), "30");
    // No client is named 'Nobody', so the command exits 1.
    EXPECT_EQ(run("sample todos 'Nobody'").exitCode, 1);
}

TEST_F(ExchangeCommandsTest, GenerateReplacesAFolderHoldingDataOnlyWhenConfirmed) {
    Result fresh = run("generate --businesses 1 --clients 2 --invoices 3 --items 2 --tax1 GST:5");
    ASSERT_EQ(fresh.exitCode, 0) << fresh.err;
    EXPECT_NE(fresh.out.find("Time elapsed: "), std::string::npos) << fresh.out;
    // One business with 2 clients and 3 invoices each makes 6 invoices, and the count below shows
    // all 6 are Paid.
    EXPECT_EQ(storeText("select count(*) from invoices where status = 'Paid'"), "6");

    // The store now holds data, so replacing it without `--yes` is refused, the message names
    // `--yes`, and the 6 invoices stay.
    Result refused = run("generate --businesses 2");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("--yes"), std::string::npos);
    EXPECT_EQ(storeText("select count(*) from invoices"), "6");
    ASSERT_EQ(run("generate --businesses 2 --yes").exitCode, 0);
    // The confirmed run replaced the old data: only the 2 new businesses and no invoices remain.
    EXPECT_EQ(storeText("select count(*) from companies"), "2");
    EXPECT_EQ(storeText("select count(*) from invoices"), "0");

    // These are a negative count, a non-number, a tax without a rate (compare GST:5 above), an
    // unknown option, an option with no value and counts too large. `--yes` is added so each
    // refusal comes from the arguments and not from the missing confirmation.
    for (const char* bad : {"generate --clients -1", "generate --clients x", "generate --tax1 VAT", "generate --nope 1",
                            "generate --clients", "generate --businesses 100000 --clients 100000"})
        EXPECT_EQ(run(std::string(bad) + " --yes").exitCode, 1) << bad;
}

TEST_F(ExchangeCommandsTest, ImportTabuletBringsTheBooksOverAndRefusesWhatItCannotRead) {
    const std::string fixtures = std::string(VANTALO_FIXTURES_DIR) + "/tabulet/";
    // The store path does not exist, so the import fails with a message before anything is asked.
    Result missing = run("import tabulet --yes --store '" + dir.file("nothing.sqlite") + "'");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("Could not locate the Tabulet.sqlite database."), std::string::npos) << missing.err;
    // The store is readable but the import is not confirmed, so no invoices are brought in.
    EXPECT_EQ(run("import tabulet --store '" + fixtures + "Tabulet.sqlite'").exitCode, 1);  // not confirmed
    EXPECT_EQ(storeText("select count(*) from invoices"), "0");

    Result imported = run("import tabulet --yes --store '" + fixtures + "Tabulet.sqlite' --prefs '" + fixtures +
                          "Tabulet.plist'");
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_NE(imported.out.find("Brightline Studio"), std::string::npos);
    // The business name goes to standard output, and the closing message goes to standard error.
    EXPECT_NE(imported.err.find("Import Finished!"), std::string::npos);
    EXPECT_EQ(storeText("select count(*) from invoices"), "4");
    EXPECT_EQ(storeText("select status from invoices where invoiceNumber = '1001'"), "Paid");
    EXPECT_EQ(storeText("select count(*) from transactions"), "5");
    // `--store` has no path after it, so the command exits 1.
    EXPECT_EQ(run("import tabulet --yes --store").exitCode, 1);
}

// Regression: when the settings file could not be written after the store was, the
// import (and `generate`) said it failed, and a retry imported the books a second
// time. The change is reported with a warning and exit status 0, and the same books
// are refused the second time.
TEST_F(ExchangeCommandsTest, ASettingsFileThatCannotBeWrittenIsAWarningAndTheSameBooksAreImportedOnce) {
    const std::string fixtures = std::string(VANTALO_FIXTURES_DIR) + "/tabulet/";
    const std::string import =
        "import tabulet --yes --store '" + fixtures + "Tabulet.sqlite' --prefs '" + fixtures + "Tabulet.plist'";
    // The configuration folder is a file: no settings file can be written there.
    auto settingsUnwritable = [this](bool unwritable) {
        // Removing config and putting a plain file in its place means no settings folder can be
        // made there.
        std::filesystem::remove_all(dir.file("config"));
        if (unwritable) std::ofstream(dir.file("config")) << "x";
    };

    settingsUnwritable(true);
    Result imported = run(import);
    EXPECT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_NE(imported.err.find("warning: the change was saved, but the settings file could not be written"),
              std::string::npos)
        << imported.err;
    // The warning did not undo the import: all 4 invoices are in the store.
    EXPECT_EQ(storeText("select count(*) from invoices"), "4");

    // The repeat is refused the same way whether or not the settings can be written, so the
    // refusal rests on the store and not on the settings file.
    for (bool unwritable : {true, false}) {
        settingsUnwritable(unwritable);
        Result again = run(import);
        EXPECT_EQ(again.exitCode, 1);
        EXPECT_NE(again.err.find("imported already, as the business \u201cBrightline Studio\u201d"),
                  std::string::npos)
            << again.err;
    }
    EXPECT_EQ(storeText("select count(*) from invoices"), "4");
    // One Brightline Studio after three runs shows the books went in only once.
    EXPECT_EQ(storeText("select count(*) from companies where companyName = 'Brightline Studio'"), "1");

    settingsUnwritable(true);
    Result generated = run("generate --businesses 1 --clients 2 --yes");
    EXPECT_EQ(generated.exitCode, 0) << generated.err;
    EXPECT_NE(generated.err.find("warning: the change was saved"), std::string::npos) << generated.err;
    // The warning did not stop generate either: 3 companies match the one business and two clients
    // just asked for.
    EXPECT_EQ(storeText("select count(*) from companies"), "3");
}

}  // namespace
}  // namespace vantalo
