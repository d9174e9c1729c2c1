/*
 * Saves what a batch of edits changed with one UPDATE per kind of change instead of one per
 * record. write() compares both sides of the edits and groups those with the same changed fields,
 * then writeAlike() puts a group's new values in a SqliteEditedColumns table that the SQL function
 * edited_column() reads while the UPDATE runs. When the groups are written, finishWritten() stores
 * the styles and sends the notices. The row triggers may be suspended around this, inside the same
 * transaction; while suspended_ holds their SQL, writeAlike() deletes the affected sort keys
 * itself.
 */
#include "engine/src/storage/RecordBatchWriter.h"

#include <algorithm>
#include <map>
#include <utility>

#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordTable.h"
#include "engine/src/storage/Schema.h"
#include "engine/src/storage/SqliteEditedColumns.h"
#include "engine/src/storage/TextCodec.h"

namespace OZ::Store {

namespace {

// The fields whose text or styles differ between the two, in slot order.
void changedColumns(const RecordData& before, const RecordData& after, std::vector<FieldId>& ids) {
  ids.clear();
  auto a = before.fields.begin();
  auto b = after.fields.begin();
  static const StyledText kNone;
  // Both maps are sorted by field id, so one walk compares them. With fields {1,3} before and
  // {3,4} after, 1 is compared with nothing, 3 with 3, and 4 with nothing. The ids come out
  // ascending, which write() needs to recognise equal sets.
  while (a != before.fields.end() || b != after.fields.end()) {
    if (b == after.fields.end() || (a != before.fields.end() && a->first < b->first)) {
      // A field held with empty text counts as missing, so it is not reported as a change.
      if (!RecordTable::sameValue(&a->second, &kNone)) ids.push_back(a->first);
      ++a;
    } else if (a == before.fields.end() || b->first < a->first) {
      if (!RecordTable::sameValue(&kNone, &b->second)) ids.push_back(b->first);
      ++b;
    } else {
      if (!RecordTable::sameValue(&a->second, &b->second)) ids.push_back(a->first);
      ++a;
      ++b;
    }
  }
}

// The triggers a large batch edit suspends: the row of a purged record takes
// no change (the batch reads none), and a changed record's kept sort keys go.
constexpr const char* kRowTriggers[] = {"record_purge_frozen", "sort_key_stale",
                                        "sort_key_block_stale"};

}  // namespace

Status RecordBatchWriter::suspendRowTriggers() {
  // A second call would find no triggers and replace the saved SQL with an empty list, leaving
  // nothing to restore them from.
  if (!suspended_.empty()) return Status::ok();
  Status status;
  SqliteStatement st;
  // The `sql` column holds the CREATE TRIGGER text, which resumeRowTriggers() runs again as it
  // stands. A trigger that does not exist gives no row and so no DROP.
  status = lib_.db().prepare(
      "SELECT name, sql FROM main.sqlite_schema WHERE type='trigger' AND name IN (?1,?2,?3)", st);
  if (!status) return status;
  for (int i = 0; i < 3; ++i)
    st.bindText(i + 1, kRowTriggers[i]);
  std::vector<std::string> names, sql;
  status = st.each("save records", [&] {
    names.emplace_back(st.columnText(0));
    sql.emplace_back(st.columnText(1));
  });
  if (!status) return status;
  st = SqliteStatement();
  for (const std::string& name : names) {
    status = lib_.db().exec("DROP TRIGGER main.\"" + name + "\"");
    if (!status) return status;
  }
  // Kept only after the drops have succeeded. Until then writeAlike() must not take the triggers
  // as suspended.
  suspended_ = std::move(sql);
  return Status::ok();
}

Status RecordBatchWriter::resumeRowTriggers() {
  std::vector<std::string> sql = std::move(suspended_);
  suspended_.clear();
  for (const std::string& one : sql) {
    Status status = lib_.db().exec(one);
    if (!status) return status;
  }
  return Status::ok();
}

Status RecordBatchWriter::dropSortKeys(const std::vector<FieldId>& fields,
                                       const std::string& recnos) {
  Status st;
  SqliteStatement* keys =
      lib_.statement("DELETE FROM sort_key WHERE recno IN (SELECT value FROM json_each(?1))", st);
  if (!keys) return st;
  {
    SqliteStatement::Scope scope(*keys);
    keys->bindTextInPlace(1, recnos);
    st = keys->run("save records");
    if (!st) return st;
  }
  // For a change of type alone there is no field to name, and the block keys stay as they are.
  if (fields.empty()) return Status::ok();
  std::string ids;
  for (FieldId id : fields)
    ids += (ids.empty() ? "" : ",") + std::to_string(id);
  // A block covers 256 record numbers: records 255, 256 and 300 lie in blocks 0, 1 and 1, so two
  // blocks are dropped for each changed field.
  SqliteStatement* blocks =
      lib_.statement("DELETE FROM sort_key_block WHERE field_id IN (" + ids +
                         ") AND block IN (SELECT DISTINCT value >> 8 FROM json_each(?1))",
                     st);
  if (!blocks) return st;
  SqliteStatement::Scope scope(*blocks);
  blocks->bindTextInPlace(1, recnos);
  return blocks->run("save records");
}

Status RecordBatchWriter::write(const std::vector<RecordEdit>& edits, std::size_t& changed) {
  changed = 0;
  if (edits.empty()) return Status::ok();
  // The records alike: same changed fields, and a new type or not.
  std::map<std::pair<bool, std::vector<FieldId>>, std::vector<std::size_t>> groups;
  std::vector<FieldId> ids;
  // The whole batch is validated and grouped before the first UPDATE, so an unknown field in the
  // last edit is refused with nothing written.
  for (std::size_t i = 0; i < edits.size(); ++i) {
    Status status = RecordTable::validate(edits[i].after);
    if (!status) return status;
    changedColumns(edits[i].before, edits[i].after, ids);
    const bool typeChanged = edits[i].before.refType != edits[i].after.refType;
    if (ids.empty() && !typeChanged) continue;
    // If edits 0 and 2 change field 5 and edit 1 changes fields 5 and 7, the groups are {0,2} and
    // {1}, which makes two UPDATE statements for three records.
    groups[{typeChanged, ids}].push_back(i);
  }
  const std::int64_t now = lib_.now();
  std::vector<std::size_t> written;
  SqliteEditedColumns columns;
  for (const auto& [kind, members] : groups) {
    const auto& [typeChanged, fields] = kind;
    Status st = writeAlike(edits, members, fields, typeChanged, now, columns);
    if (!st) return st;
    written.insert(written.end(), members.begin(), members.end());
  }
  Status status = finishWritten(edits, written);
  if (!status) return status;
  changed = written.size();
  return Status::ok();
}

Status RecordBatchWriter::writeAlike(const std::vector<RecordEdit>& edits,
                                     const std::vector<std::size_t>& members,
                                     const std::vector<FieldId>& fields, bool typeChanged,
                                     std::int64_t now, SqliteEditedColumns& columns) {
  // The last argument of edited_column() picks the value: -1 is the type, and 0 upwards is the
  // position in `fields`, matching the layout of columns.texts below.
  std::string sql = "UPDATE record SET modified=?1";
  if (typeChanged) sql += ",ref_type=edited_column(?2,recno,-1)";
  for (std::size_t i = 0; i < fields.size(); ++i)
    sql +=
        "," + Schema::columnName(fields[i]) + "=edited_column(?2,recno," + std::to_string(i) + ")";
  sql +=
      " WHERE recno IN (SELECT value FROM json_each(?3))"
      " AND NOT EXISTS (SELECT 1 FROM record_purge WHERE recno=record.recno)";
  Status st;
  SqliteStatement* upd = lib_.statement(sql, st);
  if (!upd) return st;
  columns.width = fields.size();
  columns.rows.clear();
  columns.types.clear();
  columns.texts.resize(members.size() * fields.size());
  std::vector<RecNo> recnos;
  recnos.reserve(members.size());
  for (std::size_t row = 0; row < members.size(); ++row) {
    const RecordData& after = edits[members[row]].after;
    // The row number travels with the record number, so sorting the pairs below leaves the texts
    // where they are.
    columns.rows.emplace_back(after.recno, row);
    columns.types.push_back(after.refType);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // Texts lie row after row: with 3 fields, field 1 of row 2 is texts[7]. The strings are
      // reused from the group before, so a field the record lacks must be cleared or it would take
      // an older record's text.
      std::string& text = columns.texts[row * fields.size() + i];
      text.clear();
      if (const StyledText* value = after.field(fields[i]))
        TextCodec::appendUtf8(text, value->text());
    }
    recnos.push_back(after.recno);
  }
  const std::string numbers = RecordTable::jsonNumbers(recnos);
  std::sort(columns.rows.begin(), columns.rows.end());
  // One statement writes a row once: a record named twice would lose an edit.
  if (std::adjacent_find(columns.rows.begin(), columns.rows.end(),
                         [](auto& x, auto& y) { return x.first == y.first; }) != columns.rows.end())
    return Status::error(HVServices::kErrMemory, "A batch names a record twice.");
  {
    SqliteStatement::Scope scope(*upd);
    upd->bindInt(1, now);
    // The statement gets the address of `columns`, so the table must stay unchanged until run()
    // returns. The next group refills it.
    upd->bindPointer(2, &columns, SqliteEditedColumns::kPointerType);
    upd->bindTextInPlace(3, numbers);
    st = upd->run("save records");
    if (!st) return st;
  }
  // Every record was read in this transaction: one not written is gone.
  if (static_cast<std::size_t>(lib_.db().changes()) != members.size())
    for (std::size_t m : members) {
      // state() also reports a record listed in record_purge as missing, which matches the rows
      // the UPDATE left out.
      bool exists = false, trashed = false;
      st = lib_.records().state(edits[m].after.recno, exists, trashed);
      if (!st) return st;
      if (!exists) return lib_.records().noRecord(edits[m].after.recno);
    }
  // What the suspended triggers would have done row by row.
  if (!suspended_.empty()) return dropSortKeys(fields, numbers);
  return Status::ok();
}

Status RecordBatchWriter::finishWritten(const std::vector<RecordEdit>& edits,
                                        std::vector<std::size_t>& written) {
  // The groups were written in key order; sorting the indexes brings the notices back into the
  // order of the batch.
  std::sort(written.begin(), written.end());
  static const StyledText kEmpty;
  std::vector<FieldId> ids;
  for (std::size_t i : written) {
    const RecordEdit& e = edits[i];
    changedColumns(e.before, e.after, ids);
    std::uint32_t what = e.before.refType != e.after.refType ? ChangeNotice::kType : 0;
    for (FieldId id : ids) {
      what |= ChangeNotice::bitFor(id);
      const StyledText* was = e.before.field(id);
      const StyledText* value = e.after.field(id);
      // Plain text before and after: there are no styles to write or drop.
      if ((!was || was->isPlain()) && (!value || value->isPlain())) continue;
      // A field that was removed is passed as kEmpty, for which writeFieldRuns() should leave no
      // styles behind.
      Status st = lib_.records().writeFieldRuns(e.after.recno, id, value ? *value : kEmpty);
      if (!st) return st;
    }
    ChangeNotice notice;
    notice.kind = ChangeNotice::Kind::RecordChanged;
    notice.recno = e.after.recno;
    notice.what = what;
    if (ids.size() == 1) notice.field = ids.front();
    lib_.notify(notice);
  }
  return Status::ok();
}

}  // namespace OZ::Store
