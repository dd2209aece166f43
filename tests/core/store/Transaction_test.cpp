/*
 * Tests Transaction, a scoped transaction over a DXDatabase. Constructing it begins the
 * transaction, and commit writes only when every statement since then succeeded. Leaving the scope
 * without a successful commit rolls back. The fixture's table refuses NULL, which gives an easy
 * failing statement.
 */
#include "store/Transaction.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/Logger.h"
#include "store/SqlResultSet.h"
#include "support/TempDir.h"
#include "fakes/MemoryLogger.h"

namespace vantalo {
namespace {

class TransactionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.executeUpdate("create table t (a integer not null)"));
    }
    // Counts rows through the same connection, outside any transaction once each scope has ended.
    int rows() { return db.intForQuery("select count(*) from t"); }

    test::TempDir dir;
    MemoryLogger log;
    DXDatabase db{dir.file("store.sqlite"), log};
};

TEST_F(TransactionTest, WritesOnlyWhenCommittedAndEveryStatementSucceeded) {
    {
        Transaction t(db);
        ASSERT_TRUE(t.began());
        db.executeUpdate("insert into t values (1)");
        EXPECT_TRUE(t.commit());
    }
    EXPECT_EQ(rows(), 1);
    {
        Transaction t(db);
        db.executeUpdate("insert into t values (2)");
        db.executeUpdate("insert into t values (null)");  // fails: not null
        db.executeUpdate("insert into t values (3)");
        // One failed statement makes commit refuse, the kept error is the NOT NULL failure, and
        // the end of the scope rolls back rows 2 and 3 as well.
        EXPECT_FALSE(t.commit());
        ASSERT_EQ(t.errors().size(), 1u);
        EXPECT_EQ(t.errors()[0].code, 19);  // SQLITE_CONSTRAINT
    }
    EXPECT_EQ(rows(), 1);
    EXPECT_FALSE(db.inTransaction());
}

TEST_F(TransactionTest, LeavingTheScopeWithoutCommitRollsBack) {
    try {
        Transaction t(db);
        db.executeUpdate("insert into t values (1)");
        // Unwinding from the exception leaves the scope uncommitted, so its insert is rolled back.
        throw std::runtime_error("a step gave up");
    } catch (const std::runtime_error&) {
    }
    {
        Transaction t(db);
        db.executeUpdate("insert into t values (2)");
    }
    // Neither scope committed, so no row remains.
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(db.inTransaction());
}

TEST_F(TransactionTest, ASecondBeginIsRefusedAndTheFirstStillCommits) {
    Transaction outer(db);
    ASSERT_TRUE(outer.began());
    {
        Transaction inner(db);
        // A begin inside an open transaction is refused and its reason kept as an error, and the
        // inner object must not end the outer transaction when it goes.
        EXPECT_FALSE(inner.began());
        EXPECT_FALSE(inner.errors().empty());
        EXPECT_FALSE(inner.commit());
    }
    EXPECT_TRUE(db.inTransaction());
    db.executeUpdate("insert into t values (1)");
    EXPECT_TRUE(outer.commit());
    EXPECT_EQ(rows(), 1);
}

// SQLite's own error code is undefined after a success; the connection answers
// from each call's result, so a success after a failure reads as no error.
TEST_F(TransactionTest, ErrorsComeFromEachCallsOwnResult) {
    EXPECT_FALSE(db.executeUpdate("insert into t values (null)"));
    EXPECT_EQ(db.lastErrorCode(), 19);
    EXPECT_NE(db.lastErrorMessage().find("NOT NULL"), std::string::npos);
    EXPECT_TRUE(db.executeUpdate("insert into t values (1)"));
    // After a success the code reads 0 and hadError is false, though SQLite's own code is
    // undefined there.
    EXPECT_EQ(db.lastErrorCode(), 0);
    EXPECT_FALSE(db.hadError());
    EXPECT_FALSE(db.executeUpdate("insert into missing values (1)"));
    // A missing table fails at prepare with code 1.
    EXPECT_EQ(db.lastErrorCode(), 1);  // SQLITE_ERROR, from the prepare
}

}  // namespace
}  // namespace vantalo
