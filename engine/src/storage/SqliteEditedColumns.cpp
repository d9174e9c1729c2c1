/*
 * Lets one SQL statement read per-record values out of a table held in C++. The bound pointer
 * carries the table, a binary search in rows finds the record, and the row number stored there
 * indexes types and texts. The table must stay unchanged while the statement uses it, since texts
 * are handed over uncopied.
 */
#include "engine/src/storage/SqliteEditedColumns.h"

#include <sqlite3.h>

#include <algorithm>

#include "engine/src/storage/SqliteConnection.h"

namespace OZ::Store {

namespace {

void editedColumn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto* columns = static_cast<const SqliteEditedColumns*>(
      sqlite3_value_pointer(argv[0], SqliteEditedColumns::kPointerType));
  if (!columns) return sqlite3_result_error(ctx, "edited_column: no columns", -1);
  const RecNo recno = sqlite3_value_int64(argv[1]);
  const std::int64_t column = sqlite3_value_int64(argv[2]);
  // Row 0 is the smallest there is, so the search lands on the record's first entry; this relies
  // on rows being sorted.
  const auto it = std::lower_bound(columns->rows.begin(), columns->rows.end(),
                                   std::pair<RecNo, std::size_t>(recno, 0));
  if (it == columns->rows.end() || it->first != recno || column < -1 ||
      column >= static_cast<std::int64_t>(columns->width))
    return sqlite3_result_error(ctx, "edited_column: no such record or column", -1);
  if (column < 0) return sqlite3_result_int64(ctx, columns->types[it->second]);
  // With a width of 3, row 2 and column 1 read texts[7].
  const std::string& text =
      columns->texts[it->second * columns->width + static_cast<std::size_t>(column)];
  if (text.empty()) return sqlite3_result_null(ctx);
  sqlite3_result_text64(ctx, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

}  // namespace

Status SqliteEditedColumns::addFunction(SqliteConnection& db) {
  // Not for a library's own SQL (its triggers or views), only for ours.
  const int rc =
      sqlite3_create_function_v2(db.handle(), "edited_column", 3, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                 nullptr, &editedColumn, nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? Status::ok() : db.failure(rc, "prepare the library");
}

}  // namespace OZ::Store
