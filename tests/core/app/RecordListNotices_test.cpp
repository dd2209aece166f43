/*
 * Checks that every record list in the application reports its changes through listener notices
 * complete enough to rebuild the list from them alone, and that those notices drive save tracking,
 * one-step undo of edits and a client balance index. A Mirror listener copies a list's row
 * pointers once and afterwards changes them only on notices, checking that each about-to notice is
 * paired with its done notice. The fixture's replay runs creates, a setter delete, undo, redo and
 * a replace through a list, and compares the mirror after each step. The other tests follow word
 * pairs into the save, scheme edits through undo and a reopened store, and transactions into
 * client balances.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/AppController.h"
#include "controllers/ReportViewController.h"
#include "controllers/ToDoViewController.h"
#include "model/DXExpense.h"
#include "model/DXExpenseCategory.h"
#include "model/DXInvoiceLineItem.h"
#include "model/DXReport.h"
#include "model/DXToDoItem.h"
#include "model/DXWordPair.h"
#include "numbering/SchemeEditing.h"
#include "numbering/SchemeTokens.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Settings.h"
#include "store/RecordList.h"
#include "fakes/FreshUUID.h"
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

// What a Qt item model does with a list's notices, without the toolkit: a mirror
// of row pointers changed only by the notices, checked against the list itself.
template <typename T>
class Mirror : public RecordListListener<T> {
public:
    // Takes the list's rows as they stand; from here on only notices change rows, so any change
    // the list makes without a notice shows up as a mismatch in matches().
    explicit Mirror(const RecordList<T>& list) : list_(list) {
        for (const auto& r : list_) rows.push_back(r.get());
    }
    // The about-to notice must come before the list changes, so the list still has as many rows as
    // the mirror. No other change may be open, since pending_ pairs each about-to notice with its
    // done notice.
    void recordsAboutToBeInserted(size_t position, size_t count) override {
        EXPECT_FALSE(pending_) << "an insert began inside another change";
        EXPECT_LE(position, rows.size());
        EXPECT_EQ(list_.size(), rows.size()) << "the list changed before its about-to notice";
        pending_ = true;
    }
    void recordsInserted(size_t position, size_t count) override {
        EXPECT_TRUE(pending_);
        pending_ = false;
        // The new pointers are read from the list at the noticed positions, so a wrong position or
        // count puts the wrong records in the mirror. Inserting one by one at position + i keeps
        // the list's order: position 0 and count 2 put list_[0] and then list_[1] ahead of the old
        // rows.
        for (size_t i = 0; i < count; ++i) rows.insert(rows.begin() + long(position + i), list_[position + i].get());
        ++inserts;
    }
    void recordsAboutToBeRemoved(size_t position, size_t count) override {
        EXPECT_FALSE(pending_);
        // ASSERT returns from this handler on failure, so the erase below never runs past the end
        // of rows.
        ASSERT_LE(position + count, rows.size());
        EXPECT_EQ(list_.size(), rows.size());
        pending_ = true;
    }
    void recordsRemoved(size_t position, size_t count) override {
        EXPECT_TRUE(pending_);
        pending_ = false;
        rows.erase(rows.begin() + long(position), rows.begin() + long(position + count));
        ++removals;
    }
    // A data change leaves the row count alone. It only checks that the position names the record
    // the mirror holds there, which catches stale positions after inserts or removals.
    void recordChanged(T& record, size_t position, std::string_view key, const Value&) override {
        ASSERT_LT(position, rows.size());
        EXPECT_EQ(rows[position], &record) << "data changed named the wrong row for " << key;
        ++changes;
    }
    // A replace carries no positions, so the mirror drops its rows and rebuilds them from the list
    // once the replace is done.
    void listAboutToBeReplaced() override { pending_ = true; }
    void listReplaced() override {
        pending_ = false;
        rows.clear();
        for (const auto& r : list_) rows.push_back(r.get());
    }

    // Compares pointer identity, not contents: the mirror must hold the very same record objects
    // in the same order.
    bool matches() const {
        if (rows.size() != list_.size()) return false;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i] != list_[i].get()) return false;
        return true;
    }

    std::vector<const T*> rows;
    // Counts of completed notices, which replay reads to tell the steps that moved rows from those
    // that only changed data.
    int inserts = 0, removals = 0, changes = 0;

private:
    const RecordList<T>& list_;
    bool pending_ = false;
};

class RecordListNoticesTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so dir exists before paths reads its path, and every
    // service exists before app takes it. A failed launch is reported but does not stop the
    // fixture from being built.
    RecordListNoticesTest() : paths(dir.path().string()), app(AppServices{settings, ui, paths, clock, random, log, files}) {
        LaunchResult launched = app.launch();
        EXPECT_TRUE(launched.ok()) << launched.message;
    }

    // Creates, deletes, undo and redo through the list and the records' own
    // setters; after every step the mirror must equal the list.
    template <typename T>
    void replay(RecordList<T>& list, const std::function<std::shared_ptr<T>()>& make) {
        // The mirror starts from whatever the list already holds after launch, so lists that
        // loaded records are checked too.
        Mirror<T> mirror(list);
        list.addListener(&mirror);
        UndoManager& undo = app.undoManager();
        // Each step is one undo group, so each later undo() or redo() reverses exactly one of the
        // three steps.
        auto step = [&](const char* what, const std::function<void()>& f) {
            undo.beginUndoGrouping();
            f();
            undo.endUndoGrouping();
            EXPECT_TRUE(mirror.matches()) << "after " << what;
        };
        auto first = make();
        auto second = make();
        step("the first create", [&] { list.append(first); });
        step("a create at the front", [&] { list.insert(second, 0); });
        // Deleting goes through the record's setter, so the record stays in the list and must
        // arrive as a data change. That is why changes, not removals, is checked next.
        step("a delete", [&] { first->setDeletedOn(clock.now()); });
        EXPECT_GE(mirror.changes, 1);
        // Undo runs newest first: the delete, then the front insert, then the append, which leaves
        // the list as it started.
        for (const char* what : {"undoing the delete", "undoing the front create", "undoing the first create"}) {
            undo.undo();
            EXPECT_TRUE(mirror.matches()) << "after " << what;
        }
        for (const char* what : {"redoing the first create", "redoing the front create", "redoing the delete"}) {
            undo.redo();
            EXPECT_TRUE(mirror.matches()) << "after " << what;
        }
        // After the redos the delete is in force again, and the same second object is found again
        // rather than a copy.
        EXPECT_TRUE(first->deletedOn().has_value());
        EXPECT_EQ(list.recordWithUUID(second->uuid()), second);
        // Replacing the list with a copy of its own records must go through the replace notices;
        // the mirror rebuilds and must still match.
        list.replace(std::vector(list.records()));
        EXPECT_TRUE(mirror.matches()) << "after a replace";
        // Only the two creates and their two redos insert rows (4), and only undoing the two
        // creates removes rows (2). The delete, its undo and redo, and the replace move no rows.
        EXPECT_EQ(mirror.inserts, 4);
        EXPECT_EQ(mirror.removals, 2);
        // The mirror lives in this frame, so it is taken off the list before the frame ends.
        list.removeListener(&mirror);
    }

    test::TempDir dir;
    MemorySettings settings;
    // A fixed time, so every record made in a test gets the same creation and deletion date.
    FixedClock clock{Date{1700000000}};
    SystemRandom random;
    test::ScriptedUserInterface ui;
    EnvironmentPaths paths;
    MemoryLogger log;
    PosixFileOps files;
    AppController app;
};

TEST_F(RecordListNoticesTest, EveryListCanBeFollowedByItsNoticesAlone) {
    const Date now = clock.now();
    // The active business owns the word pairs and reports replayed below, and new companies are
    // made clients of it.
    auto business = app.companyController().activeBusiness();
    ASSERT_TRUE(business);
    {
        SCOPED_TRACE("companies");
        replay<DXCompany>(app.companyController().companyList(), [&] {
            auto c = std::make_shared<DXCompany>(freshUUID(), now);
            c->setClientOfBusinessUUID(business->uuid());
            return c;
        });
    }
    // Invoices, transactions and to-dos name a client, so one is created after the company list
    // has been replayed.
    auto client = app.companyController().createNewClient();
    ASSERT_TRUE(client);
    {
        SCOPED_TRACE("invoices");
        replay<DXInvoice>(app.invoiceController().invoiceList(), [&] {
            auto i = std::make_shared<DXInvoice>(freshUUID(), now);
            i->setInvoiceOfClientUUID(client->uuid());
            return i;
        });
    }
    {
        SCOPED_TRACE("rows of an invoice");
        // The invoice joins the invoice list before its own row list is replayed, so the rows are
        // checked on an invoice the application holds.
        auto invoice = std::make_shared<DXInvoice>(freshUUID(), now);
        invoice->setInvoiceOfClientUUID(client->uuid());
        app.invoiceController().invoiceList().append(invoice);
        replay<DXInvoiceLineItem>(invoice->lineItemList(), [&] {
            auto row = std::make_shared<DXInvoiceLineItem>(freshUUID(), now);
            row->setLineItemOfInvoiceUUID(invoice->uuid());
            return row;
        });
    }
    {
        SCOPED_TRACE("line item blueprints");
        // Blueprints are built without an owning invoice UUID.
        replay<DXInvoiceLineItem>(app.invoiceController().lineItemBlueprintList(),
                                  [&] { return std::make_shared<DXInvoiceLineItem>(freshUUID(), now); });
    }
    {
        SCOPED_TRACE("transactions");
        replay<DXTransaction>(app.transactionController().transactionList(), [&] {
            auto t = std::make_shared<DXTransaction>(freshUUID(), now);
            t->setTransactionOfClientUUID(client->uuid());
            return t;
        });
    }
    {
        SCOPED_TRACE("expense categories");
        replay<DXExpenseCategory>(app.expenseController().expenseCategoryList(),
                                  [&] { return std::make_shared<DXExpenseCategory>(freshUUID(), now); });
    }
    {
        SCOPED_TRACE("expenses");
        replay<DXExpense>(app.expenseController().expenseList(),
                          [&] { return std::make_shared<DXExpense>(freshUUID(), now); });
    }
    {
        SCOPED_TRACE("to-dos");
        replay<DXToDoItem>(app.toDoViewController().toDoList(), [&] {
            auto t = std::make_shared<DXToDoItem>(freshUUID(), now);
            t->setTodoOfClientUUID(client->uuid());
            return t;
        });
    }
    {
        SCOPED_TRACE("word pairs of a business");
        replay<DXWordPair>(business->wordPairList(), [&] {
            auto p = std::make_shared<DXWordPair>(freshUUID(), now);
            p->setWordPairOfBusinessUUID(business->uuid());
            return p;
        });
    }
    {
        SCOPED_TRACE("reports");
        replay<DXReport>(app.reportViewController().reportList(), [&] {
            auto r = std::make_shared<DXReport>(freshUUID(), now);
            r->setReportOfBusinessUUID(business->uuid());
            return r;
        });
    }
}

// A list inside a record reaches the save through its owner's tracker only while
// the record is in its controller's list: a deleted business's word pairs leave
// the save with it, and come back with its undo.
TEST_F(RecordListNoticesTest, AListInsideARecordFollowsItsRecordIntoTheSave) {
    CompanyController& companies = app.companyController();
    // Saving first leaves the tracker at zero, so each count below is caused by the steps that
    // follow.
    ASSERT_TRUE(app.save());
    auto business = companies.activeBusiness();
    auto& tracker = companies.wordPairTracker();
    EXPECT_EQ(tracker.recordsNeedingSave(), 0u);
    const size_t pairsBefore = business->wordPairArray().size();
    auto pair = std::make_shared<DXWordPair>(freshUUID(), clock.now());
    pair->setWordPairOfBusinessUUID(business->uuid());
    app.undoManager().beginUndoGrouping();
    business->insertObjectInWordPairArrayAtIndex(pair, 0);
    app.undoManager().endUndoGrouping();
    // One new pair is one record needing save, and the group carries the word pair creation name.
    EXPECT_EQ(tracker.recordsNeedingSave(), 1u);
    EXPECT_EQ(app.undoManager().undoActionName(), companytext::createWordPair);

    auto at = companies.companyList().positionOf(*business);
    ASSERT_TRUE(at);
    app.undoManager().beginUndoGrouping();
    // Removing the business from the company list in its own group gives the undo below something
    // to restore.
    companies.companyList().remove(*at);
    app.undoManager().endUndoGrouping();
    EXPECT_EQ(tracker.recordsNeedingSave(), 0u) << "the pair of a business out of the list";
    // Edits to a pair whose business is out of the list do not count toward the save.
    pair->setWordPairValue(std::string("detached"));
    EXPECT_EQ(tracker.recordsNeedingSave(), 0u);

    app.undoManager().undo();  // the business comes back with its pairs
    // Restoring the business brings back its unsaved pair, so the count returns to 1 and the save
    // then clears it.
    EXPECT_EQ(tracker.recordsNeedingSave(), 1u);
    ASSERT_TRUE(app.save());
    EXPECT_EQ(tracker.recordsNeedingSave(), 0u);
    app.undoManager().undo();  // the pair's creation, after a save: written deleted
    // Undone after the save, the pair leaves the business's array, yet the next save still writes
    // it, marked deleted, after which it is unchanged since the save.
    EXPECT_EQ(business->wordPairArray().size(), pairsBefore);
    ASSERT_TRUE(app.save());
    EXPECT_TRUE(pair->deletedOn().has_value());
    EXPECT_FALSE(pair->hasChangedSinceSave());
}

// The scheme is one observed field: each edit, even one removing several tokens,
// is one undo step, marks the business for the save and tells the company list's
// followers the old scheme.
TEST_F(RecordListNoticesTest, SchemeEditsAreUndoneAsOneAndReachTheSave) {
    auto business = app.companyController().activeBusiness();
    ASSERT_TRUE(app.save());
    RecordList<DXCompany>& list = app.companyController().companyList();
    // Records only the key and the old value of each data change on the company list.
    struct Follower : RecordListListener<DXCompany> {
        std::vector<std::pair<std::string, Value>> changes;
        void recordChanged(DXCompany&, size_t, std::string_view key, const Value& old) override {
            changes.emplace_back(std::string(key), old);
        }
    } follower;
    list.addListener(&follower);
    // A copy of the scheme as it stood after the save, compared with the old values and with the
    // results of undo.
    const ValueList before = business->invoiceNumberSchemeMutableArray();
    UndoManager& undo = app.undoManager();
    auto step = [&](const std::function<void()>& f) {
        undo.beginUndoGrouping();
        f();
        undo.endUndoGrouping();
    };
    // Three edits in one group: the follower sees one change per edit (3), the first carrying the
    // untouched scheme as its old value, while the business counts once toward the save.
    step([&] {
        business->insertObjectInInvoiceNumberSchemeAtIndex(Value("INV-"), 0);
        addTokenOfType(*business, tokentype::year);
        addTokenOfType(*business, tokentype::year);
    });
    EXPECT_EQ(list.recordsNeedingSave(), 1u);
    ASSERT_EQ(follower.changes.size(), 3u);
    EXPECT_EQ(follower.changes[0].first, "invoiceNumberSchemeMutableArray");
    EXPECT_EQ(follower.changes[0].second, Value(before));
    const ValueList edited = business->invoiceNumberSchemeMutableArray();
    ASSERT_EQ(edited.size(), before.size() + 3);

    // Removing the year token type removes both year tokens at once, so the size goes from before
    // + 3 to before + 1.
    step([&] { removeTokenOfType(*business, tokentype::year); });
    EXPECT_EQ(business->invoiceNumberSchemeMutableArray().size(), before.size() + 1);
    undo.undo();
    EXPECT_EQ(business->invoiceNumberSchemeMutableArray(), edited) << "both year tokens back in one step";
    // The second undo reverses the whole first group, the prefix and both tokens together.
    undo.undo();
    EXPECT_EQ(business->invoiceNumberSchemeMutableArray(), before);
    undo.redo();
    EXPECT_EQ(business->invoiceNumberSchemeMutableArray(), edited);
    ASSERT_TRUE(app.save());
    list.removeListener(&follower);

    // A second controller over the same settings, paths and files reads the saved store read-only,
    // so the edited scheme must have been written.
    AppController reopened(AppServices{settings, ui, paths, clock, random, log, files});
    ASSERT_TRUE(reopened.launch(AppController::LaunchMode::ReadOnly).ok());
    auto stored = reopened.companyController().companyWithUUID(business->uuid());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->invoiceNumberSchemeMutableArray(), edited);
}

// The balance reads only the client's own transactions through an index kept
// by the notices; moving a transaction to another client, undoing its creation
// and deleting it must all reach the balance.
TEST_F(RecordListNoticesTest, ClientBalanceFollowsTheTransactionList) {
    auto a = app.companyController().createNewClient();
    auto b = app.companyController().createNewClient();
    ASSERT_TRUE(a && b);
    TransactionViewController& transactions = app.transactionController();
    // Each charge is created in its own undo group, so later the first undo reverses only the move
    // and the second reverses only the second charge.
    auto charge = [&](const std::shared_ptr<DXCompany>& client, const char* amount) {
        auto t = std::make_shared<DXTransaction>(freshUUID(), clock.now());
        t->setTransactionOfClientUUID(client->uuid());
        t->setTransactionType("Charge");
        t->setTransactionValue(Decimal::parse(amount).value());
        app.undoManager().beginUndoGrouping();
        transactions.addTransaction(t);
        app.undoManager().endUndoGrouping();
        return t;
    };
    auto balance = [&](const std::shared_ptr<DXCompany>& client) { return transactions.balanceOfClient(*client)->text(); };
    auto first = charge(a, "100");
    auto second = charge(a, "20.5");
    // Charges count against the client: 100 and 20.5 give -120.5 for a, while b has no
    // transactions and reads 0.
    EXPECT_EQ(balance(a), "-120.5");
    EXPECT_EQ(balance(b), "0");
    app.undoManager().beginUndoGrouping();
    // Changing a transaction's owning client must move it between clients in the index: 20.5
    // leaves a (-100) and reaches b (-20.5).
    second->setTransactionOfClientUUID(b->uuid());
    app.undoManager().endUndoGrouping();
    EXPECT_EQ(balance(a), "-100");
    EXPECT_EQ(balance(b), "-20.5");
    app.undoManager().undo();  // the move
    EXPECT_EQ(balance(a), "-120.5");
    app.undoManager().undo();  // the second charge's creation
    EXPECT_EQ(balance(a), "-100");
    EXPECT_EQ(balance(b), "0");
    // A deleted transaction no longer counts, so a's only remaining charge of 100 drops out and
    // the balance reads 0.
    first->setDeletedOn(clock.now());
    EXPECT_EQ(balance(a), "0");
}

}  // namespace
}  // namespace vantalo
