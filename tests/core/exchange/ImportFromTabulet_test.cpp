/*
 * Tests importing a Tabulet SQLite store and its preference list into the application. Address
 * joining, name splitting and schema-version reading are checked on tables of cases. The fixture
 * launches a session on an empty data folder and builds an importer aimed at a copied fixture
 * store. The tests then check the books, numbering scheme and defaults the import produces, and
 * that these persist across a relaunch. They also check that bad, damaged, hostile or already
 * imported stores are refused or reported without changing the books.
 */
#include "exchange/ImportFromTabuletController.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ExchangeSession.h"
#include "exchange/TabuletStore.h"
#include "TestPaths.h"
#include "support/HostileFiles.h"
#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"
#include "model/DXTransaction.h"
#include "fakes/FixedClock.h"
#include "fakes/MemorySettings.h"

namespace vantalo {
namespace {

namespace fs = std::filesystem;
namespace text = tabulettext;

// Fixtures live under the tabulet subfolder of the build-configured fixtures directory; the path
// is returned whether or not the file exists.
std::string fixture(const std::string& name) { return std::string(VANTALO_FIXTURES_DIR) + "/tabulet/" + name; }

// Binary mode keeps the bytes unaltered, so comparing two reads shows whether the store file
// changed at all.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(TabuletCompanyTest, AddressesJoinTheFilledLinesAndNamesComeFromTheAttention) {
    struct AddressCase {
        std::optional<std::string> l1, l2, l3, l4;
        const char* address;
    };
    // Empty lines are skipped like missing ones, and the kept lines are joined with newlines; when
    // all four are missing the result is an empty string.
    const AddressCase addresses[] = {
        {"1 Main St", "Suite 5", std::nullopt, std::nullopt, "1 Main St\nSuite 5"},
        // Regression: an empty line between two glued them ("1 Main StSpringfield").
        {"1 Main St", "", "Springfield", std::nullopt, "1 Main St\nSpringfield"},
        {"", "Rue 9", "", "Paris", "Rue 9\nParis"},
        {"a", "b", "c", "d", "a\nb\nc\nd"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : addresses) {
        TabuletCompany company;
        company.addressLine1 = c.l1;
        company.addressLine2 = c.l2;
        company.addressLine3 = c.l3;
        company.addressLine4 = c.l4;
        EXPECT_EQ(ImportFromTabuletController::addressForCompany(company), c.address);
    }
    struct NameCase {
        std::optional<std::string> attention;
        std::optional<std::string> first, last;
    };
    // The last word becomes the last name and the rest the first name. A single word yields only a
    // last name, a trailing space leaves an empty last name, and empty or missing attention yields
    // neither.
    const NameCase names[] = {
        {"Mary Ann Smith", "Mary Ann", "Smith"},
        {"Cher", std::nullopt, "Cher"},
        {"Ana Lopez", "Ana", "Lopez"},
        {"Ana ", "Ana", ""},
        {"", std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : names) {
        TabuletCompany company;
        company.attention = c.attention;
        EXPECT_EQ(ImportFromTabuletController::firstNameFromCompany(company), c.first) << c.attention.value_or("-");
        EXPECT_EQ(ImportFromTabuletController::lastNameFromCompany(company), c.last) << c.attention.value_or("-");
    }
}

TEST(TabuletStoreTest, TheSchemaVersionIsReadFromTheMetadataAndIsZeroWhenUnknown) {
    test::TempDir dir;
    std::ofstream(dir.file("text.sqlite")) << "not a database at all";
    // Plain text, a missing file and a store without version metadata all read as 0, while
    // foreign.sqlite reports 8 even though a later test has its import refused.
    const std::pair<std::string, int64_t> cases[] = {
        {fixture("Tabulet.sqlite"), 8},   {fixture("schema7.sqlite"), 7}, {fixture("unversioned.sqlite"), 0},
        {dir.file("text.sqlite"), 0},     {dir.file("missing.sqlite"), 0}, {fixture("foreign.sqlite"), 8},
    };
    for (const auto& [path, version] : cases)
        EXPECT_EQ(ImportFromTabuletController::schemaVersionOfStore(path), version) << path;
}

class ImportFromTabuletTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The store is copied so a test can show the import never writes it.
        fs::copy_file(fixture("Tabulet.sqlite"), sources.file("Tabulet.sqlite"));
        fs::copy_file(fixture("damaged.sqlite"), sources.file("damaged.sqlite"));
        // The session is created after the copies, and its launch must succeed before any test
        // body runs.
        session = std::make_unique<test::ExchangeSession>(data, settings, clock);
        ASSERT_TRUE(session->ok) << session->message;
    }
    AppController& app() { return session->app; }

    // Each importer reads the fixture preference list and reports Tabulet as not running, so no
    // please-quit question is asked unless a test replaces applicationIsRunning.
    ImportFromTabuletController importer(const std::string& store) {
        ImportFromTabuletController c(app());
        c.storeFile = store;
        c.preferenceFile = fixture("Tabulet.plist");
        c.applicationIsRunning = [] { return false; };
        return c;
    }
    // Businesses are skipped, so a business sharing a client's name is never returned.
    std::shared_ptr<DXCompany> clientNamed(const std::string& name) {
        for (const auto& c : app().companyController().companies())
            if (c->companyName() == name && !c->isBusiness()) return c;
        return nullptr;
    }
    std::shared_ptr<DXInvoice> invoiceNumbered(const std::string& number) {
        for (const auto& i : app().invoiceController().invoices())
            if (i->invoiceNumber() == number) return i;
        return nullptr;
    }

    // The figures the books must show, before and after a relaunch.
    void expectImportedFigures(const std::string& looseNumber) {
        auto smith = clientNamed("Smith & Daughters");
        auto cher = clientNamed("Cher Bakery");
        ASSERT_TRUE(smith && cher);
        auto paid = invoiceNumbered("1001");
        auto unpaid = invoiceNumbered("1002");
        auto partly = invoiceNumbered("2001");
        ASSERT_TRUE(paid && unpaid && partly);
        EXPECT_EQ(paid->totalCost().text(), "249.48");
        EXPECT_EQ(paid->status(), "Paid");
        EXPECT_EQ(unpaid->totalCost().text(), "500");
        EXPECT_EQ(unpaid->status(), "Published");
        EXPECT_EQ(partly->totalDue().text(), "60");
        EXPECT_EQ(partly->status(), "Published");
        // Smith's -500 matches the unpaid 1002 alone, so neither the paid 1001 nor the Open loose
        // invoice of 82.22 counts toward it. Cher's -60 is what 2001 still has due.
        EXPECT_EQ(smith->clientBalance()->text(), "-500");
        EXPECT_EQ(cher->clientBalance()->text(), "-60");
        // Cher's every service was on an invoice: no extra invoice for her.
        EXPECT_EQ(app().invoiceController().invoicesOfClientWithUUID(cher->uuid())->size(), 1u);
        auto smithInvoices = *app().invoiceController().invoicesOfClientWithUUID(smith->uuid());
        ASSERT_EQ(smithInvoices.size(), 3u);
        // The loose invoice, which gathers Smith's services that were on no Tabulet invoice, is
        // expected third and last in the client's list.
        auto loose = smithInvoices[2];
        EXPECT_EQ(loose->status(), "Open");
        ASSERT_EQ(loose->lineItems().size(), 1u);
        EXPECT_EQ(loose->lineItems()[0]->lineItemDescription(), "Consulting");
        EXPECT_EQ(loose->lineItems()[0]->note(), "Bring the logo files");
        EXPECT_EQ(loose->totalCost().text(), "82.22");  // 75, 8 % of it, then 1.5 % of 81 (cumulative)
        // Numbered by the converted scheme, both counters advanced.
        EXPECT_EQ(loose->invoiceNumber(), looseNumber);
        // The loose invoice took client number 1003, so Smith's counter stands at 1004.
        EXPECT_EQ(smith->nextInvoiceNumber(), 1004);
    }

    test::TempDir data;
    test::TempDir sources;
    MemorySettings settings;
    FixedClock clock{Date{1700000000}};
    std::unique_ptr<test::ExchangeSession> session;
};

TEST_F(ImportFromTabuletTest, TheBooksArriveWithTheirFiguresAndSurviveARelaunch) {
    const std::string store = sources.file("Tabulet.sqlite");
    // The bytes are read before the import so that the end of the test can compare the store
    // against them.
    const std::string before = readFile(store);
    auto c = importer(store);
    ASSERT_EQ(c.startImport(), ImportFromTabuletController::Outcome::Imported);
    EXPECT_TRUE(c.warnings.empty()) << c.warnings.front();
    // The two alerts expected are the import question and the closing notice, with exactly one
    // progress panel shown.
    ASSERT_EQ(session->ui.alerts.size(), 2u);
    EXPECT_EQ(session->ui.alerts[0].messageText, text::importQuestion);
    EXPECT_EQ(session->ui.alerts[1].messageText, text::finished);
    EXPECT_EQ(session->ui.progressTitles, std::vector<std::string>{text::progressTitle});
    // After a successful import the main window is switched to the Invoices view.
    EXPECT_EQ(app().selectedMainView, "Invoices");

    auto business = app().companyController().activeBusiness();
    ASSERT_TRUE(business);
    EXPECT_EQ(business->companyName(), "Brightline Studio");
    EXPECT_EQ(business->addressStreet(), "12 Harbour Rd\nSuite 5");
    EXPECT_EQ(business->firstName(), "Ana");
    EXPECT_EQ(business->lastName(), "Lopez");
    EXPECT_EQ(business->addressBookID(), "AB-OWN:ABPerson");
    EXPECT_FALSE(business->shouldSyncWithAddressBook());
    ASSERT_TRUE(business->businessLogo());
    // Bytes 1 to 3 of a PNG file's signature spell PNG, so this checks that the imported logo is
    // PNG data.
    EXPECT_EQ(std::string(business->businessLogo()->begin() + 1, business->businessLogo()->begin() + 4), "PNG");
    EXPECT_EQ(business->nextInvoiceNumber(), 5002);  // the last Tabulet number, then Smith's open invoice
    // The preference file's defaults.
    EXPECT_EQ(business->defaultInvoiceFooter(), "Payable within 21 days.");
    EXPECT_EQ(business->defaultHourlyRate().text(), "92.5");
    EXPECT_EQ(business->defaultDueDateIncrement(), 21);
    EXPECT_EQ(business->defaultTax1Label(), "VAT");
    EXPECT_EQ(business->defaultTax1Rate().text(), "8.1");
    EXPECT_EQ(business->defaultTax2Rate().text(), "0.25");
    EXPECT_TRUE(business->defaultTax2Cumulative());
    // Every token kind of the number format, turned into our tokens.
    const ValueList& scheme = business->invoiceNumberSchemeMutableArray();
    // The nine entries follow the scheme string below. Entry 0 is the literal INV-, 1 the year, 2
    // a literal dash, 3 the business number, 4 a literal slash, 5 the client number, 6 the name, 7
    // the month and 8 the day.
    ASSERT_EQ(scheme.size(), 9u);
    EXPECT_EQ(scheme[0], Value("INV-"));
    const std::pair<size_t, const char*> tokens[] = {{1, "yearToken"},  {3, "businessNumberToken"},
                                                     {5, "clientNumberToken"}, {6, "nameToken"},
                                                     {7, "monthToken"}, {8, "dayToken"}};
    for (const auto& [index, type] : tokens) {
        const ValueDictionary* token = scheme[index].dictionaryValue();
        ASSERT_TRUE(token) << index;
        EXPECT_EQ(token->at("tokenType"), Value(type));
        EXPECT_EQ(token->at("hasMenu"), Value(true));
        EXPECT_EQ(token->count("menuType"), 0u);
        EXPECT_EQ(token->count("displayName"), 1u);
    }
    // The 2 suffix of the business number token is kept in its value, and in the scheme string the
    // tokens render as %y, %m, %d and double-brace placeholders.
    EXPECT_EQ(scheme[3].dictionaryValue()->at("tokenValue"), Value("{{nextBusinessInvoiceNumber2}}"));
    EXPECT_EQ(business->invoiceNumberSchemeString(),
              "INV-%y-{{nextBusinessInvoiceNumber2}}/{{nextClientInvoiceNumber0}}{{clientNameAbbreviation}}%m%d");

    auto smith = clientNamed("Smith & Daughters");
    ASSERT_TRUE(smith);
    EXPECT_EQ(smith->firstName(), "Mary Ann");
    EXPECT_EQ(smith->lastName(), "Smith");
    EXPECT_EQ(smith->addressStreet(), "1 Main St\nSpringfield");
    EXPECT_EQ(smith->defaultHourlyRate().text(), "85.5");
    EXPECT_EQ(smith->defaultMileageCost().text(), "0.55");
    EXPECT_TRUE(smith->defaultTax2Cumulative());
    auto cher = clientNamed("Cher Bakery");
    EXPECT_FALSE(cher->firstName());
    EXPECT_EQ(cher->lastName(), "Cher");

    // Invoice 1001 keeps its two line items in order, each with its kind mapped from its Tabulet
    // rate type.
    auto rows = invoiceNumbered("1001")->lineItems();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->costType(), costtype::time);  // rate type 2 with a quantity of 1
    EXPECT_EQ(rows[0]->timeInSeconds(), 7200);
    EXPECT_FALSE(rows[0]->note());                    // an empty note stays none
    EXPECT_EQ(rows[1]->costType(), costtype::product);
    EXPECT_EQ(rows[1]->quantityOfProduct().text(), "3");
    EXPECT_EQ(invoiceNumbered("1002")->lineItems()[0]->costType(), costtype::fixed);
    EXPECT_TRUE(settings.boolForKey("DXShowLineItemNotes"));
    // The fixed clock's instant falls on 14 November 2023 UTC. The loose number therefore reads
    // INV-, then 23, business number 5001, client number 1003, the name abbreviation, then 11 and
    // 14 for the month and day.
    expectImportedFigures("INV-23-5001/1003MAS1114");

    // Saved by the import: the same figures after a relaunch; the store untouched.
    session.reset();
    session = std::make_unique<test::ExchangeSession>(data, settings, clock);
    ASSERT_TRUE(session->ok);
    expectImportedFigures("INV-23-5001/1003MAS1114");
    EXPECT_EQ(readFile(store), before);
    // No rollback journal may be left beside the store, which together with the byte comparison
    // shows the import never wrote to it.
    EXPECT_FALSE(fs::exists(store + "-journal"));
}

TEST_F(ImportFromTabuletTest, DamagedArchivesLeaveTheirFieldsEmptyAndNumbersOfEveryStorageAgree) {
    // damaged.sqlite holds unreadable logo and number-format fields. The import still succeeds,
    // leaving both empty and giving one warning that names each field.
    auto c = importer(sources.file("damaged.sqlite"));
    ASSERT_EQ(c.startImport(), ImportFromTabuletController::Outcome::Imported);
    auto business = app().companyController().activeBusiness();
    EXPECT_EQ(business->companyName(), "Brightline Studio");
    EXPECT_FALSE(business->businessLogo());
    // The default scheme of a new business stays.
    EXPECT_EQ(business->invoiceNumberSchemeString(), "{{nextBusinessInvoiceNumber0}}");
    ASSERT_EQ(c.warnings.size(), 2u);
    EXPECT_NE(c.warnings[0].find("logoData"), std::string::npos) << c.warnings[0];
    EXPECT_NE(c.warnings[1].find("invoiceNumberFormatData"), std::string::npos) << c.warnings[1];
    // Reals and integers give the same exact figures as texts, and the invoices
    // were found through their owner column's index.
    expectImportedFigures("5001");
}

TEST_F(ImportFromTabuletTest, StoresThatCannotBeImportedAlertAndChangeNothing) {
    std::ofstream(sources.file("text.sqlite")) << "not a database at all";
    struct Case {
        std::string store;
        const char* message;
        std::string informative;
        bool progressShown;
    };
    // Only the foreign store gets as far as the progress panel, failing once it is opened; the
    // others are turned away on their path or schema version before any progress is shown.
    const Case cases[] = {
        {sources.file("none/Tabulet.sqlite"), text::noDatabase,
         "Expected to find a database at " + sources.file("none/Tabulet.sqlite") + " but it wasn't there.", false},
        {fixture("schema7.sqlite"), text::cannotImport, text::oldVersion, false},
        {fixture("unversioned.sqlite"), text::cannotImport, text::unknownVersion, false},
        {sources.file("text.sqlite"), text::cannotImport, text::unknownVersion, false},
        {fixture("foreign.sqlite"), text::cannotOpen, "", true},
    };
    // Counted once before the loop, because every refused case must leave this count unchanged.
    const size_t companies = app().companyController().companies().size();
    for (const auto& c : cases) {
        // Alerts and progress titles are cleared for each case, so the size checks see that case
        // alone; alert 0 is the import question and alert 1 the refusal.
        session->ui.alerts.clear();
        session->ui.progressTitles.clear();
        auto importerForCase = importer(c.store);
        EXPECT_EQ(importerForCase.startImport(), ImportFromTabuletController::Outcome::Refused) << c.store;
        ASSERT_EQ(session->ui.alerts.size(), 2u) << c.store;
        EXPECT_EQ(session->ui.alerts[1].messageText, c.message) << c.store;
        // An empty informative text means that case's detail text is not checked.
        if (!c.informative.empty()) {
            EXPECT_EQ(session->ui.alerts[1].informativeText, c.informative);
        }
        EXPECT_EQ(session->ui.progressTitles.size(), c.progressShown ? 1u : 0u) << c.store;
        EXPECT_EQ(app().companyController().companies().size(), companies);
        // No undo group is left behind, so a refused import leaves nothing for the user to undo.
        EXPECT_FALSE(app().undoManager().canUndo());
    }
}

// A copy of the fixture store changed by `sql`.
std::string storeChangedBy(const test::TempDir& dir, const std::string& name, const std::string& sql) {
    const std::string path = dir.file(name);
    // Overwriting lets a test reuse one file name for several edited copies; a failing statement
    // reports SQLite's error message through the expectation.
    fs::copy_file(fixture("Tabulet.sqlite"), path, fs::copy_options::overwrite_existing);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    char* error = nullptr;
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(error, nullptr) << error;
    sqlite3_free(error);
    sqlite3_close(db);
    return path;
}

// Regression: lower-case z_pk/z_ent columns aborted the import with an uncaught
// std::out_of_range; SQLite matches column names without regard to case, so do we.
TEST_F(ImportFromTabuletTest, ColumnNamesAreMatchedWithoutRegardToCase) {
    std::string sql;
    // Renames the key, entity and version columns in four tables to other letter cases, along with
    // the invoice owner column and the company name column, so each of these differs from the
    // fixture's names only by case.
    for (const char* table : {"ZCOMPANY", "ZINVOICE", "ZSERVICE", "ZAPPDATA"})
        sql += std::string("ALTER TABLE ") + table + " RENAME COLUMN Z_PK TO z_pk; ALTER TABLE " + table +
               " RENAME COLUMN Z_ENT TO z_ent; ALTER TABLE " + table + " RENAME COLUMN Z_OPT TO Z_opt;";
    sql += "ALTER TABLE ZINVOICE RENAME COLUMN ZCOMPANY TO zCompany; ALTER TABLE ZCOMPANY RENAME COLUMN ZNAME TO zname;";
    auto c = importer(storeChangedBy(sources, "lower.sqlite", sql));
    ASSERT_EQ(c.startImport(), ImportFromTabuletController::Outcome::Imported);
    EXPECT_TRUE(c.warnings.empty()) << c.warnings.front();
    EXPECT_EQ(app().companyController().activeBusiness()->companyName(), "Brightline Studio");
    expectImportedFigures("INV-23-5001/1003MAS1114");
}

// Regression: a recursive view in a table's place never ended and filled the
// temporary folder (911 MB in 30 s). Only real tables are read.
TEST_F(ImportFromTabuletTest, ViewsInPlaceOfTablesAreRefusedAtOnce) {
    // The view counts upward without end and is ordered descending, so it cannot return a single
    // row before it finishes.
    const std::string recursive =
        " AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
        "SELECT n AS Z_PK, 1 AS Z_ENT, n AS Z_OPT, randomblob(1000) AS ZNAME FROM r ORDER BY n DESC;";
    // Three tables are made costly to read: a view replaces ZCOMPANY, a generated column in
    // ZINVOICE builds a 30-million-character string, and a view replaces Z_PRIMARYKEY. Each must
    // be refused with the exact error shown.
    const struct {
        const char* table;
        std::string sql;
        std::string error;
    } cases[] = {
        {"ZCOMPANY", "DROP TABLE ZCOMPANY; CREATE VIEW ZCOMPANY" + recursive,
         "The entity Company has no plain table of its own (ZCOMPANY)."},
        {"ZINVOICE with a generated column",
         "ALTER TABLE ZINVOICE ADD COLUMN ZHEAVY GENERATED ALWAYS AS (length(printf('%.*c', 30000000, 'x')));",
         "The entity Invoice has no plain table of its own (ZINVOICE)."},
        {"Z_PRIMARYKEY",
         "ALTER TABLE Z_PRIMARYKEY RENAME TO Z_KEYS; CREATE VIEW Z_PRIMARYKEY AS WITH RECURSIVE r(n) AS "
         "(SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT Z_ENT, Z_NAME, Z_SUPER FROM Z_KEYS, r ORDER BY n DESC;",
         "It has no entity table (Z_PRIMARYKEY) of its own."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        const std::string store = storeChangedBy(sources, "view.sqlite", c.sql);
        std::string error;
        // The store reader refuses the store and sets that error; the importer then shows the
        // cannot-open alert and adds no company.
        EXPECT_FALSE(TabuletStore::read(store, error));
        EXPECT_EQ(error, c.error);
        session->ui.alerts.clear();
        const size_t companies = app().companyController().companies().size();
        EXPECT_EQ(importer(store).startImport(), ImportFromTabuletController::Outcome::Refused);
        ASSERT_EQ(session->ui.alerts.size(), 2u);
        EXPECT_EQ(session->ui.alerts[1].messageText, text::cannotOpen);
        EXPECT_EQ(app().companyController().companies().size(), companies);
    }
    // The metadata is read from a table of its own too; a view there gives no version.
    const std::string metadataView = storeChangedBy(
        sources, "metadata.sqlite",
        "ALTER TABLE Z_METADATA RENAME TO Z_META; CREATE VIEW Z_METADATA AS WITH RECURSIVE r(n) AS "
        "(SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT Z_PLIST FROM Z_META, r ORDER BY n DESC;");
    // Reading the version through a view gives 0, the same as an unversioned store.
    EXPECT_EQ(TabuletStore::schemaVersionOfStore(metadataView), 0);
}

// A preference file that expands without bound is logged and changes nothing.
TEST_F(ImportFromTabuletTest, APreferenceFileBombIsLoggedAndLeftOut) {
    // The importer is pointed at a hostile preference list; the import still completes, and the
    // failure is only logged, naming the value limit.
    std::ofstream(sources.file("bomb.plist"), std::ios::binary) << test::sharedReferenceBomb(26);
    auto c = importer(sources.file("Tabulet.sqlite"));
    c.preferenceFile = sources.file("bomb.plist");
    ASSERT_EQ(c.startImport(), ImportFromTabuletController::Outcome::Imported);
    EXPECT_TRUE(session->log.contains("Could not read the Tabulet preferences " + sources.file("bomb.plist") +
                                      ": the property list expands to more values than its limit"));
}

TEST_F(ImportFromTabuletTest, CancellingOrARunningTabuletStopsTheImport) {
    const size_t companies = app().companyController().companies().size();
    auto c = importer(sources.file("Tabulet.sqlite"));
    // Answering 1 to the first question cancels the import there.
    session->ui.answer(1);  // Cancel the first question
    EXPECT_EQ(c.startImport(), ImportFromTabuletController::Outcome::Cancelled);

    int checks = 0;
    // Reports Tabulet as running for the first two checks and as quit from the third, so a run
    // sees at most two please-quit alerts.
    c.applicationIsRunning = [&] { return ++checks < 3; };
    session->ui.alerts.clear();
    session->ui.answer(0);  // Import
    session->ui.answer(0);  // Continue: still running
    // Cancelling at the second please-quit alert ends the run with three alerts in all and no new
    // company.
    session->ui.answer(1);  // Cancel
    EXPECT_EQ(c.startImport(), ImportFromTabuletController::Outcome::Cancelled);
    ASSERT_EQ(session->ui.alerts.size(), 3u);
    EXPECT_EQ(session->ui.alerts[1].messageText, text::pleaseQuit);
    EXPECT_EQ(session->ui.alerts[2].messageText, text::pleaseQuit);
    EXPECT_EQ(app().companyController().companies().size(), companies);

    // Resetting the counter lets the third run pass two please-quit alerts and then import.
    checks = 0;
    session->ui.answer(0);  // Import
    session->ui.answer(0);  // Continue
    session->ui.answer(0);  // Continue: now it has quit
    EXPECT_EQ(c.startImport(), ImportFromTabuletController::Outcome::Imported);
    // The same books a second time are refused: a retry never doubles them.
    session->ui.alerts.clear();
    // Running the same importer again is refused with an informative text mentioning imported
    // already.
    EXPECT_EQ(c.startImport(), ImportFromTabuletController::Outcome::Refused);
    ASSERT_FALSE(session->ui.alerts.empty());
    EXPECT_NE(session->ui.alerts.back().informativeText.find("imported already"), std::string::npos);
    // Two entries in the business list show that the refused retry added no second imported
    // business.
    EXPECT_EQ(app().companyController().businessEditorList().size(), 2u);
}

}  // namespace
}  // namespace vantalo
