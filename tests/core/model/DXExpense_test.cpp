/*
 * Tests expense records and expense categories. It covers defaults, names drawn from the owning
 * business and category, the description text, deletion inherited from category and business, and
 * line-item category lookup. It then saves and loads through a SQLite store. ExpenseWorld extends
 * the shared model world by serving as the category lookup of its RecordContext, so records
 * resolve categories from a plain map. ExpenseStoreTest adds a temporary database whose two tables
 * are created in SetUp, before any save or load.
 */
#include "model/DXExpense.h"

#include <gtest/gtest.h>

#include "model/DXExpenseCategory.h"
#include "platform/Logger.h"
#include "store/DXDatabase.h"
#include "fakes/FreshUUID.h"
#include "support/TempDir.h"
#include "core/model/ModelWorld.h"
#include "fakes/MemoryLogger.h"

namespace vantalo {
namespace {

// The model world with expense categories held in a plain map.
struct ExpenseWorld : test::ModelWorld, ExpenseCategoryLookup {
    // Registers itself in the context as the category lookup, so records given this context find
    // categories in the categories map.
    ExpenseWorld() { context.expenseCategories = this; }

    // Creates a category owned by the given business and dated by the world clock. It is stored in
    // the map so expenseCategoryWithUUID can find it by UUID.
    std::shared_ptr<DXExpenseCategory> category(const char* name, const std::shared_ptr<DXCompany>& owner) {
        auto c = std::make_shared<DXExpenseCategory>(freshUUID(), clock.now());
        c->setName(std::string(name));
        c->setExpenseCategoryOfBusinessUUID(owner->uuid());
        c->setContext(&context);
        categories[c->uuid()] = c;
        return c;
    }
    // Creates an expense of the world's business filed under the given category. A null category
    // gives an expense with no category.
    std::shared_ptr<DXExpense> expense(const std::shared_ptr<DXExpenseCategory>& of) {
        auto e = std::make_shared<DXExpense>(freshUUID(), clock.now());
        e->setContext(&context);
        e->setExpenseOfBusinessUUID(business->uuid());
        e->setCategory(of);
        return e;
    }

    // An unknown UUID gives null.
    std::shared_ptr<DXExpenseCategory> expenseCategoryWithUUID(std::string_view uuid) const override {
        auto it = categories.find(std::string(uuid));
        return it == categories.end() ? nullptr : it->second;
    }
    // Always answers none; no test here lists the categories of a business.
    std::optional<std::vector<std::shared_ptr<DXExpenseCategory>>> expenseCategoriesOfBusinessWithUUID(
        std::string_view) const override {
        return std::nullopt;
    }

    // Keyed by category UUID.
    std::map<std::string, std::shared_ptr<DXExpenseCategory>> categories;
};

class DXExpenseTest : public ::testing::Test, protected ExpenseWorld {};

// setName with the empty text or with none keeps the previous name, here the default.
TEST_F(DXExpenseTest, ACategoryKeepsItsNameWhenGivenNoneOrTheEmptyText) {
    DXExpenseCategory c(freshUUID());
    EXPECT_EQ(c.name(), "New Category");
    c.setName(std::string());
    c.setName(std::nullopt);
    EXPECT_EQ(c.name(), "New Category");
    c.setName(std::string("Travel"));
    EXPECT_EQ(c.sourceListDescription(), "Travel");
    EXPECT_EQ(c.valueForKey("sourceListDescription"), Value("Travel"));
}

// A new expense takes its creation date as its date. It has a fixed cost of 0, quantity 1, and no
// category or note.
TEST_F(DXExpenseTest, ANewExpenseIsAFreeFixedCostDatedNow) {
    DXExpense e(freshUUID(), Date{1234});
    EXPECT_EQ(e.date(), Date{1234});
    EXPECT_TRUE(e.costTypeIsFixed());
    EXPECT_EQ(e.cost(), Decimal(0));
    EXPECT_EQ(e.quantityOfProduct(), Decimal(1));
    EXPECT_FALSE(e.category());
    EXPECT_FALSE(e.note());
}

// isCompany is set so the business is named by its company name.
TEST_F(DXExpenseTest, NamesComeFromTheBusinessAndTheCategory) {
    business->setCompanyName(std::string("Harborview"));
    business->setIsCompany(true);
    auto travel = category("Travel", business);
    auto e = expense(travel);
    EXPECT_EQ(e->business(), business);
    EXPECT_EQ(e->expenseOfBusinessName(), "Harborview");
    EXPECT_EQ(e->category(), travel);
    EXPECT_EQ(e->expenseCategoryName(), "Travel");
    EXPECT_EQ(travel->business(), business);
    // Templates and the table read them by name.
    EXPECT_EQ(e->valueForKey("expenseCategoryName"), Value("Travel"));
    EXPECT_EQ(e->valueForKey("categoryUUID"), Value(travel->uuid()));
    // Reading category by key gives an object reference to the same record, not a copy.
    Value value = e->valueForKey("category");
    const ObjectRef* ref = value.objectValue();
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->get(), travel.get());
}

// The description is "Expense: ", then the cost in dollars with two decimals and a space, then the
// note and a space, then the category name in parentheses. A missing or empty note adds nothing.
// With no category, the space after the note stays, as in "Stamps ".
TEST_F(DXExpenseTest, DescriptionShowsCostNoteAndCategoryWhenThereAreSome) {
    auto travel = category("Travel", business);
    const struct {
        const char* cost;
        std::optional<std::string> note;
        bool withCategory;
        const char* text;
    } cases[] = {
        {"12.5", std::string("Train to Bern"), true, "Expense: $12.50 Train to Bern (Travel)"},
        {"12.5", std::nullopt, true, "Expense: $12.50 (Travel)"},
        {"0", std::string("Stamps"), false, "Expense: $0.00 Stamps "},
        {"3", std::string(), false, "Expense: $3.00 "},
    };
    for (const auto& c : cases) {
        // nullptr files the expense with no category.
        auto e = expense(c.withCategory ? travel : nullptr);
        e->setFixedCost(dec(c.cost));
        e->setNote(c.note);
        EXPECT_EQ(e->description(), c.text);
    }
}

// Deleting a category or business shows in the isDeleted of the records that depend on it, yet
// their deletedOn stays none. An expense with no category follows only the business.
TEST_F(DXExpenseTest, DeletionFollowsTheCategoryAndTheBusinessWithoutMarking) {
    auto travel = category("Travel", business);
    auto filed = expense(travel);
    auto loose = expense(nullptr);
    EXPECT_FALSE(filed->isDeleted() || loose->isDeleted() || travel->isDeleted());

    travel->setDeletedOn(clock.now());
    EXPECT_TRUE(filed->isDeleted());
    EXPECT_FALSE(loose->isDeleted());
    travel->setDeletedOn(std::nullopt);

    // A deleted business hides its categories and everything filed under them,
    // and its expenses that have no category.
    business->setDeletedOn(clock.now());
    EXPECT_TRUE(travel->isDeleted());
    EXPECT_TRUE(filed->isDeleted());
    EXPECT_TRUE(loose->isDeleted());
    EXPECT_FALSE(travel->deletedOn() || filed->deletedOn() || loose->deletedOn());
    business->setDeletedOn(std::nullopt);
    EXPECT_FALSE(filed->isDeleted());

    // Marking the expense itself shows both through isDeleted and through the isDeleted key.
    filed->setDeletedOn(clock.now());
    EXPECT_TRUE(filed->isDeleted());
    EXPECT_TRUE(filed->valueForKey("isDeleted") == Value(true));
}

// The line item holds only a category UUID and finds the category through the context. An unknown
// UUID gives none for both the category and its name.
TEST_F(DXExpenseTest, ALineItemFindsItsCategoryByUUID) {
    auto travel = category("Travel", business);
    auto inv = invoice();
    auto r = row(inv, "10");
    EXPECT_FALSE(r->expenseCategory());
    r->setExpenseCategoryUUID(travel->uuid());
    EXPECT_EQ(r->expenseCategory(), travel);
    EXPECT_EQ(r->expenseCategoryName(), "Travel");
    EXPECT_EQ(r->valueForKey("expenseCategoryName"), Value("Travel"));
    r->setExpenseCategoryUUID(std::string("NO-SUCH-CATEGORY"));
    EXPECT_FALSE(r->expenseCategory());
    EXPECT_FALSE(r->expenseCategoryName());
}

// ---- the store ------------------------------------------------------------------

class ExpenseStoreTest : public DXExpenseTest {
protected:
    // Opens the database, then creates the category table before the expense table. Either ASSERT
    // stops the test if that step fails.
    void SetUp() override {
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.executeUpdate(DXExpenseCategory::newTableSQLiteCommand()));
        ASSERT_TRUE(db.executeUpdate(DXExpense::newTableSQLiteCommand()));
    }
    // Returns the first column of the first row as text, or none when the query fails or yields no
    // row.
    std::optional<std::string> text(const std::string& sql) {
        auto rs = db.executeQuery(sql);
        if (!rs || !rs->next()) return std::nullopt;
        return rs->stringForColumnIndex(0);
    }
    // Saves with update date 200; each save in these tests must be a fresh insert.
    void save(const std::shared_ptr<DXExpense>& e) {
        ASSERT_EQ(DXExpense::mapping().saveToDB(*e, db, Date{200}), SaveOutcome::Inserted);
    }
    // Loads with 900 as the load moment and the test context, so loaded expenses resolve their
    // categories through the world's map.
    DXExpense::LoadResult load() { return DXExpense::loadFromDB(db, Date{900}, &context); }

    test::TempDir dir;
    MemoryLogger log;
    // db is declared after dir and log because members are built in declaration order and db uses
    // both.
    DXDatabase db{dir.file("store.sqlite"), log};
};

// The stored category keeps its deletion date and owner, finds its business through the context,
// and comes back with no change pending.
TEST_F(ExpenseStoreTest, CategoriesLoadWithTheirBusinessAndDeletionMark) {
    auto travel = category("Travel", business);
    travel->setDeletedOn(Date{150});
    ASSERT_EQ(DXExpenseCategory::mapping().saveToDB(*travel, db, Date{200}), SaveOutcome::Inserted);
    auto loaded = DXExpenseCategory::loadFromDB(db, Date{900}, &context);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->uuid(), travel->uuid());
    EXPECT_EQ(loaded[0]->name(), "Travel");
    EXPECT_EQ(loaded[0]->expenseCategoryOfBusinessUUID(), business->uuid());
    EXPECT_EQ(loaded[0]->deletedOn(), Date{150});
    EXPECT_EQ(loaded[0]->business(), business);
    EXPECT_FALSE(loaded[0]->hasChangedSinceSave());
}

// Every field is set, with a product cost type, so both the stored columns and the full reload can
// be checked.
TEST_F(ExpenseStoreTest, SavedExpensesLoadWithEveryFieldAndTheirCategory) {
    auto travel = category("Travel", business);
    auto e = expense(travel);
    e->setDate(Date{5000.5});
    e->setNote(std::string("two\nlines"));
    e->setExpenseRelatedToInvoiceLineItemUUID(std::string("ROW"));
    e->setCostType(costtype::product);
    e->setProductCost(dec("1.333"));
    e->setQuantityOfProduct(dec("3"));
    e->setHourlyRate(dec("12.50"));
    e->setTimeInSeconds(1000);
    e->setMileageCost(dec("0.55"));
    e->setMilesTraveled(dec("12"));
    e->setFixedCost(dec("7"));
    save(e);
    EXPECT_EQ(text("select category_uuid from expenses"), travel->uuid());
    // timeInSeconds and costType must be stored as SQLite integers, and the product cost as its
    // decimal text.
    EXPECT_EQ(text("select typeof(timeInSeconds) || ' ' || typeof(costType) || ' ' || productCost from expenses"),
              "integer integer 1.333");

    auto loaded = load();
    ASSERT_FALSE(loaded.error);
    ASSERT_EQ(loaded.records.size(), 1u);
    const DXExpense& l = *loaded.records[0];
    EXPECT_EQ(l.uuid(), e->uuid());
    EXPECT_EQ(l.expenseOfBusinessUUID(), business->uuid());
    EXPECT_EQ(l.category(), travel);
    EXPECT_EQ(l.date(), Date{5000.5});
    EXPECT_EQ(l.note(), "two\nlines");
    EXPECT_EQ(l.expenseRelatedToInvoiceLineItemUUID(), "ROW");
    // For a product the cost is productCost times quantity: 1.333 × 3 = 3.999.
    EXPECT_EQ(l.cost().text(), "3.999");
    EXPECT_EQ(l.hourlyRate().text(), "12.5");
    EXPECT_EQ(l.timeInSeconds(), 1000);
    EXPECT_EQ(l.mileageCost().text(), "0.55");
    EXPECT_EQ(l.milesTraveled().text(), "12");
    EXPECT_EQ(l.fixedCost().text(), "7");
    // createdOn is the world clock at creation; updatedOn is the save date 200.
    EXPECT_EQ(l.createdOn(), clock.now());
    EXPECT_EQ(l.updatedOn(), Date{200});
    EXPECT_FALSE(l.hasChangedSinceSave());
    EXPECT_TRUE(l.hasBeenInsertedIntoDB());
}

TEST_F(ExpenseStoreTest, NoCategoryIsStoredAsTheEmptyTextAndUnknownOnesAreDropped) {
    auto loose = expense(nullptr);
    save(loose);
    // quote() shows that the column holds the empty text, not NULL.
    EXPECT_EQ(text("select quote(category_uuid) from expenses"), "''");

    auto gone = expense(nullptr);
    gone->setCategoryUUID(std::string("NO-SUCH-CATEGORY"));
    save(gone);
    // This raw row sets only uuid and costType, leaving category and date NULL.
    ASSERT_TRUE(db.executeUpdate("insert into expenses (uuid, costType) values ('NULL-CATEGORY', 1)"));

    auto loaded = load();
    ASSERT_FALSE(loaded.error);
    // There are three rows: no category, a category UUID that matches nothing, and a NULL
    // category. All three load with no category UUID and no category. records[2] below is taken to
    // be the raw row, so the test relies on rows loading in insertion order.
    ASSERT_EQ(loaded.records.size(), 3u);
    for (const auto& l : loaded.records) {
        EXPECT_FALSE(l->categoryUUID()) << l->uuid();
        EXPECT_FALSE(l->category()) << l->uuid();
    }
    // A missing date is the moment of loading: an expense always has one.
    EXPECT_EQ(loaded.records[2]->date(), Date{900});
}

// The stored costType values 0 and 5 are both rejected. The load reports an error naming the
// stored value and returns no records at all.
TEST_F(ExpenseStoreTest, AnUnknownStoredCostTypeStopsTheLoadWithItsValue) {
    for (int stored : {0, 5}) {
        // Clearing the table keeps each pass to a single row.
        ASSERT_TRUE(db.executeUpdate("delete from expenses"));
        save(expense(nullptr));
        ASSERT_TRUE(db.executeUpdate("update expenses set costType = " + std::to_string(stored)));
        auto loaded = load();
        ASSERT_TRUE(loaded.error) << stored;
        EXPECT_EQ(*loaded.error,
                  "Could not determine the costType for this line expense. costTypeIntValue:" + std::to_string(stored));
        EXPECT_TRUE(loaded.records.empty());
    }
}

}  // namespace
}  // namespace vantalo
