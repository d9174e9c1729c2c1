#pragma once

#include <cstdint>
#include <functional>

#include "engine/src/storage/Status.h"

namespace OZ::Store {

class SqliteConnection;

// sync_now(): the library's clock (seconds since 1970) for the sync tracking's
// triggers, so that change times follow the clock a test drives.
struct SqliteSyncClock {
  // `clock` must outlive the connection.
  static Status addFunction(SqliteConnection& db, const std::function<std::int64_t()>* clock);
};

}  // namespace OZ::Store
