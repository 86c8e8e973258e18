// The SQLite statement wrapper's own checks: what it refuses to run, and how it says why.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>
#include <string>

#include "sqlite_statement.h"

namespace qf::server {
namespace {

// Drives SqliteStatement against a fresh in-memory database for each test and checks the code Step
// returns together with the text Error gives. The table's unique text column makes a repeated
// insert a real constraint failure. Rows counts through a second statement on the same connection,
// which shows whether a refused step left the table alone.
class SqliteStatementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    // With extended codes on, SQLite reports a duplicate as SQLITE_CONSTRAINT_UNIQUE, not as the
    // general SQLITE_CONSTRAINT.
    sqlite3_extended_result_codes(db_, 1);
    ASSERT_EQ(
        sqlite3_exec(db_, "CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT NOT NULL UNIQUE)", nullptr, nullptr, nullptr),
        SQLITE_OK);
  }
  void TearDown() override { sqlite3_close(db_); }

  std::int64_t Rows() {
    SqliteStatement count(db_, "SELECT count(*) FROM t");
    EXPECT_EQ(count.Step(), SQLITE_ROW);
    return count.ColInt(0);
  }

  sqlite3* db_ = nullptr;
};

TEST_F(SqliteStatementTest, AFinishedOrFailedStatementIsNotRunAgainUntilReset) {
  SqliteStatement insert(db_, "INSERT INTO t (v) VALUES (?1)");
  ASSERT_TRUE(insert.Prepared()) << insert.Error();
  EXPECT_EQ(insert.Text(1, "a").Step(), SQLITE_DONE);
  EXPECT_EQ(insert.Step(), SQLITE_MISUSE) << "SQLite would have inserted the row a second time";
  EXPECT_NE(insert.Error().find("after it finished"), std::string::npos) << insert.Error();
  EXPECT_EQ(Rows(), 1);

  insert.Reset();
  // The first step's row is still in the table, so the same value now breaks the UNIQUE rule.
  EXPECT_EQ(insert.Text(1, "a").Step(), SQLITE_CONSTRAINT_UNIQUE);
  EXPECT_EQ(insert.Step(), SQLITE_CONSTRAINT_UNIQUE) << "a failed statement answers its failure again";
  EXPECT_NE(insert.Error().find("UNIQUE"), std::string::npos) << insert.Error();

  insert.Reset();
  EXPECT_EQ(insert.Error(), "");
  EXPECT_EQ(insert.Text(1, "b").Step(), SQLITE_DONE);
  EXPECT_EQ(Rows(), 2);
}

TEST_F(SqliteStatementTest, ABadBindingOrTextStopsTheStepAndSaysWhy) {
  SqliteStatement insert(db_, "INSERT INTO t (v) VALUES (?1)");
  // The SQL has one parameter, so index 2 does not exist. The failed Int is remembered through the
  // chain and Step returns it, although Text(1) was fine.
  EXPECT_EQ(insert.Text(1, "c").Int(2, 5).Step(), SQLITE_RANGE);
  EXPECT_NE(insert.Error().find("out of range"), std::string::npos) << insert.Error();
  EXPECT_EQ(Rows(), 0) << "the statement did not run with a parameter missing";

  SqliteStatement broken(db_, "SELEC v FROM t");
  EXPECT_FALSE(broken.Prepared());
  EXPECT_EQ(broken.Step(), SQLITE_ERROR);
  EXPECT_NE(broken.Error().find("syntax error"), std::string::npos) << broken.Error();
  broken.Reset();
  EXPECT_EQ(broken.Step(), SQLITE_ERROR) << "a statement that never prepared stays refused";
}

TEST_F(SqliteStatementTest, ColumnsReadOnlyInARowAndAUseEndsWithTheStatementReset) {
  ASSERT_EQ(sqlite3_exec(db_, "INSERT INTO t (v) VALUES ('x'), ('y')", nullptr, nullptr, nullptr), SQLITE_OK);
  SqliteStatement select(db_, "SELECT v, k FROM t WHERE k >= ?1 ORDER BY k");
  EXPECT_TRUE(select.IsNull(0)) << "no row yet";
  EXPECT_EQ(select.ColInt(1), 0);
  {
    SqliteStatement::Use use(select);
    // The two rows have keys 1 and 2, so k >= 2 leaves only 'y'.
    EXPECT_EQ(use->Int(1, 2).Step(), SQLITE_ROW);
    EXPECT_EQ(use->ColText(0), "y");
  }
  // Reset with its bindings cleared: ?1 is NULL, so no row matches.
  EXPECT_EQ(select.Step(), SQLITE_DONE);
  // No row is current once Step has answered SQLITE_DONE, so a column reads as empty text.
  EXPECT_EQ(select.ColText(0), "");
}

}  // namespace
}  // namespace qf::server
