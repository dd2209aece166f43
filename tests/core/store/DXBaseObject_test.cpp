/*
 * Exercises the record behaviour shared through DXBaseObject by way of a small subclass: identity
 * and creation, saving through a RecordMapping that inserts once and then updates only on change,
 * loading with column defaults, change marking that depends on the loading flag, undo and redo of
 * edits and deletions, and access to properties by name. The fixture opens a new local store and
 * adds temporary triggers that log every insert and update on expense_categories into a temp
 * table, so tests can count writes. It also attaches each record to a ChangeTracker bound to the
 * fixture's UndoManager. The last test checks newUUID against fixed and system random sources.
 */
#include "store/DXBaseObject.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "platform/Logger.h"
#include "platform/UndoManager.h"
#include "store/ChangeTracker.h"
#include "store/LocalStore.h"
#include "store/RecordMapping.h"
#include "support/TempDir.h"
#include "fakes/FreshUUID.h"
#include "fakes/MemoryLogger.h"
#include "fakes/SequenceRandom.h"
#include "SystemRandom.h"

namespace vantalo {
namespace {

// A minimal record kind over the expense_categories table.
class TestCategory : public DXBaseObject {
public:
    TestCategory(std::string_view uuid, Date now) : DXBaseObject(uuid, now) {}

    const std::optional<std::string>& name() const { return name_; }
    // The setter goes through setObserved with the key "name", which is how the tracker and the
    // undo manager see the edit; assigning name_ directly would skip both change marking and undo
    // registration.
    void setName(std::optional<std::string> v) { setObserved(name_, std::move(v), "name"); }

    const PropertyTable& propertyTable() const override {
        // The table is built once, on the first call, and every instance shares it. Inheriting the
        // base table first makes base keys such as uuid, createdOn and isDeleted reachable next to
        // name, which the by-name test relies on.
        static const PropertyTable table = [] {
            PropertyTable t;
            t.inherit(basePropertyTable());
            t.property<TestCategory>("name", &TestCategory::name, &TestCategory::setName);
            return t;
        }();
        return table;
    }
    const char* className() const override { return "TestCategory"; }

    // Each column is tied to a member pointer, and the save and load tests depend on these names
    // matching the expense_categories table. That includes the business uuid column, which has no
    // accessor here.
    static const RecordMapping<TestCategory>& mapping() {
        using M = RecordMapping<TestCategory>;
        static const M m(schema::expenseCategories,
                         {M::column("uuid", &TestCategory::uuid_), M::column("deletedOn", &TestCategory::deletedOn_),
                          M::column("hasChangedSinceSync", &TestCategory::hasChangedSinceSync_),
                          M::column("name", &TestCategory::name_),
                          M::column("expenseCategoryOfBusinessUUID", &TestCategory::business_),
                          M::column("createdOn", &TestCategory::createdOn_),
                          M::column("updatedOn", &TestCategory::updatedOn_)});
        return m;
    }

private:
    std::optional<std::string> name_;
    std::optional<std::string> business_;
};

class RecordBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test has its own temporary directory, so the store is always created new and the
        // open must report CreatedNew.
        auto opened = openLocalStore(dir.file(kStoreFileName), log);
        ASSERT_EQ(opened.status, StoreOpenResult::Status::CreatedNew);
        db = std::move(opened.db);
        // The log table and its triggers are temp objects, so they exist only on this connection
        // and never become part of the stored schema.
        db->executeUpdate("create temp table statements (sql text)");
        // Counts the writes a save makes.
        db->executeUpdate(
            "create temp trigger count_inserts after insert on expense_categories begin "
            "insert into statements values ('insert'); end");
        db->executeUpdate(
            "create temp trigger count_updates after update on expense_categories begin "
            "insert into statements values ('update'); end");
    }

    // Counts the logged rows of one kind, "insert" or "update". The count covers every write since
    // SetUp, including those from earlier saves in the same test.
    int writes(const char* kind) {
        return db->intForQuery("select count(*) from statements where sql = ?", {Value(kind)});
    }

    // With the tracker attached, later property changes go through change marking and undo
    // registration.
    std::shared_ptr<TestCategory> adopt(std::shared_ptr<TestCategory> r) {
        r->setObserver(&tracker);
        return r;
    }

    // Undo registration is off while loading, so the setters applied by the loader leave nothing
    // on the undo stack. Date{5000} is the loading time that fills a missing creation date, and a
    // row without a uuid gets one from the fixture's SequenceRandom.
    std::vector<std::shared_ptr<TestCategory>> reload() {
        undo.disableUndoRegistration();
        auto records = TestCategory::mapping().loadFromDB(*db, Date{5000}, {}, &random);
        for (auto& r : records) adopt(r);
        undo.enableUndoRegistration();
        return records;
    }

    test::TempDir dir;
    MemoryLogger log;
    std::unique_ptr<DXDatabase> db;
    UndoManager undo;
    // The tracker holds this flag by reference. A test that clears it simulates changes arriving
    // during loading, which must not mark records changed.
    bool finishedLoading = true;
    // Declared after undo and finishedLoading, so both exist before the tracker that refers to
    // them is built.
    ChangeTracker tracker{undo, finishedLoading};
    SequenceRandom random;  // a row without a uuid gets one from here
};

TEST_F(RecordBaseTest, NewRecordIsInsertedOnce) {
    auto r = adopt(std::make_shared<TestCategory>(freshUUID(), Date{100}));
    EXPECT_EQ(r->uuid().size(), 36u);
    EXPECT_TRUE(r->hasChangedSinceSave());
    EXPECT_FALSE(r->hasBeenInsertedIntoDB());
    // The first save inserts the row and stamps updatedOn with the save time 200. The second save,
    // at 300, finds nothing changed and writes nothing, so updatedOn stays 200.
    EXPECT_EQ(TestCategory::mapping().saveToDB(*r, *db, Date{200}), SaveOutcome::Inserted);
    EXPECT_EQ(TestCategory::mapping().saveToDB(*r, *db, Date{300}), SaveOutcome::Nothing);
    EXPECT_EQ(writes("insert"), 1);
    EXPECT_EQ(writes("update"), 0);
    EXPECT_EQ(r->updatedOn(), Date{200});
}

TEST_F(RecordBaseTest, EditAfterLoadingWritesOneUpdateWithNewTimeStamp) {
    auto r = adopt(std::make_shared<TestCategory>(freshUUID(), Date{100}));
    r->setName("Travel");
    TestCategory::mapping().saveToDB(*r, *db, Date{200});

    // reload reads the saved row back as a new object, whose flags must show it as stored and
    // unchanged.
    auto loaded = reload();
    ASSERT_EQ(loaded.size(), 1u);
    auto& l = loaded[0];
    EXPECT_FALSE(l->hasChangedSinceSave());
    EXPECT_TRUE(l->hasBeenInsertedIntoDB());
    EXPECT_EQ(l->name(), "Travel");
    EXPECT_EQ(l->createdOn(), Date{100});

    l->setName("Meals");
    EXPECT_TRUE(l->hasChangedSinceSave());
    // The edit leads to a single UPDATE that carries the save time 900 as updatedOn. The repeat at
    // 901 writes nothing, so the stored stamp stays 900.
    EXPECT_EQ(TestCategory::mapping().saveToDB(*l, *db, Date{900}), SaveOutcome::Updated);
    EXPECT_EQ(TestCategory::mapping().saveToDB(*l, *db, Date{901}), SaveOutcome::Nothing);
    EXPECT_EQ(writes("update"), 1);
    EXPECT_EQ(db->doubleForQuery("select updatedOn from expense_categories"), 900);
    EXPECT_EQ(db->stringForQuery("select name from expense_categories"), "Meals");
}

TEST_F(RecordBaseTest, ChangesWhileLoadingDoNotMarkRecords) {
    auto r = adopt(std::make_shared<TestCategory>(freshUUID(), Date{100}));
    TestCategory::mapping().saveToDB(*r, *db, Date{200});
    // Because the tracker reads the flag through its reference, changing it after construction
    // affects the next setter call.
    finishedLoading = false;
    r->setName("set by a loader");
    EXPECT_FALSE(r->hasChangedSinceSave());
}

TEST_F(RecordBaseTest, DeletedThenUndeletedBeforeSaveIsWrittenWithoutMark) {
    auto r = adopt(std::make_shared<TestCategory>(freshUUID(), Date{100}));
    // Setting and then clearing the deletion date before the first save leaves no trace: the
    // insert stores a NULL deletedOn.
    r->setDeletedOn(Date{150});
    EXPECT_TRUE(r->isDeleted());
    r->setDeletedOn(std::nullopt);
    TestCategory::mapping().saveToDB(*r, *db, Date{200});
    auto rs = db->executeQuery("select deletedOn from expense_categories");
    ASSERT_TRUE(rs->next());
    EXPECT_TRUE(rs->columnIndexIsNull(0));
}

TEST_F(RecordBaseTest, LoadingAppliesTheColumnMappingRules) {
    // The first row has deletedOn 0 and NULL dates, and the second has a NULL uuid, so loading
    // must apply its defaulting rules to each.
    db->executeUpdate(
        "insert into expense_categories (uuid, deletedOn, name, createdOn, updatedOn) values "
        "('A', 0, NULL, NULL, 0), (NULL, 42.5, 'x', 7, 8)");
    auto loaded = reload();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0]->uuid(), "A");
    EXPECT_FALSE(loaded[0]->isDeleted());                 // deletedOn 0 is no date
    EXPECT_EQ(loaded[0]->name(), std::nullopt);           // NULL text is none
    EXPECT_EQ(loaded[0]->createdOn(), Date{5000});        // no creation date: the loading time
    EXPECT_EQ(loaded[0]->updatedOn(), std::nullopt);
    EXPECT_EQ(loaded[1]->uuid().size(), 36u);             // no uuid: a fresh one
    EXPECT_EQ(loaded[1]->deletedOn(), Date{42.5});
    EXPECT_EQ(loaded[1]->createdOn(), Date{7});
}

TEST_F(RecordBaseTest, UndoAndRedoOfEditAndDeletion) {
    auto r = adopt(std::make_shared<TestCategory>(freshUUID(), Date{100}));
    r->setName("Travel");
    TestCategory::mapping().saveToDB(*r, *db, Date{200});
    // Clearing the undo stack drops the actions recorded for the first setName, so the next undo
    // reaches only the edit below.
    undo.removeAllActions();

    r->setName("Meals");
    // Ending the event closes the group so it gets its name, "Edit" for a property change and
    // "Delete" for a deletion date.
    undo.endEvent();
    EXPECT_EQ(undo.undoActionName(), "Edit");
    // The save clears the changed mark, which lets the test show that undo sets it again.
    TestCategory::mapping().saveToDB(*r, *db, Date{300});
    EXPECT_FALSE(r->hasChangedSinceSave());
    undo.undo();
    EXPECT_EQ(r->name(), "Travel");
    EXPECT_TRUE(r->hasChangedSinceSave());  // undo marks the record changed again
    undo.redo();
    EXPECT_EQ(r->name(), "Meals");

    r->setDeletedOn(Date{400});
    undo.endEvent();
    EXPECT_EQ(undo.undoActionName(), "Delete");
    undo.undo();
    EXPECT_FALSE(r->isDeleted());
    EXPECT_EQ(undo.redoActionName(), "Delete");
    undo.redo();
    EXPECT_EQ(r->deletedOn(), Date{400});
}

TEST_F(RecordBaseTest, PropertiesAreReachableByName) {
    // A plain uuid "U" is kept as given, as the last check shows.
    auto r = adopt(std::make_shared<TestCategory>(std::string("U"), Date{100}));
    EXPECT_EQ(r->setValueForKey("name", Value("Rent")), SetValueResult::Ok);
    EXPECT_EQ(r->valueForKey("name"), Value("Rent"));
    // An empty Value clears an optional text property to none.
    EXPECT_EQ(r->setValueForKey("name", Value()), SetValueResult::Ok);
    EXPECT_EQ(r->name(), std::nullopt);
    EXPECT_EQ(r->setValueForKey("nope", Value(1)), SetValueResult::UnknownKey);
    // isDeleted can be read by name but not set, and createdOn refuses a text because it takes a
    // date.
    EXPECT_EQ(r->setValueForKey("isDeleted", Value(true)), SetValueResult::ReadOnly);
    EXPECT_EQ(r->setValueForKey("createdOn", Value("soon")), SetValueResult::WrongType);
    EXPECT_EQ(r->valueForKey("uuid"), Value("U"));
}

// Every identity is drawn from the random source it is given: a fixed sequence
// gives the same uuids on every run, and the system's source gives distinct
// ones, all in the stored form (36 upper-case characters, version 4).
TEST(NewUUIDTest, AFixedSequenceGivesFixedUUIDsAndTheSystemSourceDistinctOnes) {
    // Two sources with the same seed give the same sequence, and a different seed gives a
    // different one.
    SequenceRandom first(1), again(1), other(2);
    const std::string uuid = newUUID(first);
    EXPECT_EQ(uuid, "6C59883C-DB85-485E-BE01-1681C53A73B4");
    EXPECT_EQ(newUUID(again), uuid);
    // Drawing from first again advances its sequence, so the second uuid differs from the first.
    EXPECT_NE(newUUID(first), uuid);
    EXPECT_NE(newUUID(other), uuid);

    // Upper-case hex in groups of 8-4-4-4-12, with the version digit 4 and a variant digit of 8,
    // 9, A or B.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    SystemRandom system;
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        std::string id = newUUID(system);
        ASSERT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    // All 1000 uuids must be distinct.
    EXPECT_EQ(seen.size(), 1000u);
    // Two sources of the system share no sequence (a generator seeded once could).
    SystemRandom second;
    EXPECT_EQ(seen.count(newUUID(second)), 0u);
}

}  // namespace
}  // namespace vantalo
