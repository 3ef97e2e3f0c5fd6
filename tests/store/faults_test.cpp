// Every statement of a save may fail: whichever does, the database and the
// store's record of it must be exactly as before the save.
#include "fixture.h"
#include "store/canonical.h"

using namespace storetest;

namespace {

Workspace before() {
  return workspace({{"collections", R"({"id":"c1","variables":[{"key":"k","value":"v1","secret":true}]})"},
                    {"requests", R"({"id":"r1","auth":{"token":"a"}})"},
                    {"requests", R"({"id":"r2"})"},
                    {"requests", R"({"id":"r3"})"},
                    {"requests", R"({"id":"r4"})"},
                    {"history", R"({"id":"h1"})"},
                    {"tabs", R"({"id":"t1"})"}},
                   R"({"v":1})");
}

// Inserts, rewrites with resealing, moves, deletions and a meta change.
Workspace after() {
  return workspace({{"collections", R"({"id":"c1","variables":[{"key":"k","value":"v2","secret":true}]})"},
                    {"requests", R"({"id":"r4"})"},
                    {"requests", R"({"id":"r1","auth":{"token":"a"}})"},
                    {"requests", R"({"id":"r3","changed":1})"},
                    {"requests", R"({"id":"r5","auth":{"password":"p"}})"},
                    {"tabs", R"({"id":"t2"})"}},
                   R"({"v":2})");
}

struct Snapshot {
  std::vector<Row> rows;
  std::optional<std::string> meta;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(Workbench& wb) {
  Peek p(wb.dbFile());
  return {p.rows(), p.meta()};
}

}  // namespace

TEST(Faults, AFailedStatementInASaveLeavesEverythingAsBefore) {
  // How many statements a clean save takes.
  long total = 0;
  {
    Workbench wb;
    wb.reopen();
    wb.load();
    wb.save(before());
    long start = wb.store->statementsExecuted();
    wb.save(after());
    total = wb.store->statementsExecuted() - start;
  }
  ASSERT_GT(total, 8);

  for (long n = 1; n <= total + 1; ++n) {
    SCOPED_TRACE("failing statement " + std::to_string(n));
    Workbench wb;
    wb.reopen();
    wb.load();
    wb.save(before());
    wb.reopen();
    wb.load();
    const Snapshot was = snapshot(wb);

    wb.store->failStatementForTesting(n);
    auto r = wb.store->save(after());
    if (n > total) {
      ASSERT_TRUE(r) << "past the last statement the save succeeds: " << r.error().message();
      break;
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "injected failure of statement " + std::to_string(wb.store->statementsExecuted()));
    EXPECT_EQ(snapshot(wb), was);

    // The record of the rows is the one from before: saving the old state
    // writes no row, and the new state then lands completely.
    wb.save(before());
    EXPECT_EQ(wb.store->lastSave().written, 0);
    EXPECT_EQ(wb.store->lastSave().moved, 0);
    EXPECT_EQ(wb.store->lastSave().deleted, 0);
    EXPECT_EQ(snapshot(wb), was);
    wb.save(after());
    wb.reopen(true);
    Workspace got = wb.load();
    Workspace want = after();
    for (size_t k = 0; k < kKinds.size(); ++k) {
      ASSERT_EQ(got.lists[k].size(), want.lists[k].size());
      for (size_t i = 0; i < want.lists[k].size(); ++i)
        EXPECT_EQ(got.lists[k][i], pelkan::store::normalise(want.lists[k][i]).value());
    }
    EXPECT_EQ(got.meta, want.meta);
  }
}

TEST(Faults, AFailedStatementInALoadChangesNothing) {
  Workbench wb;
  wb.reopen();
  wb.load();
  wb.save(before());
  wb.reopen();
  long start = wb.store->statementsExecuted();
  wb.load();
  const long total = wb.store->statementsExecuted() - start;
  const Snapshot was = snapshot(wb);
  wb.save(after());  // the record now describes after()

  for (long n = 1; n <= total; ++n) {
    SCOPED_TRACE("failing statement " + std::to_string(n));
    wb.store->failStatementForTesting(n);
    auto ws = wb.store->load(false);
    ASSERT_FALSE(ws);
    // Still the record of after(): saving it writes nothing.
    wb.save(after());
    EXPECT_EQ(wb.store->lastSave().written + wb.store->lastSave().moved + wb.store->lastSave().deleted, 0);
  }
  EXPECT_NE(snapshot(wb), was);
}
