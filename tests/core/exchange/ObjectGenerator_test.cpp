/*
 * Tests the generator that fills the application with synthetic data. A fixture launches sessions
 * on one temporary data folder. One test checks when the data set counts as holding data. The
 * other replaces a saved set with a generated one, saves it and counts rows directly in the SQLite
 * store, then relaunches to check the loaded balances, taxes and invoice numbering.
 */
#include "exchange/ObjectGenerator.h"

#include <gtest/gtest.h>

#include "ExchangeSession.h"
#include "controllers/ToDoViewController.h"
#include "model/DXExpense.h"
#include "model/DXInvoice.h"
#include "model/DXToDoItem.h"
#include "model/DXTransaction.h"
#include "store/LocalStore.h"
#include "support/StoreFile.h"
#include "fakes/FixedClock.h"
#include "fakes/MemorySettings.h"

namespace vantalo {
namespace {

class ObjectGeneratorTest : public ::testing::Test {
protected:
    std::unique_ptr<test::ExchangeSession> launch() {
        auto s = std::make_unique<test::ExchangeSession>(data, settings, clock);
        EXPECT_TRUE(s->ok) << s->message;
        return s;
    }
    // Queries the saved store file directly, so the counts reflect only what was written to disk.
    int count(const std::string& sql) { return test::storeInt(data.file("Vantalo.sqlite"), sql); }

    test::TempDir data;
    MemorySettings settings;
    FixedClock clock{Date{1700000000}};
};

TEST_F(ObjectGeneratorTest, AFreshStoreHoldsNoDataAndAClientIsData) {
    auto s = launch();
    ObjectGenerator generator(s->app);
    EXPECT_FALSE(generator.dataSetHoldsData());
    // A single new client is enough for the set to count as holding data.
    s->app.companyController().createNewClient();
    EXPECT_TRUE(generator.dataSetHoldsData());
}

TEST_F(ObjectGeneratorTest, TheGeneratedSetReplacesTheOldOneAndSurvivesARelaunch) {
    GeneratorCounts counts;
    counts.businesses = 2;
    counts.clients = 3;
    counts.toDos = 2;
    counts.invoices = 2;
    counts.items = 3;
    counts.categories = 2;
    counts.expenses = 4;
    counts.tax1 = GeneratorCounts::Tax{"VAT", *Decimal::parse("8.1")};
    // Each business counts itself, three clients, 2 categories and 4 expenses. Each client counts
    // itself, 2 to-dos and 2 invoices, and each invoice counts 1 + 3 items + 2 more records. That
    // gives 2 × (1 + 3 × 15 + 6) = 104.
    EXPECT_EQ(counts.totalRecords(), 2 * (1 + 3 * (1 + 2 + 2 * (1 + 3 + 2)) + 2 + 4));
    {
        // The first session lives in its own block, so it is destroyed before the row counts read
        // the store.
        auto s = launch();
        auto old = s->app.companyController().createNewClient();
        ASSERT_TRUE(s->app.save());
        ObjectGenerator generator(s->app);
        generator.replaceDataSet(counts);
        // The client saved before the replacement is gone, the first generated business is active,
        // and nothing is left to undo.
        EXPECT_EQ(s->app.companyController().companyWithUUID(old->uuid()), nullptr);
        EXPECT_EQ(s->app.companyController().activeBusiness()->companyName(), "Business 1");
        EXPECT_FALSE(s->app.undoManager().canUndo());
        ASSERT_TRUE(s->app.save());
    }
    // The 8 companies are 2 businesses and 6 clients, numbered across businesses up to Client 6.
    // The 12 to-dos, paid invoices and charges are each 2 × 3 × 2, and the 36 line items are 12 ×
    // 3.
    EXPECT_EQ(count("select count(*) from companies"), 8);
    EXPECT_EQ(count("select count(*) from companies where companyName = 'Client 6'"), 1);
    EXPECT_EQ(count("select count(*) from todos"), 12);
    EXPECT_EQ(count("select count(*) from invoices where status = 'Paid'"), 12);
    EXPECT_EQ(count("select count(*) from invoice_line_items"), 36);
    EXPECT_EQ(count("select count(*) from transactions where transactionType = 'Charge'"), 12);
    // Since each business numbers its invoices from 1001, there are exactly two invoices numbered
    // 1001, one per business.
    EXPECT_EQ(count("select count(*) from transactions where transactionNote = 'For Invoice Number:1001'"), 2);
    EXPECT_EQ(count("select count(*) from expense_categories"), 4);
    EXPECT_EQ(count("select count(*) from expenses where category_uuid is not null"), 8);

    auto s = launch();
    AppController& app = s->app;
    EXPECT_EQ(app.companyController().businessEditorList().size(), 2u);
    for (const auto& client : app.companyController().companies()) {
        if (client->isBusiness()) continue;
        EXPECT_EQ(client->clientBalance()->text(), "0") << *client->companyName();
        EXPECT_EQ(client->defaultTax1Label(), "VAT");
        // Each client's two invoices use 1001 and 1002 of its own counter, so the next number is
        // 1003.
        EXPECT_EQ(client->nextInvoiceNumber(), 1003);
    }
    for (const auto& invoice : app.invoiceController().invoices()) {
        EXPECT_TRUE(invoice->isPaid());
        EXPECT_EQ(invoice->tax1Rate().text(), "8.1");
        EXPECT_EQ(invoice->lineItems().size(), 3u);
    }
    // Each business numbers its own invoices from 1001.
    EXPECT_EQ(app.companyController().businesses()[1]->nextInvoiceNumber(), 1007);
}

}  // namespace
}  // namespace vantalo
