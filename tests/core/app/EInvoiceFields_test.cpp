// The electronic-invoice fields kept in the store's side table: saved with their
// records, loaded back, undone like any field, and harmless to a store without
// the table.
#include <gtest/gtest.h>

#include "app/AppController.h"
#include "controllers/InvoiceViewController.h"
#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"
#include "model/EInvoiceFields.h"
#include "platform/UndoManager.h"
#include "store/LocalStore.h"
#include "support/ScriptedUserInterface.h"
#include "support/StoreFile.h"
#include "support/TempDir.h"
#include "EnvironmentPaths.h"
#include "PosixFileOps.h"
#include "SystemRandom.h"
#include "fakes/FixedClock.h"
#include "fakes/MemoryLogger.h"
#include "fakes/MemorySettings.h"

namespace vantalo {
namespace {

namespace f = einvoicefield;

struct Session {
    Session(const test::TempDir& dir, MemorySettings& settings, FixedClock& clock)
        : paths(dir.path().string()), app(AppServices{settings, ui, paths, clock, random, log, files}) {
        LaunchResult launched = app.launch();
        // A failed launch is recorded with its message, but the fixture still goes on to run the
        // test body.
        EXPECT_TRUE(launched.ok()) << launched.message;
    }
    test::ScriptedUserInterface ui;
    EnvironmentPaths paths;
    MemoryLogger log;
    PosixFileOps files;
    SystemRandom random;
    // app is declared after every member it is handed references to, so those members are
    // constructed before it and destroyed after it.
    AppController app;
};

class EInvoiceFieldsStoreTest : public ::testing::Test {
protected:
    // A fresh EnvironmentPaths over the same temp dir gives the same store file each Session
    // opens, so these helpers read exactly what the app wrote.
    std::string store() { return storePath(EnvironmentPaths(dir.path().string())); }
    int count(const std::string& sql) { return test::storeInt(store(), sql); }
    // Yields the text of the first matching cell; the tests expect std::nullopt when the record
    // has no row for that field name.
    std::optional<std::string> stored(const std::string& uuid, const std::string& name) {
        return test::firstCell(store(), "select fieldValue from einvoice_fields where recordUUID = '" + uuid +
                                            "' and fieldName = '" + name + "'")
            .text;
    }
    // An empty string from storeExec counts as success; otherwise the failing SQL is printed with
    // the assertion.
    void exec(const std::string& sql) { ASSERT_EQ(test::storeExec(store(), sql), "") << sql; }

    // A business with its VAT id, a client with its Leitweg-ID, an invoice with a
    // service date and a row with a unit, saved.
    void writeOneOfEach(Session& s) {
        auto business = s.app.companyController().activeBusiness();
        business->setValueForKey("vatID", Value(std::string("DE123456789")));
        auto client = s.app.companyController().createNewClient();
        client->setValueForKey("buyerReference", Value(std::string("04011000-12345-34")));
        auto invoice = s.app.invoiceController().createNewInvoiceInstanceForClient(*client);
        s.app.invoiceController().insertObjectInInvoicesAtIndex(invoice, 0);
        invoice->setValueForKey("serviceDate", Value(std::string("2026-01-31")));
        // A fixed UUID lets the test look the row's side field up by "ROW-1" without reading it
        // back from the invoice.
        auto row = std::make_shared<DXInvoiceLineItem>(std::string("ROW-1"), clock.now());
        // The row is linked to its invoice by UUID and added to it before unitCode is set, so the
        // edit lands on a row the invoice already holds.
        row->setLineItemOfInvoiceUUID(invoice->uuid().str());
        invoice->addLineItem(row);
        row->setValueForKey("unitCode", Value(std::string("DAY")));
        // The UUIDs are kept in the fixture because the checks run in later Sessions or straight
        // against the store file.
        businessUUID = business->uuid();
        clientUUID = client->uuid();
        invoiceUUID = invoice->uuid();
        ASSERT_TRUE(s.app.save());
    }

    test::TempDir dir;
    MemorySettings settings;
    FixedClock clock{Date{1700000000}};
    std::string businessUUID, clientUUID, invoiceUUID;
};

TEST_F(EInvoiceFieldsStoreTest, FieldsAreSavedInTheSideTableAndLoadedBack) {
    {
        Session s(dir, settings, clock);
        writeOneOfEach(s);
    }
    // Opening and saving leaves the store at schema version 7.
    EXPECT_EQ(count("select version from schema_info"), 7);
    EXPECT_EQ(stored(businessUUID, "vatID"), "DE123456789");
    EXPECT_EQ(stored(clientUUID, "buyerReference"), "04011000-12345-34");
    EXPECT_EQ(stored(invoiceUUID, "serviceDate"), "2026-01-31");
    EXPECT_EQ(stored("ROW-1", "unitCode"), "DAY");

    Session s(dir, settings, clock);
    auto business = s.app.companyController().companyWithUUID(businessUUID);
    auto client = s.app.companyController().companyWithUUID(clientUUID);
    auto invoice = s.app.invoiceController().invoiceWithUUID(invoiceUUID);
    ASSERT_TRUE(business && client && invoice);
    EXPECT_EQ(business->sideField(f::vatID), "DE123456789");
    EXPECT_EQ(client->sideField(f::buyerReference), "04011000-12345-34");
    EXPECT_EQ(invoice->sideField(f::serviceDate), "2026-01-31");
    ASSERT_EQ(invoice->lineItems().size(), 1u);
    EXPECT_EQ(invoice->lineItems()[0]->unitCode(), "DAY");
    // Loaded values are no edits.
    EXPECT_FALSE(business->hasChangedSinceSave());
    EXPECT_FALSE(invoice->lineItems()[0]->hasChangedSinceSave());
}

// A store written by a release without the side table opens, gets the table,
// and its records load as before.
TEST_F(EInvoiceFieldsStoreTest, AStoreWithoutTheSideTableGetsIt) {
    { Session s(dir, settings, clock); }
    // Dropping the table after a first launch makes the file look like one from a release that
    // never had it.
    exec("drop table einvoice_fields");
    {
        Session s(dir, settings, clock);
        // The records from the first launch still load once the table is recreated: exactly one
        // company is there.
        ASSERT_EQ(s.app.companyController().companies().size(), 1u);
        writeOneOfEach(s);
    }
    EXPECT_EQ(stored(businessUUID, "vatID"), "DE123456789");
}

TEST_F(EInvoiceFieldsStoreTest, AnEditIsUndoneAndTheUndoneValueIsSaved) {
    {
        Session s(dir, settings, clock);
        writeOneOfEach(s);
    }
    {
        Session s(dir, settings, clock);
        auto business = s.app.companyController().companyWithUUID(businessUUID);
        UndoManager& undo = s.app.undoManager();
        // Both edits share one undo group, so the single undo below reverts both of them together.
        undo.beginUndoGrouping();
        business->setValueForKey("vatID", Value(std::string("DE999999999")));
        business->setValueForKey("iban", Value(std::string("DE02120300000000202051")));
        undo.endUndoGrouping();
        EXPECT_TRUE(business->hasChangedSinceSave());
        ASSERT_TRUE(undo.canUndo());
        undo.undo();
        EXPECT_EQ(business->sideField(f::vatID), "DE123456789");
        // iban had no value before the group, so undoing it leaves the field absent rather than
        // empty.
        EXPECT_EQ(business->sideField(f::iban), std::nullopt);
        // Setting an empty Value clears the field, and the save then deletes its side row instead
        // of storing an empty value.
        business->setValueForKey("vatID", Value());
        ASSERT_TRUE(s.app.save());
    }
    EXPECT_EQ(stored(businessUUID, "vatID"), std::nullopt);
    EXPECT_EQ(count("select count(*) from einvoice_fields where recordUUID = '" + businessUUID + "'"), 0);
    // Clearing the business's field does not touch the client's row.
    EXPECT_EQ(stored(clientUUID, "buyerReference"), "04011000-12345-34");
}

// A save whose side rows fail is rolled back whole, and the next save writes the
// record and its fields again.
TEST_F(EInvoiceFieldsStoreTest, AFailedSideRowRollsTheSaveBackAndTheNextSaveWritesIt) {
    { Session s(dir, settings, clock); }
    // The trigger aborts every insert into einvoice_fields, which stands in for a failed write of
    // the side rows.
    exec("create trigger refuse before insert on einvoice_fields begin select raise(abort, 'disk full'); end");
    Session s(dir, settings, clock);
    auto business = s.app.companyController().activeBusiness();
    business->setValueForKey("vatID", Value(std::string("DE123456789")));
    business->setCompanyName(std::string("Renamed"));
    EXPECT_FALSE(s.app.save());
    // The company rename shares the failed save's transaction, so it is not in the store either.
    EXPECT_EQ(count("select count(*) from companies where companyName = 'Renamed'"), 0);
    exec("drop trigger refuse");
    // The edits are still pending after the failed save, so this save writes both the rename and
    // the side field without their being set again.
    EXPECT_TRUE(s.app.save());
    EXPECT_EQ(stored(business->uuid(), "vatID"), "DE123456789");
    EXPECT_EQ(count("select count(*) from companies where companyName = 'Renamed'"), 1);
}

}  // namespace
}  // namespace vantalo
