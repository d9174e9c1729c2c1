/*
 * Reads a library of an earlier format from its SQLite file into memory for conversion. The file
 * is first recognised by two numbers in its header, and the generation found there decides how
 * text is decoded and which tables are read. Records are loaded in order of their numbers, and
 * field texts and group members are then matched to their owners in a single pass over sorted
 * rows. A failed read can leave the output partly filled, so the status has to be checked before
 * it is used.
 */
#include "engine/src/conversion/LegacyLibrary.h"

#include <charconv>
#include <system_error>

#include "engine/src/storage/SqliteConnection.h"
#include "engine/src/storage/SqliteStatement.h"
#include "engine/src/storage/TextCodec.h"

namespace fs = std::filesystem;

namespace OZ::Convert {

using Store::quotedName;
using Store::SqliteConnection;
using Store::SqliteStatement;
using Store::Status;
using Store::TextCodec;

namespace {

// The generation of an open file, or 0 when it is none of ours.
std::int32_t generationOf(SqliteConnection& db) {
  SqliteStatement st;
  Status status;
  if (!db.prepare("PRAGMA application_id", st) || !st.next(status, "read the library") ||
      st.columnInt(0) != LegacyLibrary::kApplicationId)
    return 0;
  st.reset();
  if (!db.prepare("PRAGMA user_version", st) || !st.next(status, "read the library")) return 0;
  const std::int64_t version = st.columnInt(0);
  // Versions outside 1 to 999 are answered with 0, the same as a file that bears another
  // application id.
  return version > 0 && version < 1000 ? static_cast<std::int32_t>(version) : 0;
}

std::wstring decode(std::string_view bytes, std::int32_t generation) {
  // The first generation wrote Windows-1252; a byte it lacks must not stop the
  // conversion, so the codec's replacement rules apply.
  return TextCodec::toWide(generation < 5 ? TextCodec::cp1252ToUtf8(bytes) : std::string(bytes));
}

}  // namespace

bool LegacyLibrary::probe(const fs::path& path, std::int32_t& generation) {
  generation = 0;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  SqliteConnection db;
  if (!db.openToInspect(path)) return false;
  // Tells only that the file is one of ours; whether its generation can be converted is tested in
  // read.
  generation = generationOf(db);
  return generation != 0;
}

Status LegacyLibrary::read(const fs::path& path, LegacyLibrary& out) {
  out = LegacyLibrary();
  std::error_code ec;
  if (!fs::is_regular_file(path, ec))
    return Status::error(HVServices::kErrNoProperty,
                         "There is no library at " + path.string() + ".");
  SqliteConnection db;
  Status status = db.openToInspect(path);
  if (!status)
    return Status::error(HVServices::kErrDatabaseDamaged,
                         "The library " + quotedName(path) + " cannot be read.");
  // Set before the test, so a caller refused for the format can still see which generation was
  // found.
  out.generation = generationOf(db);
  if (!isConvertible(out.generation))
    return Status::error(
        HVServices::kErrVersionNotSupported,
        "The library " + quotedName(path) + " is not in a format that can be converted.");
  const std::string damaged =
      "The library " + quotedName(path) + " is damaged and cannot be converted";
  // Adds the connection's latest error message, so it has to be called before anything else is run
  // on `db`.
  auto fail = [&](const std::string& what) {
    return Status::error(HVServices::kErrDatabaseDamaged,
                         damaged + " (" + what + ": " + db.errorMessage() + ").");
  };
  // One read transaction: the file is seen as one state throughout.
  status = db.exec("BEGIN");
  if (!status) return Status::error(HVServices::kErrDatabaseDamaged, damaged + ".");

  SqliteStatement st;
  if (!db.prepare("SELECT name, value FROM lib_info", st)) return fail("lib_info");
  // The loop ends both after the last row and on an error; only `status` tells them apart, hence
  // the check after each loop.
  while (st.next(status, "lib_info")) {
    const std::string_view name = st.columnText(0);
    const std::string_view value = st.columnText(1);
    if (name == "library_id" && out.generation >= 5) out.libraryId = std::string(value);
    if (name == "next_id") {
      Store::RecNo n = 0;
      auto [end, err] = std::from_chars(value.data(), value.data() + value.size(), n);
      // The whole value must be a positive number: "12x" stops before its end and leaves nextId as
      // it was.
      if (err == std::errc() && end == value.data() + value.size() && n > 0) out.nextId = n;
    }
  }
  if (!status) return fail("lib_info");
  st.reset();

  // The order matters twice: the field texts are matched against ascending numbers, and the last
  // record is later taken as the highest.
  if (!db.prepare("SELECT id, ref_type, added, modified, trash FROM refs ORDER BY id", st))
    return fail("refs");
  while (st.next(status, "refs")) {
    Record r;
    r.id = st.columnInt(0);
    r.type = static_cast<Store::TypeId>(st.columnInt(1));
    r.added = st.columnInt(2);
    r.modified = st.columnInt(3);
    r.trashed = st.columnInt(4) != 0;
    // One number of zero or less stops the whole read instead of skipping the record.
    if (r.id <= 0)
      return Status::error(HVServices::kErrDatabaseDamaged,
                           damaged + " (record number " + std::to_string(r.id) + ").");
    out.records.push_back(std::move(r));
  }
  if (!status) return fail("refs");
  st.reset();

  if (!db.prepare("SELECT ref_id, field_id, value FROM ref_fields ORDER BY ref_id, field_id", st))
    return fail("ref_fields");
  // Both lists ascend, so `at` moves only forward. With records 1, 3 and 5, a text of record 2
  // moves it to 3, finds no match and is skipped; a text of record 3 then matches there.
  std::size_t at = 0;
  while (st.next(status, "ref_fields")) {
    const Store::RecNo id = st.columnInt(0);
    while (at < out.records.size() && out.records[at].id < id)
      ++at;
    // Text of a record that is gone was left behind by an older release.
    if (at == out.records.size() || out.records[at].id != id) continue;
    const auto field = static_cast<Store::FieldId>(st.columnInt(1));
    // Taken as raw bytes because older generations hold text that is not UTF-8; decode makes it
    // so.
    const std::string_view bytes = st.columnBlob(2);
    // An empty value leaves no entry in `fields`, so it looks the same as a field without a row.
    if (bytes.empty()) continue;
    out.records[at].fields[field] = decode(bytes, out.generation);
  }
  if (!status) return fail("ref_fields");
  st.reset();

  // Groups are read from generation 6 on; for earlier ones the list stays empty and that is no
  // error.
  if (out.generation >= 6) {
    if (!db.prepare("SELECT id, name FROM groups ORDER BY id", st)) return fail("groups");
    while (st.next(status, "groups"))
      out.groups.push_back({st.columnInt(0), std::string(st.columnText(1)), {}});
    if (!status) return fail("groups");
    st.reset();
    if (!db.prepare("SELECT group_id, ref_id FROM group_refs ORDER BY group_id, ref_id", st))
      return fail("group_refs");
    // Same forward matching as for the field texts: a member row whose group is not in the list is
    // dropped.
    std::size_t g = 0;
    while (st.next(status, "group_refs")) {
      const std::int64_t id = st.columnInt(0);
      while (g < out.groups.size() && out.groups[g].id < id)
        ++g;
      if (g < out.groups.size() && out.groups[g].id == id)
        out.groups[g].members.push_back(st.columnInt(1));
    }
    if (!status) return fail("group_refs");
    st.reset();
  }
  (void)db.exec("COMMIT");
  // A stored next number that is missing or too low would give a new record a number in use: with
  // 40 as the last record and 12 stored, it becomes 41.
  if (!out.records.empty() && out.nextId <= out.records.back().id)
    out.nextId = out.records.back().id + 1;
  return Status::ok();
}

}  // namespace OZ::Convert
