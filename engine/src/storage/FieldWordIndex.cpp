#include "engine/src/storage/FieldWordIndex.h"

#include <set>
#include <sstream>

#include "engine/src/storage/Library.h"
#include "engine/src/storage/Schema.h"
#include "engine/src/storage/SqliteStatement.h"
#include "engine/src/storage/WordIndex.h"

namespace OZ::Store {

namespace {

// The word index's columns, by name.
const std::set<std::string>& fieldWordIndexColumns() {
  static const std::set<std::string> columns = [] {
    std::set<std::string> out;
    std::stringstream list(Schema::indexedColumns());
    for (std::string name; std::getline(list, name, ',');)
      out.insert(name);
    return out;
  }();
  return columns;
}

// A list of record numbers as the JSON array that json_each reads.
std::string fieldWordIndexArray(const std::vector<RecNo>& recnos) {
  std::string text = "[";
  for (RecNo recno : recnos) {
    if (text.size() > 1) text += ',';
    text += std::to_string(recno);
  }
  return text + "]";
}

constexpr const char* kListedRecords = " IN (SELECT value FROM json_each(?1))";

}  // namespace

Status FieldWordIndex::forList(const std::string& sql, const std::vector<RecNo>& recnos,
                               const char* what) {
  Status status;
  SqliteStatement* statement = lib_.statement(sql, status);
  if (!statement) return status;
  SqliteStatement::Scope scope(*statement);
  statement->bindText(1, fieldWordIndexArray(recnos));
  return statement->run(what);
}

Status FieldWordIndex::takeOut(const std::vector<std::pair<RecNo, std::vector<FieldId>>>& changes) {
  groups_.clear();
  lifted_.clear();
  Status status;
  SqliteStatement* pending = lib_.statement(
      "SELECT 1 FROM fts_pending WHERE recno=?1 UNION ALL SELECT 1 FROM fts_stale WHERE recno=?1",
      status);
  if (!pending) return status;
  for (const auto& [recno, fields] : changes) {
    // The index takes a record's words out only all together: taking out one
    // field's words would drop the same words of its other fields and leave
    // the record's sizes wrong. So a record whose indexed field changes has
    // all its words taken out and put back.
    bool touchesIndex = false;
    for (FieldId id : fields)
      if (fieldWordIndexColumns().count(Schema::columnName(id))) touchesIndex = true;
    if (!touchesIndex) continue;
    const std::string& columns = Schema::indexedColumns();
    // A record that waits to be indexed (or indexed again: the index holds
    // its older words) is indexed later with its new text.
    {
      SqliteStatement::Scope scope(*pending);
      pending->bindInt(1, recno);
      if (pending->next(status, "read the pending words")) continue;
      if (!status) return status;
    }
    lifted_.push_back(recno);
    auto group = groups_.begin();
    while (group != groups_.end() && group->first != columns)
      ++group;
    if (group == groups_.end()) {
      groups_.emplace_back(columns, std::vector<RecNo>());
      group = groups_.end() - 1;
    }
    group->second.push_back(recno);
  }
  if (lifted_.empty()) return Status::ok();
  // The slices' index segments are left unmerged while the batch runs; the
  // idle turns merge them afterwards, a step at a time.
  status = lib_.db().exec(
      "INSERT INTO record_fts(record_fts, rank) VALUES('automerge', 0);"
      " INSERT INTO record_fts(record_fts, rank) VALUES('crisismerge', 1999);");
  if (!status) return status;
  status = forList(std::string("INSERT OR IGNORE INTO fts_pending(recno) SELECT value FROM "
                               "json_each(?1)"),
                   lifted_, "lift the word trigger");
  for (const auto& [columns, recnos] : groups_) {
    if (!status) break;
    status =
        forList("INSERT INTO record_fts(record_fts,rowid," + columns + ") SELECT 'delete',recno," +
                    columns + " FROM record WHERE recno" + kListedRecords,
                recnos, "take out the changed words");
  }
  return status;
}

Status FieldWordIndex::putBack() {
  Status status;
  for (const auto& [columns, recnos] : groups_) {
    status = forList("INSERT INTO record_fts(rowid," + columns + ") SELECT recno," + columns +
                         " FROM record WHERE recno" + kListedRecords,
                     recnos, "put in the changed words");
    if (!status) return status;
  }
  if (!lifted_.empty()) {
    status = forList(std::string("DELETE FROM fts_pending WHERE recno") + kListedRecords, lifted_,
                     "put back the word trigger");
    // The idle turns told to merge what the batch left; the index merges nothing
    // itself until they are done.
    if (status) status = lib_.wordIndex().markForMerge();
  }
  groups_.clear();
  lifted_.clear();
  return status;
}

}  // namespace OZ::Store
