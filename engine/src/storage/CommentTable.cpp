/*
 * Reads and writes comments as rows found by comment id and record number together. Changes run
 * inside the library's write call, and an update reads the row, lays the given parts over it and
 * writes it back. Text is stored as UTF-8, with its styling runs in a column of their own.
 */
#include "engine/src/storage/CommentTable.h"

#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordTable.h"
#include "engine/src/storage/TextCodec.h"

namespace OZ::Store {

Status CommentTable::noComment(RecNo recno, std::int64_t id) const {
  return Status::error(
      HVServices::kErrNoProperty,
      "Record " + std::to_string(recno) + " has no comment " + std::to_string(id) + ".");
}

// Turns a missing record into an error while passing a failed lookup through unchanged. The
// trashed flag is not looked at, so it alone refuses nothing.
Status CommentTable::requireRecord(RecNo recno) {
  bool exists = false, trashed = false;
  Status status = lib_.records().state(recno, exists, trashed);
  if (!status) return status;
  return exists ? Status::ok() : lib_.records().noRecord(recno);
}

Status CommentTable::get(RecNo recno, std::int64_t id, Comment& out) {
  // Cleared first, so that a failed read leaves an empty comment and not the caller's earlier
  // values.
  out = Comment{};
  Status status;
  SqliteStatement* st = lib_.statement(
      "SELECT created, modified, attr1, attr2, text, runs FROM comment"
      " WHERE comment_id=?1 AND recno=?2",
      status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  st->bindInt(1, id);
  st->bindInt(2, recno);
  // No row and a failed read both end here; an ok status means that this record has no such
  // comment.
  if (!st->next(status, "read comment")) return status ? noComment(recno, id) : status;
  out.id = id;
  out.created = static_cast<std::uint64_t>(st->columnInt(0));
  out.modified = static_cast<std::uint64_t>(st->columnInt(1));
  out.attr1 = TextCodec::toWide(st->columnText(2));
  out.attr2 = TextCodec::toWide(st->columnText(3));
  out.text = StyledText(TextCodec::toWide(st->columnText(4)));
  // The decoding result is dropped on purpose: runs that cannot be decoded do not make the read
  // fail.
  if (!st->columnIsNull(5)) (void)out.text.decodeRuns(st->columnBlob(5));
  return Status::ok();
}

Status CommentTable::list(RecNo recno, std::vector<std::int64_t>& ids) {
  ids.clear();
  // Checked first so that an empty list with an ok status means a record without comments, not an
  // unknown record.
  Status status = requireRecord(recno);
  if (!status) return status;
  SqliteStatement* st =
      lib_.statement("SELECT comment_id FROM comment WHERE recno=?1 ORDER BY comment_id", status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  st->bindInt(1, recno);
  return st->each("list comments", [&] { ids.push_back(st->columnInt(0)); });
}

Status CommentTable::add(RecNo recno, Comment& comment) {
  std::int64_t newId = 0;
  Status status = lib_.write([&]() -> Status {
    // Done inside the write, so the check and the insert belong to the same change.
    Status st = requireRecord(recno);
    if (!st) return st;
    SqliteStatement* ins = lib_.statement(
        "INSERT INTO comment(recno, created, modified, attr1, attr2, text, runs, guid)"
        " VALUES(?1,?2,?3,?4,?5,?6,?7,?8)",
        st);
    if (!ins) return st;
    SqliteStatement::Scope scope(*ins);
    ins->bindInt(1, recno);
    ins->bindInt(2, static_cast<std::int64_t>(comment.created));
    ins->bindInt(3, static_cast<std::int64_t>(comment.modified));
    ins->bindText(4, TextCodec::toUtf8(comment.attr1));
    ins->bindText(5, TextCodec::toUtf8(comment.attr2));
    ins->bindText(6, TextCodec::toUtf8(comment.text.text()));
    // Null marks plain text, and get() then skips the decoding; update() keeps the same rule.
    if (comment.text.isPlain())
      ins->bindNull(7);
    else
      ins->bindBlob(7, comment.text.encodeRuns());
    ins->bindText(8, lib_.uuids().next());
    st = ins->run("add comment");
    if (!st) return st;
    // Read straight after the insert, because a later insert on the same connection would replace
    // this value.
    newId = lib_.db().lastInsertId();
    return Status::ok();
  });
  // The caller's comment gets its id only once the whole write has succeeded; on failure it stays
  // as it was.
  if (status) comment.id = newId;
  return status;
}

Status CommentTable::update(RecNo recno, std::int64_t id,
                            const std::optional<std::uint64_t>& created,
                            const std::optional<std::uint64_t>& modified,
                            const std::optional<std::wstring>& attr1,
                            const std::optional<std::wstring>& attr2,
                            const std::optional<StyledText>& text) {
  return lib_.write([&]() -> Status {
    Comment current;
    // Supplies the values of the parts not given and refuses a comment of another record, which is
    // why the UPDATE below can match on the comment id alone.
    Status st = get(recno, id, current);
    if (!st) return st;
    // An absent part keeps the stored value, while a given but empty one overwrites it: an empty
    // attr1 clears the column.
    if (created) current.created = *created;
    if (modified) current.modified = *modified;
    if (attr1) current.attr1 = *attr1;
    if (attr2) current.attr2 = *attr2;
    if (text) current.text = *text;
    SqliteStatement* upd = lib_.statement(
        "UPDATE comment SET created=?2, modified=?3, attr1=?4, attr2=?5, text=?6, runs=?7"
        " WHERE comment_id=?1",
        st);
    if (!upd) return st;
    SqliteStatement::Scope scope(*upd);
    upd->bindInt(1, id);
    upd->bindInt(2, static_cast<std::int64_t>(current.created));
    upd->bindInt(3, static_cast<std::int64_t>(current.modified));
    upd->bindText(4, TextCodec::toUtf8(current.attr1));
    upd->bindText(5, TextCodec::toUtf8(current.attr2));
    upd->bindText(6, TextCodec::toUtf8(current.text.text()));
    if (current.text.isPlain())
      upd->bindNull(7);
    else
      upd->bindBlob(7, current.text.encodeRuns());
    return upd->run("change comment");
  });
}

Status CommentTable::remove(RecNo recno, std::int64_t id) {
  return lib_.write([&]() -> Status {
    Status st;
    SqliteStatement* del =
        lib_.statement("DELETE FROM comment WHERE comment_id=?1 AND recno=?2", st);
    if (!del) return st;
    SqliteStatement::Scope scope(*del);
    del->bindInt(1, id);
    del->bindInt(2, recno);
    st = del->run("delete comment");
    if (!st) return st;
    // A DELETE that matches no row still succeeds in SQLite, so the count of changed rows is what
    // reveals a wrong id or a comment of another record.
    if (lib_.db().changes() == 0) return noComment(recno, id);
    return Status::ok();
  });
}

}  // namespace OZ::Store
