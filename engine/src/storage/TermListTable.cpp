/*
 * Reads and writes term lists, their entries and their field links through SQL on the `term_list`,
 * `term` and `term_field` tables. A call gets a statement from the library, holds a Scope on it
 * while it is in use, binds its values and steps it. Single-list lookups share `readInfo`, entry
 * reads share `readEntries`, and most writes share `run`. Each public method that changes rows
 * does so inside `lib_.write`, so a check and the change that depends on it belong to the same
 * write.
 */
#include "engine/src/storage/TermListTable.h"

#include "engine/src/storage/Library.h"
#include "engine/src/storage/SqliteStatement.h"

namespace OZ::Store {

namespace {

// `readTermListRow` reads these columns by index, so a change in their order must be made in both
// places. The term count is a subquery rather than a join, which keeps a list without terms in the
// result with a count of 0. The text stops after the table alias, so that callers can append a
// WHERE, JOIN or ORDER BY using `l`.
constexpr const char* kTermListColumns =
    "SELECT l.list_id, l.name, l.kind, l.delim_bits, l.delims,"
    " (SELECT count(*) FROM term t WHERE t.list_id=l.list_id) FROM term_list l";
// `readEntries` relies on this order: abbreviations at 2 to 4, fold at 5. Absent abbreviations are
// stored as NULL and come back as empty strings.
constexpr const char* kTermEntryColumns =
    "SELECT term_id, text, ifnull(abbr1,''), ifnull(abbr2,''), ifnull(abbr3,''), fold FROM term";
// `term_id` comes last to settle ties, so entries with equal fold and text still have a fixed
// order. The leading space matters, since this is appended directly to other SQL.
constexpr const char* kTermEntryOrder = " ORDER BY fold, text, term_id";

void readTermListRow(SqliteStatement& st, TermListInfo& info) {
  info.id = st.columnInt(0);
  info.name = std::string(st.columnText(1));
  info.kind = static_cast<int>(st.columnInt(2));
  info.delimBits = static_cast<std::int32_t>(st.columnInt(3));
  info.delims = std::string(st.columnText(4));
  info.termCount = st.columnInt(5);
}

// Writes an empty abbreviation as NULL, the counterpart of the `ifnull` calls in
// `kTermEntryColumns`.
void bindOptionalTermText(SqliteStatement& st, int index, const std::string& text) {
  if (text.empty())
    st.bindNull(index);
  else
    st.bindText(index, text);
}

}  // namespace

Status TermListTable::lists(std::vector<TermListInfo>& out) {
  out.clear();
  Status status;
  SqliteStatement* st =
      lib_.statement(std::string(kTermListColumns) + " ORDER BY l.position, l.list_id", status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  return st->each("list term lists", [&] {
    TermListInfo info;
    readTermListRow(*st, info);
    out.push_back(std::move(info));
  });
}

// Runs the shared list query with `where` pasted in as SQL, so values must come in through `bind`
// and not through the text. `out` is written only once a row has been found.
Status TermListTable::readInfo(const std::string& where,
                               const std::function<void(SqliteStatement&)>& bind, TermListInfo& out,
                               const std::string& missing) {
  Status status;
  SqliteStatement* st = lib_.statement(std::string(kTermListColumns) + where, status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  bind(*st);
  // `next` returns false both at the end of the rows and on failure, and `status` tells them
  // apart: still good means that no list matched, which becomes `kErrNoProperty` with the caller's
  // message.
  if (!st->next(status, "find term list"))
    return status ? Status::error(HVServices::kErrNoProperty, missing) : status;
  readTermListRow(*st, out);
  return Status::ok();
}

Status TermListTable::byId(std::int64_t id, TermListInfo& out) {
  return readInfo(
      " WHERE l.list_id=?1", [&](SqliteStatement& st) { st.bindInt(1, id); }, out,
      "The term list no longer exists.");
}

Status TermListTable::byName(std::string_view name, TermListInfo& out) {
  return readInfo(
      " WHERE l.name=?1", [&](SqliteStatement& st) { st.bindText(1, name); }, out,
      "There is no term list named \u201C" + std::string(name) + "\u201D.");
}

// Should a field have several link rows, the one with the lowest position wins, then the lowest
// list id.
Status TermListTable::linkedTo(FieldId field, TermListInfo& out) {
  return readInfo(
      " JOIN term_field f ON f.list_id=l.list_id WHERE f.field_id=?1"
      " ORDER BY f.position, l.list_id LIMIT 1",
      [&](SqliteStatement& st) { st.bindInt(1, field); }, out,
      "No term list is linked to field " + std::to_string(field) + ".");
}

// Opens no write of its own; the callers wrap it in `lib_.write`.
Status TermListTable::run(const std::string& sql, const std::function<void(SqliteStatement&)>& bind,
                          const char* what) {
  Status status;
  SqliteStatement* st = lib_.statement(sql, status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  bind(*st);
  return st->run(what);
}

Status TermListTable::create(std::string_view name, int kind, std::int64_t& id) {
  return lib_.write([&]() -> Status {
    TermListInfo existing;
    Status found = byName(name, existing);
    if (found)
      return Status::error(HVServices::kErrTermExists,
                           "A term list named \u201C" + std::string(name) + "\u201D exists.");
    // Only `kErrNoProperty` proves that the name is free. Another error means the lookup itself
    // failed, so it is passed on instead of inserting.
    if (found.code() != HVServices::kErrNoProperty) return found;
    Status status;
    // The new list goes last: with positions 0, 1 and 4 it gets 5, and in an empty table -1 + 1
    // gives 0. RETURNING hands the new id back from the same statement.
    SqliteStatement* st = lib_.statement(
        "INSERT INTO term_list(name, kind, delim_bits, position)"
        " VALUES(?1, ?2, ?3, (SELECT ifnull(max(position), -1) + 1 FROM term_list))"
        " RETURNING list_id",
        status);
    if (!st) return status;
    SqliteStatement::Scope scope(*st);
    st->bindText(1, name);
    st->bindInt(2, kind);
    st->bindInt(3, kind == TermKind::kPlain ? 3 : 0);  // comma and semicolon
    return st->one("create a term list", id);
  });
}

Status TermListTable::remove(std::int64_t id) {
  return lib_.write([&]() -> Status {
    // The terms and links go with the list (foreign keys cascade); say so
    // explicitly for a connection that has them off.
    Status status = run(
        "DELETE FROM term WHERE list_id=?1", [&](SqliteStatement& st) { st.bindInt(1, id); },
        "delete the terms of a list");
    // Each further step runs only if the one before succeeded, and the list row goes last, after
    // the rows that refer to it.
    if (status)
      status = run(
          "DELETE FROM term_field WHERE list_id=?1",
          [&](SqliteStatement& st) { st.bindInt(1, id); }, "unlink a list");
    if (status)
      status = run(
          "DELETE FROM term_list WHERE list_id=?1", [&](SqliteStatement& st) { st.bindInt(1, id); },
          "delete a term list");
    return status;
  });
}

Status TermListTable::rename(std::int64_t id, std::string_view name) {
  return lib_.write([&]() -> Status {
    TermListInfo existing;
    Status found = byName(name, existing);
    // Finding the list itself under the name is no clash, so renaming list 4 to the name it
    // already has goes through to the update.
    if (found && existing.id != id)
      return Status::error(HVServices::kErrTermExists,
                           "A term list named \u201C" + std::string(name) + "\u201D exists.");
    return run(
        "UPDATE term_list SET name=?2 WHERE list_id=?1",
        [&](SqliteStatement& st) {
          st.bindInt(1, id);
          st.bindText(2, name);
        },
        "rename a term list");
  });
}

// Overwrites both values together, so a caller changing just one must pass the current value of
// the other.
Status TermListTable::setDelimiters(std::int64_t id, std::int32_t bits, std::string_view delims) {
  return lib_.write([&] {
    return run(
        "UPDATE term_list SET delim_bits=?2, delims=?3 WHERE list_id=?1",
        [&](SqliteStatement& st) {
          st.bindInt(1, id);
          st.bindInt(2, bits);
          st.bindText(3, delims);
        },
        "set a list's delimiters");
  });
}

Status TermListTable::linkedFields(std::int64_t id, std::vector<FieldId>& out) {
  out.clear();
  Status status;
  SqliteStatement* st = lib_.statement(
      "SELECT field_id FROM term_field WHERE list_id=?1 ORDER BY position, field_id", status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  st->bindInt(1, id);
  return st->each("read a list's fields",
                  [&] { out.push_back(static_cast<FieldId>(st->columnInt(0))); });
}

Status TermListTable::link(std::int64_t id, FieldId field) {
  return lib_.write([&]() -> Status {
    std::vector<FieldId> fields;
    Status status = linkedFields(id, fields);
    if (!status) return status;
    // A field already on this list keeps its place. Without this early return it would be unlinked
    // and added again at the end.
    for (FieldId f : fields)
      if (f == field) return Status::ok();
    // Takes the field off whichever list holds it, which keeps a field on one list at a time.
    status = unlink(field);
    if (!status) return status;
    // Positions are counted within this list: after 0 and 2 comes 3, and the first field gets 0.
    return run(
        "INSERT INTO term_field(list_id, field_id, position) VALUES(?1, ?2,"
        " (SELECT ifnull(max(position), -1) + 1 FROM term_field WHERE list_id=?1))",
        [&](SqliteStatement& st) {
          st.bindInt(1, id);
          st.bindInt(2, field);
        },
        "link a field");
  });
}

Status TermListTable::unlink(FieldId field) {
  return lib_.write([&] {
    return run(
        "DELETE FROM term_field WHERE field_id=?1",
        [&](SqliteStatement& st) { st.bindInt(1, field); }, "unlink a field");
  });
}

// Uses the same order as `entries`, so the two results match index for index as long as the list
// is unchanged between the calls.
Status TermListTable::orderedIds(std::int64_t listId, std::vector<std::int64_t>& out) {
  out.clear();
  Status status;
  SqliteStatement* st = lib_.statement(
      std::string("SELECT term_id FROM term WHERE list_id=?1") + kTermEntryOrder, status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  st->bindInt(1, listId);
  return st->each("read a term list", [&] { out.push_back(st->columnInt(0)); });
}

// Appends to `out` without clearing it; callers clear it first or pass a new vector. The SQL must
// start with `kTermEntryColumns`.
Status TermListTable::readEntries(const std::string& sql,
                                  const std::function<void(SqliteStatement&)>& bind,
                                  std::vector<TermEntry>& out) {
  Status status;
  SqliteStatement* st = lib_.statement(sql, status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  bind(*st);
  return st->each("read terms", [&] {
    TermEntry e;
    e.id = st->columnInt(0);
    e.text = std::string(st->columnText(1));
    for (int i = 0; i < 3; ++i)
      e.abbreviations[static_cast<std::size_t>(i)] = std::string(st->columnText(2 + i));
    e.fold = std::string(st->columnBlob(5));
    out.push_back(std::move(e));
  });
}

Status TermListTable::entries(std::int64_t listId, std::vector<TermEntry>& out) {
  out.clear();
  return readEntries(
      std::string(kTermEntryColumns) + " WHERE list_id=?1" + kTermEntryOrder,
      [&](SqliteStatement& st) { st.bindInt(1, listId); }, out);
}

// Both ids are needed, because `insert` numbers terms separately in each list and the same term id
// can occur in several.
Status TermListTable::entry(std::int64_t listId, std::int64_t termId, TermEntry& out) {
  std::vector<TermEntry> found;
  Status status = readEntries(
      std::string(kTermEntryColumns) + " WHERE list_id=?1 AND term_id=?2",
      [&](SqliteStatement& st) {
        st.bindInt(1, listId);
        st.bindInt(2, termId);
      },
      found);
  if (!status) return status;
  if (found.empty()) return Status::error(HVServices::kErrNoProperty, "The term no longer exists.");
  out = std::move(found.front());
  return Status::ok();
}

Status TermListTable::findText(std::int64_t listId, std::string_view text, TermEntry& out) {
  std::vector<TermEntry> found;
  Status status = readEntries(
      std::string(kTermEntryColumns) + " WHERE list_id=?1 AND text=?2 LIMIT 1",
      [&](SqliteStatement& st) {
        st.bindInt(1, listId);
        st.bindText(2, text);
      },
      found);
  if (!status) return status;
  if (found.empty())
    return Status::error(HVServices::kErrNoProperty, "The list does not hold the term.");
  out = std::move(found.front());
  return Status::ok();
}

// Can serve as a prefix search: from "ab" to "ac" takes in the folds "ab" and "abz" but not "ac",
// since blobs compare byte by byte.
Status TermListTable::foldRange(std::int64_t listId, std::string_view from, std::string_view to,
                                std::size_t limit, std::vector<TermEntry>& out) {
  out.clear();
  // The limit stays ?4 with or without the upper bound, so its binding needs no second case.
  const bool bounded = !to.empty();
  return readEntries(
      std::string(kTermEntryColumns) + " WHERE list_id=?1 AND fold>=?2" +
          (bounded ? " AND fold<?3" : "") + kTermEntryOrder + " LIMIT ?4",
      [&](SqliteStatement& st) {
        st.bindInt(1, listId);
        st.bindBlob(2, from);
        if (bounded) st.bindBlob(3, to);
        st.bindInt(4, static_cast<std::int64_t>(limit));
      },
      out);
}

// Gives a zero-based row. For (a, A), (a, B), (b, B), asking for (a, B) counts one entry and
// yields 1. The entry need not exist, in which case the result is where it would go. Entries with
// equal fold and text share one row number, as the id is not compared.
Status TermListTable::rowOf(std::int64_t listId, std::string_view fold, std::string_view text,
                            std::int64_t& row) {
  Status status;
  SqliteStatement* st = lib_.statement(
      "SELECT count(*) FROM term WHERE list_id=?1 AND (fold<?2 OR (fold=?2 AND text<?3))", status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  st->bindInt(1, listId);
  // Bound as a blob because `insert` stores it as one. SQLite sorts any text before any blob, so a
  // text value here would never equal a stored fold.
  st->bindBlob(2, fold);
  st->bindText(3, text);
  return st->one("find a term's row", row);
}

// Ignores the incoming `entry.id` and fills it with the new one, the list's highest id plus one:
// 1, 2, 5 gives 6, and an empty list gives 1. Once the highest term is deleted its number is given
// out again, so an id kept from before may name a different term.
Status TermListTable::insert(std::int64_t listId, TermEntry& entry) {
  return lib_.write([&]() -> Status {
    Status status;
    SqliteStatement* st = lib_.statement(
        "INSERT INTO term(list_id, term_id, text, abbr1, abbr2, abbr3, fold) VALUES(?1,"
        " (SELECT ifnull(max(term_id), 0) + 1 FROM term WHERE list_id=?1), ?2, ?3, ?4, ?5, ?6)"
        " RETURNING term_id",
        status);
    if (!st) return status;
    SqliteStatement::Scope scope(*st);
    st->bindInt(1, listId);
    st->bindText(2, entry.text);
    for (int i = 0; i < 3; ++i)
      bindOptionalTermText(*st, 3 + i, entry.abbreviations[static_cast<std::size_t>(i)]);
    st->bindBlob(6, entry.fold);
    return st->one("add a term", entry.id);
  });
}

// Replaces all three abbreviations, an empty one clearing what was stored. Text and fold stay as
// they are, so the entry keeps its place in the order.
Status TermListTable::setAbbreviations(std::int64_t listId, const TermEntry& entry) {
  return lib_.write([&] {
    return run(
        "UPDATE term SET abbr1=?3, abbr2=?4, abbr3=?5 WHERE list_id=?1 AND term_id=?2",
        [&](SqliteStatement& st) {
          st.bindInt(1, listId);
          st.bindInt(2, entry.id);
          for (int i = 0; i < 3; ++i)
            bindOptionalTermText(st, 3 + i, entry.abbreviations[static_cast<std::size_t>(i)]);
        },
        "change a journal's abbreviations");
  });
}

// One write surrounds the whole loop instead of one per term. The first failure ends it, and an
// empty vector succeeds without deleting anything.
Status TermListTable::removeTerms(std::int64_t listId, const std::vector<std::int64_t>& termIds) {
  return lib_.write([&]() -> Status {
    for (std::int64_t id : termIds) {
      Status status = run(
          "DELETE FROM term WHERE list_id=?1 AND term_id=?2",
          [&](SqliteStatement& st) {
            st.bindInt(1, listId);
            st.bindInt(2, id);
          },
          "delete a term");
      if (!status) return status;
    }
    return Status::ok();
  });
}

}  // namespace OZ::Store
