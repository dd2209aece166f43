/*
 * Tests SqlDatabase, the SQLite wrapper, and the DXDatabase built on it, through a fixture that
 * opens a fresh file in a temporary directory and logs to memory. Queries return a result set read
 * row by row with next(), or null on failure. Updates return success, and the single-value helpers
 * read one column of the first row. The tests cover reading NULL and each storage class, binding
 * each Value kind, transactions, error logging, statement caching and retries while the file is
 * busy.
 */
#include "store/SqlDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/Logger.h"
#include "store/DXDatabase.h"
#include "store/SqlResultSet.h"
#include "support/TempDir.h"
#include "fakes/MemoryLogger.h"

namespace vantalo {
namespace {

class SqlDatabaseTest : public ::testing::Test {
protected:
    // Column v is declared without a type, so it has no affinity and keeps each bound value in the
    // storage class the binding chose.
    void SetUp() override {
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.executeUpdate("create table t (a text, b integer, c real, d blob, v)"));
    }
    // Members are built in order: dir comes before db, whose path is taken from it, and log comes
    // before db, which is given it.
    test::TempDir dir;
    MemoryLogger log;
    SqlDatabase db{dir.file("store.sqlite"), log};
};

TEST_F(SqlDatabaseTest, QueryWithoutRowsClosesAtFirstNext) {
    auto rs = db.executeQuery("select * from t");
    ASSERT_TRUE(rs);
    // next() on an empty result returns false and closes the set at once.
    EXPECT_FALSE(rs->next());
    EXPECT_TRUE(rs->isClosed());
}

TEST_F(SqlDatabaseTest, NullColumnsReadAsNoneAndEmptyBuffer) {
    // Four empty Values bind NULL, and the unbound column v is NULL too.
    ASSERT_TRUE(db.executeUpdate("insert into t (a, b, c, d) values (?, ?, ?, ?)", {Value(), Value(), Value(), Value()}));
    auto rs = db.executeQuery("select * from t");
    ASSERT_TRUE(rs->next());
    // A NULL reads as no string, an empty blob and an int of 0.
    EXPECT_EQ(rs->stringForColumn("a"), std::nullopt);
    EXPECT_TRUE(rs->dataForColumn("d").empty());
    EXPECT_EQ(rs->intForColumn("b"), 0);
}

// Loading reads texts without asking the column's type first: NULL must still
// read as none and an empty text as an empty text, whatever kind a column holds.
TEST_F(SqlDatabaseTest, TextWithoutCopyTellsNullFromEmptyInEveryKind) {
    struct Case {
        const char* sql;
        std::optional<std::string> text;
    };
    // Numbers read as their decimal text, the blob x'414243' reads as its three bytes, and a NULL
    // cast to text is still none.
    const Case cases[] = {
        {"select null", std::nullopt}, {"select ''", ""},         {"select 'abc'", "abc"},
        {"select 12", "12"},           {"select 2.5", "2.5"},     {"select x'414243'", "ABC"},
        {"select cast(null as text)", std::nullopt},
    };
    for (const auto& c : cases) {
        auto rs = db.executeQuery(c.sql);
        ASSERT_TRUE(rs && rs->next()) << c.sql;
        auto text = rs->textNoCopyForColumnIndex(0);
        EXPECT_EQ(text ? std::optional<std::string>(std::string(*text)) : std::nullopt, c.text) << c.sql;
        // Each query has one column, so index 1 is out of range and reads as none.
        EXPECT_EQ(rs->textNoCopyForColumnIndex(1), std::nullopt) << c.sql;  // no such column
    }
}

TEST_F(SqlDatabaseTest, ColumnNamesMatchWithoutCase) {
    ASSERT_TRUE(db.executeUpdate("insert into t (a) values (?)", {Value("x")}));
    auto rs = db.executeQuery("select a from t");
    ASSERT_TRUE(rs->next());
    EXPECT_EQ(rs->columnIndexForName("A"), 0);
    EXPECT_EQ(rs->stringForColumn("A"), "x");
    // An unknown name gives -1 and logs a warning, and a string read by that name gives none.
    EXPECT_EQ(rs->columnIndexForName("missing"), -1);
    EXPECT_TRUE(log.contains("Warning: I could not find the column named 'missing'."));
    EXPECT_EQ(rs->stringForColumn("missing"), std::nullopt);
}

// Each value kind lands in the storage class the store relies on (v has no affinity).
TEST_F(SqlDatabaseTest, BindsEachKindByTheBindingRules) {
    // 9007199254740993 is 2^53 + 1, which no double holds, so reading back that exact text shows
    // the integer was bound whole. A Decimal binds as text in its shortest form, 12.50 as 12.5,
    // and a Date binds as real seconds since 1970.
    const struct {
        Value value;
        const char* sqlType;
        const char* text;
    } cases[] = {
        {Value(true), "integer", "1"},
        {Value(false), "integer", "0"},
        {Value(int64_t(9007199254740993LL)), "integer", "9007199254740993"},
        {Value(2.5), "real", "2.5"},
        {Value(*Decimal::parse("12.50")), "text", "12.5"},
        {Value("hello"), "text", "hello"},
        {Value(Date{1700000000.25}), "real", "1700000000.25"},
        {Value(Bytes{1, 2, 3}), "blob", "\x01\x02\x03"},
        {Value(), "null", nullptr},
    };
    for (const auto& c : cases) {
        // Clearing the table first leaves a single row, so each single-value query reads only this
        // case.
        ASSERT_TRUE(db.executeUpdate("delete from t"));
        ASSERT_TRUE(db.executeUpdate("insert into t (v) values (?)", {c.value})) << c.value.description();
        EXPECT_EQ(db.stringForQuery("select typeof(v) from t"), c.sqlType) << c.value.description();
        // stringForQuery reads each stored value as text, and NULL as none.
        EXPECT_EQ(db.stringForQuery("select v from t"), c.text ? std::optional<std::string>(c.text) : std::nullopt);
    }
}

TEST_F(SqlDatabaseTest, DatesRoundTripAndZeroIsTheEpoch) {
    Date when{1234567890.5};
    ASSERT_TRUE(db.executeUpdate("insert into t (c) values (?)", {Value(when)}));
    auto rs = db.executeQuery("select c from t");
    ASSERT_TRUE(rs->next());
    // dateForColumn gives an optional Date, here equal to the one bound.
    EXPECT_EQ(rs->dateForColumn("c"), when);
    rs->close();
    ASSERT_TRUE(db.executeUpdate("update t set c = 0"));
    rs = db.executeQuery("select c from t");
    ASSERT_TRUE(rs->next());
    // A stored 0 reads as the epoch itself, not as no date.
    EXPECT_EQ(rs->dateForColumn("c")->secondsSince1970, 0);
}

TEST_F(SqlDatabaseTest, CommitWithoutTransactionFails) {
    EXPECT_FALSE(db.inTransaction());
    // commit with no open transaction fails and leaves the state unchanged.
    EXPECT_FALSE(db.commit());
    EXPECT_FALSE(db.inTransaction());
    EXPECT_TRUE(db.beginTransaction());
    EXPECT_TRUE(db.inTransaction());
    // An open transaction counts as the connection being in use.
    EXPECT_TRUE(db.inUse());
    EXPECT_TRUE(db.rollback());
    EXPECT_FALSE(db.inTransaction());
}

TEST_F(SqlDatabaseTest, FailedStatementsAreResultsAndLogged) {
    db.logsErrors = true;
    EXPECT_EQ(db.executeQuery("select * from nowhere"), nullptr);
    // With logsErrors set, a failing prepare logs the SQLite code and message, then the query
    // text.
    EXPECT_TRUE(log.contains("DB Error: 1 \"no such table: nowhere\""));
    EXPECT_TRUE(log.contains("DB Query: select * from nowhere"));
    // The statement has one placeholder and no value, so it fails, and the count of 0 shows
    // nothing was written.
    EXPECT_FALSE(db.executeUpdate("insert into t (a) values (?)", {}));  // a value is missing
    EXPECT_EQ(db.intForQuery("select count(*) from t"), 0);
}

TEST_F(SqlDatabaseTest, CachedStatementsAreReused) {
    // With caching on, the repeated sum query runs twice and gives the same total, 0 + 1 + 2 = 3.
    db.setShouldCacheStatements(true);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(db.executeUpdate("insert into t (b) values (?)", {Value(i)}));
    EXPECT_EQ(db.intForQuery("select sum(b) from t"), 3);
    EXPECT_EQ(db.intForQuery("select sum(b) from t"), 3);
    db.setShouldCacheStatements(false);
    EXPECT_EQ(db.intForQuery("select count(*) from t"), 3);
}

TEST_F(SqlDatabaseTest, SingleValueQueriesWithoutRowsGiveDefaults) {
    EXPECT_EQ(db.stringForQuery("select a from t"), std::nullopt);
    EXPECT_EQ(db.intForQuery("select b from t"), 0);
    EXPECT_EQ(db.doubleForQuery("select c from t"), 0.0);
    EXPECT_FALSE(db.boolForQuery("select b from t"));
    EXPECT_TRUE(db.dataForQuery("select d from t").empty());
    // None of these empty reads breaks the connection.
    EXPECT_TRUE(db.goodConnection());
}

// A second connection holds an exclusive lock, so every attempt answers busy: with
// a retry limit of 3 the layer gives up at its fifth attempt.
TEST_F(SqlDatabaseTest, BusyFileGivesUpAtFifthAttemptWithRetryLimitThree) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dir.file("store.sqlite").c_str(), &other), SQLITE_OK);
    // The other connection's exclusive transaction stays open, so the tested connection cannot
    // write.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; insert into t (b) values (1);", nullptr, nullptr, nullptr),
              SQLITE_OK);

    // Here busyRetryTimeout acts as a limit on retries, and lastOperationAttempts counts every
    // attempt of the last call.
    db.busyRetryTimeout = 3;
    EXPECT_FALSE(db.executeUpdate("insert into t (b) values (?)", {Value(2)}));
    EXPECT_EQ(db.lastOperationAttempts(), 5);
    // The busy message names the file's path.
    EXPECT_TRUE(log.contains("Database busy (" + dir.file("store.sqlite") + ")"));
    EXPECT_TRUE(log.contains("Database busy"));

    SqlDatabase fresh(dir.file("store.sqlite"), log);
    ASSERT_TRUE(fresh.open());
    fresh.busyRetryTimeout = 3;
    // A fresh connection fails earlier, while preparing, and still makes 5 attempts.
    EXPECT_EQ(fresh.executeQuery("select * from t"), nullptr);  // busy while preparing
    EXPECT_EQ(fresh.lastOperationAttempts(), 5);

    // Once the other connection rolls back and closes, the same insert succeeds.
    sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(db.executeUpdate("insert into t (b) values (?)", {Value(2)}));
}

TEST(DXDatabaseTest, CollectsErrorsUntilTheNextBegin) {
    test::TempDir dir;
    MemoryLogger log;
    DXDatabase db(dir.file("store.sqlite"), log);
    ASSERT_TRUE(db.open());
    // DXDatabase turns error logging on by itself.
    EXPECT_TRUE(db.logsErrors);
    ASSERT_TRUE(db.beginTransaction());
    db.executeUpdate("create table t (a text)");
    db.executeUpdate("insert into nowhere values (1)");
    db.executeUpdate("insert into t (a) values ('ok')");
    // Of the three statements only the insert into a missing table fails, so exactly one error is
    // kept, with code 1 and SQLite's message.
    EXPECT_TRUE(db.hadErrorDuringTransaction());
    ASSERT_EQ(db.transactionErrors().size(), 1u);
    EXPECT_EQ(db.transactionErrors()[0].code, 1);
    EXPECT_EQ(db.transactionErrors()[0].message, "no such table: nowhere");
    ASSERT_TRUE(db.rollback());
    ASSERT_TRUE(db.beginTransaction());
    // beginTransaction clears the errors kept from the transaction before it.
    EXPECT_FALSE(db.hadErrorDuringTransaction());
    ASSERT_TRUE(db.commit());
}

}  // namespace
}  // namespace vantalo
