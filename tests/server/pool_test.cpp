// The connection pool both stores use: its limit, how a waiting caller is resumed, its metrics.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "metrics.h"
#include "pool.h"

namespace qf::server {
namespace {

// Checks the pool's bookkeeping with a plain struct in place of a database connection, whose flag
// decides whether it may be lent again. A taken grant carries either an idle connection or a bare
// place, and Lend turns a connection into a lease that comes back to the pool when it ends. The
// tests follow the open, in-use and waiting gauges through these steps, looked up by the same
// store name the pool was given. The second test also runs a caller that has to wait, once per way
// of waiting and per outcome.
struct FakeConnection {
  int id = 0;
  bool reusable = true;
  bool Reusable() const { return reusable; }
};
using FakePool = Pool<FakeConnection>;

// Waits for `done` (another thread or the pool's bookkeeping), failing after a generous deadline.
template <class Fn>
bool Eventually(Fn done) {
  // The steady clock keeps the deadline unaffected by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A connection opened in a place the pool granted.
FakePool::Lease Open(FakePool& pool, int id) {
  // A grant with a null conn is permission to open a connection. Anything else yields an empty
  // lease, which the callers assert against.
  auto g = pool.TryTake();
  if (!g || g->conn) return {};
  return pool.Lend(std::make_unique<FakeConnection>(FakeConnection{id}));
}

TEST(PoolTest, LendsUpToItsSizeAndTheMetricsSayHowMany) {
  FakePool pool(2, "pool-test-limit");
  const PoolGauges& g = Metrics::Get().DbPool("pool-test-limit");
  // Held in an optional so that reset() can end this lease while the second one stays out.
  std::optional<FakePool::Lease> first(Open(pool, 1));
  FakePool::Lease second = Open(pool, 2);
  ASSERT_TRUE(*first && second);
  EXPECT_FALSE(pool.TryTake().has_value()) << "both places are taken";
  EXPECT_EQ(g.size.load(), 2);
  EXPECT_EQ(g.open.load(), 2);
  EXPECT_EQ(g.inUse.load(), 2);
  const std::string text = Metrics::Get().Render();
  for (const char* line : {"qingfeng_db_pool_size{store=\"pool-test-limit\"} 2\n",
                           "qingfeng_db_pool_in_use{store=\"pool-test-limit\"} 2\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  }
  // The leading newline and the space right after the name match only the series without labels,
  // not the per-store lines checked above.
  EXPECT_NE(text.find("\nqingfeng_db_pool_size "), std::string::npos) << "the total over every store stays";

  first.reset();
  EXPECT_EQ(g.inUse.load(), 1);
  EXPECT_EQ(g.open.load(), 2) << "handed back, still open";
  auto again = pool.TryTake();
  ASSERT_TRUE(again && again->conn);
  EXPECT_EQ(again->conn->id, 1) << "the idle connection is lent before a new one is opened";
  // The flag has to be set before the lease ends, because that is when the pool decides between
  // keeping and closing. Here open falls from 2 to 1.
  again->conn->reusable = false;
  { FakePool::Lease broken = pool.Lend(std::move(again->conn)); }
  EXPECT_EQ(g.open.load(), 1) << "a connection that is not reusable gives its place up";
  auto place = pool.TryTake();
  ASSERT_TRUE(place.has_value());
  EXPECT_EQ(place->conn, nullptr) << "a free place, for a new connection";
}

// A caller that found the pool full, on its own thread (SQLite) or as a coroutine (PostgreSQL),
// gets the connection handed back, or the place of one that was closed.
TEST(PoolTest, AWaitingCallerResumesWhenAConnectionComesBack) {
  struct Case {
    bool coroutine;
    bool reusable;
  };
  // Gives each case its own store name and so its own gauges; otherwise the waits count of 1
  // expected below would add up over the four cases.
  int n = 0;
  for (const Case c : {Case{false, true}, Case{false, false}, Case{true, true}, Case{true, false}}) {
    const std::string store = "pool-test-wait-" + std::to_string(n++);
    SCOPED_TRACE(store);
    FakePool pool(1, store);
    const PoolGauges& g = Metrics::Get().DbPool(store);
    std::optional<FakePool::Lease> held(Open(pool, 7));
    ASSERT_TRUE(*held);

    std::optional<FakePool::Grant> got;
    boost::asio::io_context io;
    std::thread waiter;
    if (c.coroutine) {
      boost::asio::co_spawn(
          io, [&]() -> boost::asio::awaitable<void> { got = co_await pool.TakeAsync(); }, boost::asio::detached);
      // Runs the coroutine until it suspends in TakeAsync, without blocking this thread, which
      // still has to hand the connection back.
      io.poll();
    } else {
      waiter = std::thread([&] { got = pool.Take(); });
    }
    // The lease may only end once the caller is queued. Ended earlier, the caller would find the
    // place free and never wait.
    ASSERT_TRUE(Eventually([&] { return g.waiting.load() == 1; }));
    EXPECT_EQ(g.waits.load(), 1u);

    (*held)->reusable = c.reusable;
    held.reset();
    if (c.coroutine) io.run();
    else waiter.join();
    ASSERT_TRUE(got.has_value());
    if (c.reusable) {
      ASSERT_NE(got->conn, nullptr);
      EXPECT_EQ(got->conn->id, 7) << "the connection went straight to the waiter";
    } else {
      EXPECT_EQ(got->conn, nullptr) << "the closed connection's place went to the waiter";
    }
    EXPECT_EQ(g.waiting.load(), 0);
    EXPECT_EQ(g.open.load(), 1) << "the place stays taken, by the waiter now";
    // A grant counts as open but not as in use until it is lent, and the waiter has not called
    // Lend.
    EXPECT_EQ(g.inUse.load(), 0);
    // A grant taken but not lent has to be settled by hand: Give returns the connection, Forget
    // gives up the bare place.
    if (got->conn) pool.Give(std::move(got->conn));
    else pool.Forget();
  }
}

}  // namespace
}  // namespace qf::server
