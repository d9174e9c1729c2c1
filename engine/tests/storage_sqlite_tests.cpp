// The storage's one way of stepping a statement: row or done, and SQLite's
// failures as the engine's status, named by the work that failed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/src/storage/SqliteConnection.h"
#include "engine/src/storage/SqliteStatement.h"
#include "engine/src/storage/Status.h"
#include "pf/test/TempDir.h"

namespace {

using HVServices::kErrDatabase;
using OZ::Store::SqliteConnection;
using OZ::Store::SqliteStatement;
using OZ::Store::Status;

class SqliteStatementTest : public ::testing::Test {
 protected:
  // A connection as a library has it: through the log layer, with SQLite's
  // extended result codes.
  void SetUp() override {
    ASSERT_TRUE(db.open(dir / "test.db", false, true).isOk());
    ASSERT_TRUE(db.exec("PRAGMA foreign_keys=ON;"
                        " CREATE TABLE parent(id INTEGER PRIMARY KEY);"
                        " CREATE TABLE child(id INTEGER REFERENCES parent(id));"
                        " CREATE TABLE n(v INTEGER UNIQUE);"
                        " INSERT INTO parent VALUES(1);"
                        " INSERT INTO n VALUES(1),(2),(3),(4)")
                    .isOk());
  }
  SqliteStatement prepared(const std::string& sql) {
    SqliteStatement st;
    EXPECT_TRUE(db.prepare(sql, st).isOk()) << sql;
    return st;
  }
  pf::test::TempDir dir;
  SqliteConnection db;
};

TEST_F(SqliteStatementTest, RowsAreReadToTheEndOrUntilTheReaderStops) {
  SqliteStatement st = prepared("SELECT v FROM n ORDER BY v");
  std::vector<std::int64_t> all;
  ASSERT_TRUE(st.each("read", [&] { all.push_back(st.columnInt(0)); }).isOk());
  EXPECT_EQ(all, (std::vector<std::int64_t>{1, 2, 3, 4}));

  // false stops at that row, which is no failure; a failing Status stops and is the answer.
  st.reset();
  std::vector<std::int64_t> some;
  ASSERT_TRUE(st.each("read", [&] {
                  some.push_back(st.columnInt(0));
                  return some.size() < 2;
                }).isOk());
  EXPECT_EQ(some, (std::vector<std::int64_t>{1, 2}));
  st.reset();
  int rows = 0;
  const Status stopped = st.each("read", [&] {
    ++rows;
    return Status::error(HVServices::kErrCancelled, "stopped");
  });
  EXPECT_EQ(stopped.code(), HVServices::kErrCancelled);
  EXPECT_EQ(rows, 1);

  // One value: a row gives it, no row leaves it as it was.
  SqliteStatement count = prepared("SELECT count(*) FROM n");
  std::int64_t n = -1;
  ASSERT_TRUE(count.one("count", n).isOk());
  EXPECT_EQ(n, 4);
  SqliteStatement none = prepared("SELECT v FROM n WHERE v > 10");
  std::int64_t kept = 7;
  ASSERT_TRUE(none.one("find", kept).isOk());
  EXPECT_EQ(kept, 7);
  Status status;
  none.reset();
  EXPECT_FALSE(none.next(status, "find"));
  EXPECT_TRUE(status.isOk());
}

TEST_F(SqliteStatementTest, FailuresBecomeTheEngineStatusNamingTheWork) {
  struct Case {
    const char* sql;
    SqliteStatement::Failure failure;
  };
  for (const Case& c : {Case{"INSERT INTO child VALUES(2)", SqliteStatement::Failure::kForeignKey},
                        Case{"INSERT INTO n VALUES(1)", SqliteStatement::Failure::kOther}}) {
    SqliteStatement st = prepared(c.sql);
    const Status status = st.run("store the test row");
    EXPECT_FALSE(status.isOk()) << c.sql;
    EXPECT_EQ(status.code(), kErrDatabase) << c.sql;
    EXPECT_NE(status.message().find("(store the test row)"), std::string::npos) << status.message();
    EXPECT_EQ(st.lastFailure(), c.failure) << c.sql;
  }
  SqliteStatement ok = prepared("INSERT INTO child VALUES(1)");
  EXPECT_TRUE(ok.run("store").isOk());
  EXPECT_EQ(ok.lastFailure(), SqliteStatement::Failure::kNone);
  EXPECT_EQ(db.changes(), 1);
  // A statement run for what it does may give a row: it stops there.
  SqliteStatement returning = prepared("INSERT INTO n VALUES(5) RETURNING v");
  EXPECT_TRUE(returning.run("store").isOk());
  EXPECT_EQ(returning.lastFailure(), SqliteStatement::Failure::kNone);

  // A failure in the middle of the rows ends them with the status.
  SqliteStatement bad = prepared(
      "SELECT CASE WHEN v < 3 THEN v ELSE abs(-9223372036854775807 - 1) END FROM n ORDER BY v");
  int rows = 0;
  const Status overflow = bad.each("read", [&] { ++rows; });
  EXPECT_FALSE(overflow.isOk());
  EXPECT_EQ(rows, 2);
}

}  // namespace
