/*
 * Gives SQL a function that reads the caller's clock: a pointer to the std::function is registered
 * as user data and called through on each use, so a clock replaced in place takes effect at once.
 */
#include "engine/src/storage/SqliteSyncClock.h"

#include <sqlite3.h>

#include "engine/src/storage/SqliteConnection.h"

namespace OZ::Store {

namespace {

void syncNow(sqlite3_context* ctx, int, sqlite3_value**) {
  const auto* clock = static_cast<const std::function<std::int64_t()>*>(sqlite3_user_data(ctx));
  // A null pointer or an empty function yields 0; calling an empty one would throw.
  sqlite3_result_int64(ctx, clock && *clock ? (*clock)() : 0);
}

}  // namespace

Status SqliteSyncClock::addFunction(SqliteConnection& db,
                                    const std::function<std::int64_t()>* clock) {
  // Only this connection's own temporary triggers call it, never a library's
  // stored SQL.
  const int rc = sqlite3_create_function_v2(
      db.handle(), "sync_now", 0, SQLITE_UTF8 | SQLITE_DIRECTONLY,
      const_cast<std::function<std::int64_t()>*>(clock), &syncNow, nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? Status::ok() : db.failure(rc, "prepare the library");
}

}  // namespace OZ::Store
