/*
 * Tests the CSV export of a data set. Each test starts a fresh session with its own store, then
 * builds the small books or leaves them empty. It runs the exporter into a temporary folder and
 * checks three things: the files written, the alerts the scripted UI records, and the folder
 * handed to the reveal hook. Replies to alerts are queued on session->ui before the export runs,
 * and the export takes them in the order it asks. One test compares the files with golden
 * fixtures, so the uuids and the clock are fixed.
 */
#include "exchange/CSVExport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ExchangeSession.h"
#include "TestPaths.h"
#include "controllers/ToDoViewController.h"
#include "model/DXExpense.h"
#include "model/DXExpenseCategory.h"
#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"
#include "model/DXToDoItem.h"
#include "model/DXTransaction.h"
#include "model/DXWordPair.h"
#include "fakes/FixedClock.h"
#include "fakes/MemorySettings.h"

namespace vantalo {
namespace {

namespace fs = std::filesystem;

// The eight files every export writes. The tests loop over them to check presence, content and
// failures one file at a time.
const char* const kFileNames[] = {"companies.csv",    "todos.csv",    "invoices.csv",           "invoice_line_items.csv",
                                  "transactions.csv", "expenses.csv", "expense_categories.csv", "word_pairs.csv"};

// Binary mode keeps line breaks byte for byte, so the golden comparison sees every line feed and
// carriage return as written. A file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Builds a fixed uuid from a kind letter and a number. For example, ('B', 1) gives
// "B0000000-0000-4000-8000-000000000001": 36 characters, which fits the 40-byte buffer while n has
// at most twelve digits. Because the uuids are fixed, the exported rows come out identical on
// every run.
std::string uuidNumbered(char kind, int n) {
    char text[40];
    std::snprintf(text, sizeof text, "%c0000000-0000-4000-8000-%012d", kind, n);
    return text;
}

class CSVExportTest : public ::testing::Test {
protected:
    // A fatal assertion here stops the test before its body runs, so no test works on a store that
    // failed to open.
    void SetUp() override {
        session = std::make_unique<test::ExchangeSession>(data, settings, clock);
        ASSERT_TRUE(session->ok) << session->message;
        // The first business of a new store has a random uuid: it leaves the
        // export, and its categories with it.
        session->app.companyController().companies().front()->setDeletedOn(clock.now());
    }

    AppController& app() { return session->app; }
    // An exporter whose "Reveal Files" only records the folder.
    CSVExport makeExporter() {
        CSVExport exporter(app());
        // The lambda captures the fixture, so an exporter must not outlive it. Tests read the
        // recorded folders from revealed.
        exporter.revealFolder = [this](const std::string& folder) { revealed.push_back(folder); };
        return exporter;
    }
    // The folders passed to the reveal hook, in call order. It stays empty when the reveal is
    // declined or never offered.
    std::vector<std::string> revealed;

    // A small books: one business with a client, to-dos, two invoices (one
    // deleted), payments, expenses with and without a category, a word pair, a
    // blueprint.
    void buildBooks() {
        AppController& a = app();
        auto business = std::make_shared<DXCompany>(uuidNumbered('B', 1), clock.now());
        business->setIsBusiness(true);
        // The comma and the double quotes in this name force quoting and quote doubling in
        // companies.csv.
        business->setCompanyName(std::string("Acme, \"Design\" Studio"));
        // A line break inside a field must stay inside one quoted record.
        business->setAddressStreet(std::string("1 Main St\nFloor 2"));
        business->setDefaultMileageCost(*Decimal::parse("0.55"));
        a.companyController().insertObjectInCompaniesAtIndex(business, a.companyController().companies().size());

        auto client = std::make_shared<DXCompany>(uuidNumbered('C', 1), clock.now());
        client->setClientOfBusinessUUID(business->uuid());
        // The client name starts with "=", so as user text it is written guarded against formulas.
        client->setCompanyName(std::string("=HYPERLINK(\"http://x\")"));
        client->setFirstName(std::string("Ada"));
        client->setDefaultTax1Label(std::string("VAT"));
        client->setDefaultTax1Rate(*Decimal::parse("8.1"));
        a.companyController().insertObjectInCompaniesAtIndex(client, a.companyController().companies().size());

        auto pair = std::make_shared<DXWordPair>(uuidNumbered('A', 1), clock.now());
        pair->setWordPairOfBusinessUUID(business->uuid());
        pair->setWordPairName(std::string("DX_Hours"));
        pair->setWordPairValue(std::string("Stunden"));
        business->insertObjectInWordPairArrayAtIndex(pair, 0);

        auto category = std::make_shared<DXExpenseCategory>(uuidNumbered('E', 1), clock.now());
        category->setExpenseCategoryOfBusinessUUID(business->uuid());
        category->setName(std::string("Travel"));
        a.expenseController().addExpenseCategory(category);

        auto done = std::make_shared<DXToDoItem>(uuidNumbered('D', 1), clock.now());
        done->setTodoOfClientUUID(client->uuid());
        done->setName(std::string("Call"));
        done->setIsComplete(true);
        // 5400 seconds is one and a half hours of work on a completed to-do. The second to-do is
        // open and has a due date instead.
        done->setTimeInSeconds(5400);
        done->setNote(std::string("Ask \"Bob\", then write"));
        a.toDoViewController().addToDo(done);
        auto open = std::make_shared<DXToDoItem>(uuidNumbered('D', 2), clock.now());
        open->setTodoOfClientUUID(client->uuid());
        open->setName(std::string("Plan"));
        open->setDueDate(Date{1700086400});
        a.toDoViewController().addToDo(open);

        auto invoice = std::make_shared<DXInvoice>(uuidNumbered('F', 1), clock.now());
        invoice->setInvoiceOfClientUUID(client->uuid());
        invoice->setInvoiceNumber(std::string("1001"));
        invoice->setTax1Label(std::string("VAT"));
        invoice->setTax1Rate(*Decimal::parse("8.1"));
        invoice->setStatus(invoicetext::published);
        invoice->setSentDate(Date{1700000000});
        invoice->setDueDate(Date{1701209600});
        invoice->setDueOnReceipt(false);
        a.invoiceController().addInvoice(invoice);
        auto time = std::make_shared<DXInvoiceLineItem>(uuidNumbered('L', 1), clock.now());
        time->setLineItemOfInvoiceUUID(invoice->uuid());
        time->setLineItemDescription(std::string("Design"));
        time->setCostType(costtype::time);
        time->setHourlyRate(Decimal(75));
        time->setTimeInSeconds(9000);
        invoice->addLineItem(time);
        auto train = std::make_shared<DXInvoiceLineItem>(uuidNumbered('L', 2), clock.now());
        train->setLineItemOfInvoiceUUID(invoice->uuid());
        train->setLineItemDescription(std::string("Train"));
        train->setFixedCost(*Decimal::parse("12.5"));
        // This line item is left out of the first tax, and it also carries a category and a date
        // performed.
        train->setTaxableForTax1(false);
        train->setExpenseCategoryUUID(category->uuid());
        train->setDatePerformed(Date{1699990000});
        invoice->addLineItem(train);

        auto gone = std::make_shared<DXInvoice>(uuidNumbered('F', 2), clock.now());
        gone->setInvoiceOfClientUUID(client->uuid());
        gone->setInvoiceNumber(std::string("1002"));
        a.invoiceController().addInvoice(gone);
        auto goneRow = std::make_shared<DXInvoiceLineItem>(uuidNumbered('L', 3), clock.now());
        goneRow->setLineItemOfInvoiceUUID(gone->uuid());
        gone->addLineItem(goneRow);
        // The invoice is deleted only after its line item has been added, so the data set holds a
        // deleted invoice together with its line item.
        gone->setDeletedOn(clock.now());

        auto blueprint = std::make_shared<DXInvoiceLineItem>(uuidNumbered('L', 4), clock.now());
        blueprint->setBlueprintOfBusinessUUID(business->uuid());
        blueprint->setLineItemDescription(std::string("Hosting"));
        blueprint->setCostType(costtype::product);
        blueprint->setProductCost(*Decimal::parse("12.95"));
        // A product blueprint belongs to the business rather than to an invoice: 12 units at
        // 12.95.
        blueprint->setQuantityOfProduct(Decimal(12));
        a.invoiceController().addLineItemBlueprint(blueprint);

        auto charge = std::make_shared<DXTransaction>(uuidNumbered('T', 1), clock.now());
        charge->setTransactionOfClientUUID(client->uuid());
        charge->setTransactionType(transactiontext::charge);
        // The charge takes the invoice's own total, so the two agree whatever the total turns out
        // to be.
        charge->setTransactionValue(invoice->totalCost());
        charge->setTransactionRelatedToInvoiceUUID(invoice->uuid());
        charge->setTransactionNote(std::string("Re: Invoice Number: 1001"));
        a.transactionController().addTransaction(charge);
        auto payment = std::make_shared<DXTransaction>(uuidNumbered('T', 2), clock.now());
        payment->setTransactionOfClientUUID(client->uuid());
        // No transaction type is set here, so the payment keeps its default type. Its note, set
        // below, starts with "-" and exercises the formula guard.
        payment->setTransactionValue(Decimal(100));
        payment->setTransactionRelatedToInvoiceUUID(invoice->uuid());
        payment->setTransactionNote(std::string("-deposit"));
        a.transactionController().addTransaction(payment);

        auto filed = std::make_shared<DXExpense>(uuidNumbered('X', 1), clock.now());
        filed->setExpenseOfBusinessUUID(business->uuid());
        filed->setCategoryUUID(category->uuid());
        filed->setFixedCost(*Decimal::parse("12.50"));
        filed->setNote(std::string("Train to Bern"));
        a.expenseController().addExpense(filed);
        auto loose = std::make_shared<DXExpense>(uuidNumbered('X', 2), clock.now());
        loose->setExpenseOfBusinessUUID(business->uuid());
        loose->setCostType(costtype::distance);
        loose->setMileageCost(*Decimal::parse("0.55"));
        // A distance expense with no category: 40 miles at 0.55.
        loose->setMilesTraveled(Decimal(40));
        a.expenseController().addExpense(loose);
    }

    // data holds the store and out receives the export. Each is a separate temporary folder per
    // test.
    test::TempDir data;
    test::TempDir out;
    MemorySettings settings;
    // A fixed clock keeps every created-on and updated-on value the same from run to run.
    FixedClock clock{Date{1700000000}};
    std::unique_ptr<test::ExchangeSession> session;
};

TEST_F(CSVExportTest, AFixedBooksExportsAsTheExpectedFiles) {
    buildBooks();
    CSVExport exporter = makeExporter();
    ASSERT_TRUE(exporter.exportIntoFolder(out.path().string()));
    // The golden files for this test live under the fixtures folder, in csv_export/books.
    fs::path expected = fs::path(VANTALO_FIXTURES_DIR) / "csv_export" / "books";
    // VANTALO_UPDATE_GOLDEN=1 rewrites the expected files; review their diff.
    if (std::getenv("VANTALO_UPDATE_GOLDEN")) {
        fs::create_directories(expected);
        // In update mode the outputs are copied over the fixtures before comparing, so the
        // comparison below then passes by construction.
        for (const char* name : kFileNames) fs::copy_file(out.path() / name, expected / name, fs::copy_options::overwrite_existing);
    }
    for (const char* name : kFileNames) {
        // Checking existence first names any missing golden file. Without it, the content check
        // would only show an empty string.
        EXPECT_TRUE(fs::exists(expected / name)) << name;
        EXPECT_EQ(readFile(out.path() / name), readFile(expected / name)) << name;
    }
    EXPECT_TRUE(exporter.failedFiles.empty());
}

TEST_F(CSVExportTest, AnEmptyDataSetGivesEightFilesOfHeadersOnly) {
    CSVExport exporter = makeExporter();
    ASSERT_TRUE(exporter.exportIntoFolder(out.path().string()));
    for (const char* name : kFileNames) {
        std::string text = readFile(out.path() / name);
        // Exactly one line feed per file means only the header row was written.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << name << ": " << text;
    }
    // Headers containing a space are quoted, and those without one are not.
    EXPECT_EQ(readFile(out.path() / "expense_categories.csv"),
              "\"Created On\",\"Expense Category Of Business UUID\",Name,\"Updated On\",UUID\n");
    // Only the completion question: nothing existed, so nothing was asked before.
    ASSERT_EQ(session->ui.alerts.size(), 1u);
    EXPECT_EQ(session->ui.alerts[0].messageText, csvtext::exportComplete);
}

TEST_F(CSVExportTest, AnExistingFileIsAskedAboutOnceAndCancelWritesNothing) {
    buildBooks();
    // Two existing files give a single question, not one question per file.
    std::ofstream(out.file("todos.csv")) << "mine";
    std::ofstream(out.file("companies.csv")) << "mine too";
    CSVExport exporter = makeExporter();
    // Replies are queued in advance: 1 picks Cancel on the overwrite question.
    session->ui.answer(1);  // Cancel
    // After Cancel the export returns false and writes nothing, not even files that did not exist
    // yet, such as invoices.csv.
    EXPECT_FALSE(exporter.exportIntoFolder(out.path().string()));
    ASSERT_EQ(session->ui.alerts.size(), 1u);
    EXPECT_EQ(session->ui.alerts[0].messageText, csvtext::willOverwrite);
    EXPECT_EQ(session->ui.alerts[0].style, Alert::Style::Critical);
    EXPECT_EQ(readFile(out.path() / "todos.csv"), "mine");
    EXPECT_FALSE(fs::exists(out.path() / "invoices.csv"));

    session->ui.answer(0);  // Overwrite Files
    EXPECT_TRUE(exporter.exportIntoFolder(out.path().string()));
    // The second run asks the overwrite question again and then reports completion, which gives
    // three alerts in all.
    ASSERT_EQ(session->ui.alerts.size(), 3u);
    EXPECT_EQ(session->ui.alerts[1].messageText, csvtext::willOverwrite);
    EXPECT_EQ(session->ui.alerts[2].messageText, csvtext::exportComplete);
    EXPECT_NE(readFile(out.path() / "todos.csv"), "mine");
}

TEST_F(CSVExportTest, AFileThatCannotBeWrittenCostsOnlyThatFile) {
    buildBooks();
    // A folder in the place of a file: no user, not even root, can replace it.
    fs::create_directory(out.path() / "transactions.csv");
    CSVExport exporter = makeExporter();
    session->ui.answer(0);  // Overwrite Files
    // The second reply answers the closing alert, turning down the reveal.
    session->ui.answer(1);  // do not reveal
    // A partial failure still returns true. The failure shows up in failedFiles, in a single beep,
    // in the log and in the closing alert.
    EXPECT_TRUE(exporter.exportIntoFolder(out.path().string()));
    EXPECT_TRUE(revealed.empty());
    ASSERT_EQ(exporter.failedFiles.size(), 1u);
    EXPECT_EQ(fs::path(exporter.failedFiles[0]).filename(), "transactions.csv");
    EXPECT_EQ(session->ui.beeps, 1);
    EXPECT_TRUE(session->log.contains(csvtext::couldNotWrite));
    for (const char* name : kFileNames) {
        if (std::string(name) != "transactions.csv") {
            EXPECT_TRUE(fs::is_regular_file(out.path() / name)) << name;
        }
    }
    // Regression: "Export Complete!" was said even when files failed.
    EXPECT_EQ(session->ui.alerts.back().messageText, csvtext::exportIncomplete);
    EXPECT_NE(session->ui.alerts.back().informativeText.find("transactions.csv"), std::string::npos)
        << session->ui.alerts.back().informativeText;
    // No temporary file is left beside the others.
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(out.path())) {
        (void)e;
        ++entries;
    }
    // Seven written files plus the directory make eight entries. A ninth entry would be a leftover
    // temporary file.
    EXPECT_EQ(entries, 8u);
}

TEST_F(CSVExportTest, WhenNoFileCanBeWrittenTheExportSaysSoAndOffersNothingToReveal) {
    buildBooks();
    // Every target is a directory, so every write fails.
    for (const char* name : kFileNames) fs::create_directory(out.path() / name);
    CSVExport exporter = makeExporter();
    // Only one reply is queued because the closing alert has no buttons to answer.
    session->ui.answer(0);  // Overwrite Files
    EXPECT_TRUE(exporter.exportIntoFolder(out.path().string()));
    EXPECT_EQ(exporter.failedFiles.size(), 8u);
    const Alert& said = session->ui.alerts.back();
    EXPECT_EQ(said.messageText, csvtext::exportFailed);
    // No buttons means no reveal is offered, and revealed stays empty.
    EXPECT_TRUE(said.buttons.empty());
    for (const char* name : kFileNames) EXPECT_NE(said.informativeText.find(name), std::string::npos) << name;
    EXPECT_TRUE(revealed.empty());
}

TEST_F(CSVExportTest, TheMenuCommandShowsTheNoticeOnceSuppressedThenAsksForTheFolder) {
    CSVExport exporter = makeExporter();

    session->ui.answer(0, true);  // Close, do not show again
    // No folder has been chosen yet, so the chooser returns nothing and nothing is written.
    exporter.exportIntoCSV();      // the chooser is cancelled
    ASSERT_EQ(session->ui.alerts.size(), 1u);
    EXPECT_EQ(session->ui.alerts[0].messageText, csvtext::notABackup);
    EXPECT_TRUE(session->ui.alerts[0].showsSuppressionButton);
    ASSERT_EQ(session->ui.folderRequests.size(), 1u);
    EXPECT_EQ(session->ui.folderRequests[0].title, "Choose a Folder");
    EXPECT_EQ(session->ui.folderRequests[0].prompt, "Choose");
    EXPECT_FALSE(fs::exists(out.path() / "companies.csv"));

    // The second call gets a folder from the chooser, and reply 0 on the completion alert reveals
    // it.
    session->ui.chosenFolder = out.path().string();
    session->ui.answer(0);  // Reveal Files
    exporter.exportIntoCSV();
    // The suppression ticked on the first notice keeps it from showing again.
    ASSERT_EQ(session->ui.alerts.size(), 2u);  // the notice stayed away
    EXPECT_EQ(session->ui.alerts[1].messageText, csvtext::exportComplete);
    EXPECT_EQ(revealed, std::vector<std::string>{out.path().string()});
    EXPECT_TRUE(fs::exists(out.path() / "word_pairs.csv"));
}

TEST_F(CSVExportTest, ExportingChangesNothingInTheDataSet) {
    buildBooks();
    // Saving first clears the changed flags, so any change the export made would show in the
    // checks below.
    app().save();
    size_t undoSteps = app().undoManager().undoCount();
    CSVExport exporter = makeExporter();
    exporter.exportIntoFolder(out.path().string());
    // An unchanged undo count means the export registered no undo steps.
    EXPECT_EQ(app().undoManager().undoCount(), undoSteps);
    for (const auto& company : app().companyController().companies()) EXPECT_FALSE(company->hasChangedSinceSave());
    for (const auto& invoice : app().invoiceController().invoices()) EXPECT_FALSE(invoice->hasChangedSinceSave());
}

}  // namespace
}  // namespace vantalo

namespace vantalo {
namespace {

// The e-invoice data and other extra fields go into a ninth file, one row a field,
// text guarded like the other user text; books without any keep their eight files.
TEST_F(CSVExportTest, ExtraFieldsGoIntoTheirOwnFileOnlyWhenThereAreAny) {
    // The first export runs before any extra field exists, which shows the ninth file is not
    // created for books without them.
    buildBooks();
    {
        CSVExport exporter = makeExporter();
        ASSERT_TRUE(exporter.exportIntoFolder(out.path().string()));
        EXPECT_FALSE(fs::exists(out.path() / csvExtraFieldsFileName));
    }
    AppController& a = app();
    std::shared_ptr<DXCompany> business, client;
    // Companies are visited in list order, and the last one of each kind wins. The business
    // deleted in SetUp comes first, so the business added by buildBooks replaces it.
    for (const auto& company : a.companyController().companies()) (company->isBusiness() ? business : client) = company;
    ASSERT_TRUE(business && client);
    business->setValueForKey("iban", Value(std::string("DE02 1203 0000 0000 2020 51")));
    client->setValueForKey("buyerReference", Value(std::string("=1+1")));
    // The earlier export left files in out, so the overwrite question comes up and is answered
    // with 0.
    session->ui.answer(0);  // "Overwrite Files"
    CSVExport exporter = makeExporter();
    ASSERT_TRUE(exporter.exportIntoFolder(out.path().string()));
    // The business row comes before the client row. The spaces are gone from the iban value, the
    // client value gets an apostrophe guard, and "Record UUID" is quoted for its space.
    EXPECT_EQ(readFile(out.path() / csvExtraFieldsFileName),
              "\"Record UUID\",Record,Field,Value\n" + business->uuid() + ",Business,iban,DE02120300000000202051\n" +
                  client->uuid() + ",Client,buyerReference,'=1+1\n");
}

}  // namespace
}  // namespace vantalo
