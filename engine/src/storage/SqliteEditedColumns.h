#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {

class SqliteConnection;

// The new column texts of the records one batch statement writes, which the
// statement reads through the SQL function edited_column(columns, recno, i):
// the new text of changed field i of the record (NULL for none), or with
// i = -1 its new type. Rows are found by record number.
struct SqliteEditedColumns {
  static constexpr const char* kPointerType = "refloom-edited-columns";
  std::size_t width = 0;                            // changed fields per record
  std::vector<std::pair<RecNo, std::size_t>> rows;  // (recno, row), by recno
  std::vector<TypeId> types;                        // per row
  std::vector<std::string> texts;                   // row * width + column; "" is NULL

  // Adds edited_column() to a library's connection.
  static Status addFunction(SqliteConnection& db);
};

}  // namespace OZ::Store
