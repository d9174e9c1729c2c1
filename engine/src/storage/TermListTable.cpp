#include "engine/src/storage/TermListTable.h"

#include <sqlite3.h>

#include "engine/src/storage/Library.h"

namespace OZ::Store {

namespace {
constexpr const char* kSelect =
    "SELECT l.list_id, l.name, l.kind, (SELECT count(*) FROM term t WHERE t.list_id=l.list_id)"
    " FROM term_list l";
}

Status TermListTable::lists(std::vector<TermListInfo>& out) {
  out.clear();
  Status status;
  SqliteStatement* st =
      lib_.statement(std::string(kSelect) + " ORDER BY l.position, l.list_id", status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  int rc;
  while ((rc = st->step()) == SQLITE_ROW) {
    TermListInfo info;
    info.id = st->columnInt(0);
    info.name = std::string(st->columnText(1));
    info.kind = static_cast<int>(st->columnInt(2));
    info.termCount = st->columnInt(3);
    out.push_back(std::move(info));
  }
  if (rc != SQLITE_DONE) return lib_.db().failure(rc, "list term lists");
  return Status::ok();
}

Status TermListTable::linkedTo(FieldId field, TermListInfo& out) {
  Status status;
  SqliteStatement* st = lib_.statement(std::string(kSelect) +
                                           " JOIN term_field f ON f.list_id=l.list_id WHERE "
                                           "f.field_id=?1 ORDER BY f.position LIMIT 1",
                                       status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  st->bindInt(1, field);
  const int rc = st->step();
  if (rc == SQLITE_DONE)
    return Status::error(Code::kNotFound,
                         "No term list is linked to field " + std::to_string(field) + ".");
  if (rc != SQLITE_ROW) return lib_.db().failure(rc, "find term list");
  out.id = st->columnInt(0);
  out.name = std::string(st->columnText(1));
  out.kind = static_cast<int>(st->columnInt(2));
  out.termCount = st->columnInt(3);
  return Status::ok();
}

}  // namespace OZ::Store
