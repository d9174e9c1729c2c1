#include "engine/src/storage/Schema.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "pf/KnownFolder.h"

namespace OZ::Store {

namespace fs = std::filesystem;

namespace {

std::string joinColumns(bool (*keep)(FieldId), const std::string& prefix) {
  std::string out;
  for (int slot = 0; slot < static_cast<int>(Fields::kStoredCount); ++slot) {
    const FieldId id = Fields::idAtSlot(slot);
    if (!keep(id)) continue;
    if (!out.empty()) out += ',';
    out += prefix + Schema::columnName(id);
  }
  return out;
}

bool anyStored(FieldId id) {
  return Fields::isStored(id);
}
bool indexed(FieldId id) {
  return Fields::isIndexed(id);
}

// Version 1: records, their runs and foreign keys, properties, the word index,
// sort and duplicate keys, comments.
std::string version1() {
  std::string columns;
  for (int slot = 0; slot < static_cast<int>(Fields::kStoredCount); ++slot)
    columns += ",\n  " + Schema::columnName(Fields::idAtSlot(slot)) + " TEXT";
  const std::string ftsCols = Schema::indexedColumns();
  const std::string newCols = joinColumns(indexed, "new.");
  const std::string oldCols = joinColumns(indexed, "old.");
  const std::string allFields = Schema::fieldColumns();
  return R"(
CREATE TABLE meta(key TEXT PRIMARY KEY, value) WITHOUT ROWID;
CREATE TABLE property(id INTEGER PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE record(
  recno INTEGER PRIMARY KEY AUTOINCREMENT,
  ref_type INTEGER NOT NULL,
  added INTEGER NOT NULL DEFAULT 0,
  modified INTEGER NOT NULL DEFAULT 0,
  trashed INTEGER NOT NULL DEFAULT 0,
  trashed_at INTEGER,
  guid TEXT UNIQUE)" +
         columns + R"(
);
CREATE INDEX record_trash ON record(trashed);
CREATE INDEX record_added ON record(trashed, added);
CREATE TABLE record_runs(
  recno INTEGER NOT NULL REFERENCES record(recno) ON DELETE CASCADE,
  field_id INTEGER NOT NULL,
  runs BLOB NOT NULL,
  PRIMARY KEY(recno, field_id)) WITHOUT ROWID;
CREATE TABLE record_fkey(
  recno INTEGER PRIMARY KEY REFERENCES record(recno) ON DELETE CASCADE,
  key TEXT NOT NULL DEFAULT '', db_id TEXT NOT NULL DEFAULT '', stamp TEXT NOT NULL DEFAULT '');
CREATE INDEX record_fkey_db ON record_fkey(db_id, key);
CREATE VIRTUAL TABLE record_fts USING fts5()" +
         ftsCols + R"(, content='record', content_rowid='recno',
  tokenize='unicode61 remove_diacritics 2');
INSERT INTO record_fts(record_fts, rank) VALUES('hashsize', 33554432);
CREATE TABLE fts_pending(recno INTEGER PRIMARY KEY);
)" + Schema::ftsInsertTrigger() +
         R"(
CREATE TRIGGER record_fts_ad AFTER DELETE ON record BEGIN
  INSERT INTO record_fts(record_fts,rowid,)" +
         ftsCols + ") SELECT 'delete',old.recno," + oldCols + R"(
    WHERE NOT EXISTS (SELECT 1 FROM fts_pending WHERE recno=old.recno);
  DELETE FROM fts_pending WHERE recno=old.recno;
END;
CREATE TRIGGER record_fts_au AFTER UPDATE OF )" +
         ftsCols + R"( ON record WHEN NOT EXISTS (SELECT 1 FROM fts_pending WHERE recno=old.recno)
BEGIN
  INSERT INTO record_fts(record_fts,rowid,)" +
         ftsCols + ") VALUES('delete',old.recno," + oldCols + R"();
  INSERT INTO record_fts(rowid,)" +
         ftsCols + ") VALUES(new.recno," + newCols + R"();
END;
CREATE TABLE sort_key(
  field_id INTEGER NOT NULL,
  recno INTEGER NOT NULL REFERENCES record(recno) ON DELETE CASCADE,
  key BLOB NOT NULL,
  PRIMARY KEY(field_id, recno)) WITHOUT ROWID;
CREATE INDEX sort_key_order ON sort_key(field_id, key);
CREATE INDEX sort_key_rec ON sort_key(recno);
CREATE TRIGGER sort_key_stale AFTER UPDATE OF ref_type,)" +
         allFields + R"( ON record BEGIN
  DELETE FROM sort_key WHERE recno = new.recno;
END;
CREATE TABLE dup_key(
  recno INTEGER PRIMARY KEY REFERENCES record(recno) ON DELETE CASCADE,
  key BLOB NOT NULL);
CREATE INDEX dup_key_k ON dup_key(key);
CREATE TABLE comment(
  comment_id INTEGER PRIMARY KEY AUTOINCREMENT,
  recno INTEGER NOT NULL REFERENCES record(recno) ON DELETE CASCADE,
  created INTEGER NOT NULL DEFAULT 0,
  modified INTEGER NOT NULL DEFAULT 0,
  attr1 TEXT NOT NULL DEFAULT '',
  attr2 TEXT NOT NULL DEFAULT '',
  text TEXT NOT NULL DEFAULT '',
  runs BLOB,
  guid TEXT);
CREATE INDEX comment_rec ON comment(recno);
)";
}

// Version 2: groups and group sets, attachments and figures, term lists, sync
// tracking, retraction notices and caches.
std::string version2() {
  return R"(
CREATE TABLE grp(
  group_id INTEGER PRIMARY KEY,
  guid TEXT UNIQUE,
  type INTEGER NOT NULL,
  name TEXT NOT NULL,
  name_key BLOB,
  created INTEGER NOT NULL DEFAULT 0,
  modified INTEGER NOT NULL DEFAULT 0,
  stamp INTEGER NOT NULL DEFAULT -1);
CREATE INDEX grp_type ON grp(type, name_key);
CREATE TABLE grp_property(
  group_id INTEGER NOT NULL REFERENCES grp(group_id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  value TEXT,
  PRIMARY KEY(group_id, name)) WITHOUT ROWID;
CREATE TABLE grp_member(
  group_id INTEGER NOT NULL REFERENCES grp(group_id) ON DELETE CASCADE,
  recno INTEGER NOT NULL REFERENCES record(recno) ON DELETE CASCADE,
  PRIMARY KEY(group_id, recno)) WITHOUT ROWID;
CREATE INDEX grp_member_rec ON grp_member(recno, group_id);
CREATE TABLE group_set(
  set_id TEXT PRIMARY KEY,
  guid TEXT UNIQUE,
  name TEXT NOT NULL,
  position INTEGER NOT NULL DEFAULT 0,
  collapsed INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID;
CREATE TABLE group_set_member(
  set_id TEXT NOT NULL REFERENCES group_set(set_id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  group_id INTEGER NOT NULL REFERENCES grp(group_id) ON DELETE CASCADE,
  PRIMARY KEY(set_id, position)) WITHOUT ROWID;
CREATE INDEX group_set_member_grp ON group_set_member(group_id);
CREATE TABLE attachment(
  att_id INTEGER PRIMARY KEY AUTOINCREMENT,
  recno INTEGER NOT NULL REFERENCES record(recno) ON DELETE CASCADE,
  kind INTEGER NOT NULL,
  position INTEGER NOT NULL DEFAULT 0,
  link TEXT NOT NULL,
  relative INTEGER NOT NULL DEFAULT 0,
  size INTEGER,
  mtime INTEGER,
  guid TEXT);
CREATE INDEX attachment_rec ON attachment(recno, kind, position);
CREATE TABLE term_list(
  list_id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  kind INTEGER NOT NULL DEFAULT 0,
  delim_bits INTEGER NOT NULL DEFAULT 0,
  delims TEXT NOT NULL DEFAULT '',
  position INTEGER NOT NULL DEFAULT 0);
CREATE TABLE term(
  list_id INTEGER NOT NULL REFERENCES term_list(list_id) ON DELETE CASCADE,
  term_id INTEGER NOT NULL,
  text TEXT NOT NULL,
  abbr1 TEXT, abbr2 TEXT, abbr3 TEXT,
  fold BLOB,
  PRIMARY KEY(list_id, term_id)) WITHOUT ROWID;
CREATE INDEX term_fold ON term(list_id, fold);
CREATE TABLE term_field(
  list_id INTEGER NOT NULL REFERENCES term_list(list_id) ON DELETE CASCADE,
  field_id INTEGER NOT NULL,
  position INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(list_id, field_id)) WITHOUT ROWID;
INSERT INTO term_list(list_id, name, kind, delim_bits, position) VALUES
  (1, 'Authors', 1, 0, 0), (2, 'Journals', 2, 0, 1), (3, 'Keywords', 0, 3, 2);
INSERT INTO term_field(list_id, field_id, position) VALUES
  (1, 4, 0), (1, 14, 1), (1, 24, 2), (1, 57, 3), (1, 60, 4),
  (2, 13, 0), (2, 23, 1), (3, 7, 0);
CREATE TABLE sync_item(
  kind INTEGER NOT NULL,
  local_id TEXT NOT NULL,
  guid TEXT,
  usn INTEGER NOT NULL DEFAULT 0,
  status INTEGER NOT NULL DEFAULT 0,
  actions INTEGER NOT NULL DEFAULT 0,
  t_group INTEGER NOT NULL DEFAULT 0,
  t_read INTEGER NOT NULL DEFAULT 0,
  t_rating INTEGER NOT NULL DEFAULT 0,
  t_trash INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(kind, local_id)) WITHOUT ROWID;
CREATE INDEX sync_guid ON sync_item(guid);
CREATE INDEX sync_status ON sync_item(status) WHERE status <> 0;
CREATE INDEX sync_actions ON sync_item(actions) WHERE actions <> 0;
CREATE TABLE sync_activity(
  id INTEGER PRIMARY KEY,
  usn INTEGER, type INTEGER, action INTEGER, date_ms INTEGER,
  user TEXT, count INTEGER, guids TEXT, names TEXT);
CREATE TABLE retraction(
  recno INTEGER NOT NULL REFERENCES record(recno) ON DELETE CASCADE,
  notice_id TEXT NOT NULL,
  doi TEXT, pmid TEXT, reason TEXT, urls TEXT,
  PRIMARY KEY(recno, notice_id)) WITHOUT ROWID;
CREATE TABLE cached_sort(
  id INTEGER PRIMARY KEY CHECK(id = 1),
  sort_xml TEXT NOT NULL,
  recnos BLOB NOT NULL);
CREATE TABLE scrap_hold(
  att_id INTEGER PRIMARY KEY,
  path TEXT NOT NULL,
  expires INTEGER NOT NULL);
)";
}

// Version 3: sort keys made in bulk kept a run of 256 records to a value, of
// which a record's change drops those of the fields that changed only (a new
// rating keeps them all), and its deletion the whole run, so that no key
// outlives its record; the ordering index of the single keys goes, as sorting
// never reads it. The word list of the word index, kept so that it
// need not be read from the index at every opening.
std::string version3() {
  std::string changed;
  for (int slot = 0; slot < static_cast<int>(Fields::kStoredCount); ++slot) {
    const FieldId id = Fields::idAtSlot(slot);
    const std::string column = Schema::columnName(id);
    changed += std::string(changed.empty() ? "" : " OR ") + "(field_id=" + std::to_string(id) +
               " AND old." + column + " IS NOT new." + column + ")";
  }
  const std::string fields = Schema::fieldColumns();
  return R"(
DROP INDEX sort_key_order;
CREATE TABLE sort_key_block(
  field_id INTEGER NOT NULL,
  block INTEGER NOT NULL,
  keys BLOB NOT NULL,
  PRIMARY KEY(field_id, block));
CREATE INDEX sort_key_block_run ON sort_key_block(block);
CREATE TRIGGER sort_key_block_stale AFTER UPDATE OF )" +
         fields + R"( ON record BEGIN
  DELETE FROM sort_key_block WHERE block = new.recno >> 8 AND ()" +
         changed + R"();
END;
CREATE TRIGGER sort_key_block_gone AFTER DELETE ON record BEGIN
  DELETE FROM sort_key_block WHERE block = old.recno >> 8;
END;
CREATE TABLE fts_words(chunk INTEGER PRIMARY KEY, words BLOB NOT NULL);
)";
}

// Version 4: records deleted for good leave every list, search, count and
// read at once by their number in record_purge; their rows (and so their words
// in the word index, whose removal takes long) go at idle, a slice at a time.
// A purged record takes no changes and joins no group meanwhile.
std::string version4() {
  return R"(
CREATE TABLE record_purge(recno INTEGER PRIMARY KEY REFERENCES record(recno) ON DELETE CASCADE);
CREATE TRIGGER record_purge_frozen BEFORE UPDATE ON record
  WHEN EXISTS (SELECT 1 FROM record_purge WHERE recno=old.recno)
BEGIN
  SELECT RAISE(IGNORE);
END;
CREATE TRIGGER record_purge_no_member BEFORE INSERT ON grp_member
  WHEN EXISTS (SELECT 1 FROM record_purge WHERE recno=new.recno)
BEGIN
  SELECT RAISE(IGNORE);
END;
)";
}

// Version 5: a large batch edit leaves its records' words to the idle turns.
// Such a record is listed in fts_stale; the index still holds its old words,
// whose removal needs the text they came from, so the first change of each
// indexed field keeps that field's old text in fts_stale_text ('' for none)
// until the record is indexed again. Searches read stale records directly.
std::string version5() {
  const std::string ftsCols = Schema::indexedColumns();
  const std::string newCols = joinColumns(indexed, "new.");
  const std::string oldCols = joinColumns(indexed, "old.");
  const std::string pending = "EXISTS (SELECT 1 FROM fts_pending WHERE recno=old.recno)";
  const std::string stale = "EXISTS (SELECT 1 FROM fts_stale WHERE recno=old.recno)";
  std::string keep;
  for (int slot = 0; slot < static_cast<int>(Fields::kStoredCount); ++slot) {
    const FieldId id = Fields::idAtSlot(slot);
    if (!Fields::isIndexed(id)) continue;
    const std::string column = Schema::columnName(id);
    keep +=
        "CREATE TRIGGER fts_stale_keep_" + column + " AFTER UPDATE OF " + column +
        " ON record WHEN old." + column + " IS NOT new." + column + " AND " + stale +
        "\nBEGIN\n  INSERT OR IGNORE INTO fts_stale_text(recno, field_id, old) VALUES(old.recno, " +
        std::to_string(id) + ", coalesce(old." + column + ", ''));\nEND;\n";
  }
  return R"(
CREATE TABLE fts_stale(recno INTEGER PRIMARY KEY);
CREATE TABLE fts_stale_text(
  recno INTEGER NOT NULL,
  field_id INTEGER NOT NULL,
  old TEXT NOT NULL,
  PRIMARY KEY(recno, field_id)) WITHOUT ROWID;
DROP TRIGGER record_fts_au;
CREATE TRIGGER record_fts_au AFTER UPDATE OF )" +
         ftsCols + " ON record WHEN NOT " + pending + " AND NOT " + stale + R"(
BEGIN
  INSERT INTO record_fts(record_fts,rowid,)" +
         ftsCols + ") VALUES('delete',old.recno," + oldCols + R"();
  INSERT INTO record_fts(rowid,)" +
         ftsCols + ") VALUES(new.recno," + newCols + R"();
END;
DROP TRIGGER record_fts_ad;
CREATE TRIGGER record_fts_ad AFTER DELETE ON record BEGIN
  INSERT INTO record_fts(record_fts,rowid,)" +
         ftsCols + ") SELECT 'delete',old.recno," + oldCols + " WHERE NOT " + pending +
         " AND NOT " + stale + R"(;
  INSERT INTO record_fts(record_fts,rowid,)" +
         ftsCols + ") SELECT 'delete',old.recno," + Schema::indexedWordsOf("old", nullptr) +
         " WHERE " + stale + R"(;
  DELETE FROM fts_pending WHERE recno=old.recno;
  DELETE FROM fts_stale_text WHERE recno=old.recno;
  DELETE FROM fts_stale WHERE recno=old.recno;
END;
)" + keep;
}

// Version 6: the text of attached PDF files, read at idle for searches. Builds
// before this version made the table on first use, with this very statement, so
// "IF NOT EXISTS" lets their libraries move up without losing what they read.
constexpr const char* kFileTextTable =
    "CREATE TABLE IF NOT EXISTS file_text(recno INTEGER NOT NULL, link TEXT NOT NULL, "
    "size INTEGER NOT NULL, mtime INTEGER NOT NULL, text TEXT NOT NULL, "
    "PRIMARY KEY(recno, link)) WITHOUT ROWID";

std::string version6() {
  return std::string(kFileTextTable) + ";\n";
}

using SchemaEntry = std::tuple<std::string, std::string, std::string, std::string>;

// What a library of a version earlier than 6 may hold beyond its version's
// schema: the file text table as those builds made it (SQLite keeps the
// statement without "IF NOT EXISTS") and the index of its key.
bool isEarlyFileTextEntry(const SchemaEntry& e, int version) {
  if (version >= 6 || std::get<2>(e) != "file_text") return false;
  if (std::get<0>(e) == "index")
    return std::get<1>(e) == "sqlite_autoindex_file_text_1" && std::get<3>(e).empty();
  std::string sql = kFileTextTable;
  sql.erase(sql.find("IF NOT EXISTS "), std::string_view("IF NOT EXISTS ").size());
  return std::get<0>(e) == "table" && std::get<1>(e) == "file_text" && std::get<3>(e) == sql;
}

Status readSchemaEntries(SqliteConnection& db, std::set<SchemaEntry>& out) {
  out.clear();
  SqliteStatement st;
  Status status = db.prepare("SELECT type, name, tbl_name, sql FROM main.sqlite_schema", st);
  if (!status) return status;
  return st.each("read schema", [&] {
    out.emplace(std::string(st.columnText(0)), std::string(st.columnText(1)),
                std::string(st.columnText(2)), std::string(st.columnText(3)));
  });
}

std::vector<std::function<std::string()>> const& upgradeSteps();

// Where the schema of that version, as this program and this SQLite make it, is kept
// between runs: making it takes a good part of a command-line job's time. The name
// carries a digest of the statements and of SQLite's version, so a change of either
// makes another file. Empty when there is no cache folder.
fs::path expectedSchemaFile(int version) {
  const std::optional<std::string> caches =
      pf::KnownFolder::path(pf::KnownFolder::Kind::Caches, true);
  if (!caches) return {};
  std::uint64_t digest = 0xcbf29ce484222325ull;  // FNV-1a: a name, not a check of the contents
  auto mix = [&digest](const std::string& text) {
    for (unsigned char c : text)
      digest = (digest ^ c) * 0x100000001b3ull;
  };
  for (int v = 0; v < version; ++v)
    mix(upgradeSteps()[static_cast<std::size_t>(v)]());
  mix(SqliteConnection::libraryVersion());
  char name[64];
  std::snprintf(name, sizeof name, "schema-%d-%016llx", version,
                static_cast<unsigned long long>(digest));
  return fs::path(*caches) / "Refloom" / name;
}

// The entries as text: a header with their count, then each of the four fields of each
// as its length, a colon and its bytes.
std::string schemaText(const std::set<SchemaEntry>& entries) {
  std::string out = "refloom schema 1 " + std::to_string(entries.size()) + "\n";
  auto put = [&out](const std::string& field) {
    out += std::to_string(field.size());
    out += ':';
    out += field;
  };
  for (const SchemaEntry& e : entries) {
    put(std::get<0>(e));
    put(std::get<1>(e));
    put(std::get<2>(e));
    put(std::get<3>(e));
  }
  return out;
}

// The entries schemaText wrote, all of them; false for anything else (a file cut short).
bool parseSchemaText(const std::string& text, std::set<SchemaEntry>& out) {
  const std::string_view header = "refloom schema 1 ";
  if (text.compare(0, header.size(), header) != 0) return false;
  std::size_t count = 0;
  const char* const end = text.data() + text.size();
  const auto [counted, bad] = std::from_chars(text.data() + header.size(), end, count);
  if (bad != std::errc() || counted == end || *counted != '\n') return false;
  std::size_t at = static_cast<std::size_t>(counted - text.data()) + 1;
  auto field = [&](std::string& to) {
    std::size_t length = 0;
    const auto [colon, error] = std::from_chars(text.data() + at, end, length);
    if (error != std::errc() || colon == end || *colon != ':') return false;
    at = static_cast<std::size_t>(colon - text.data()) + 1;
    if (length > text.size() - at) return false;
    to.assign(text, at, length);
    at += length;
    return true;
  };
  while (at < text.size()) {
    SchemaEntry e;
    if (!field(std::get<0>(e)) || !field(std::get<1>(e)) || !field(std::get<2>(e)) ||
        !field(std::get<3>(e)))
      return false;
    out.insert(std::move(e));
  }
  return count > 0 && out.size() == count;
}

// The schema a new library of that version has: made once in memory and kept in the
// cache folder for the next runs, so that opening a library need not make it again.
Status expectedSchema(int version, const std::set<SchemaEntry>*& out) {
  static std::mutex guard;
  static std::map<int, std::set<SchemaEntry>> made;
  std::lock_guard lock(guard);
  auto it = made.find(version);
  if (it == made.end()) {
    const fs::path kept = expectedSchemaFile(version);
    std::set<SchemaEntry> entries;
    if (!kept.empty()) {
      // Read in one piece: a character at a time was a tenth of a small job's own work.
      std::string text;
      std::ifstream in(kept, std::ios::binary | std::ios::ate);
      const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
      if (size > 0) {
        text.resize(static_cast<std::size_t>(size));
        in.seekg(0);
        if (!in.read(text.data(), size)) text.clear();
      }
      if (!parseSchemaText(text, entries)) entries.clear();
    }
    if (entries.empty()) {
      SqliteConnection db;
      Status status = db.open(":memory:", false, true);
      if (status) status = db.exec("BEGIN");
      if (status) status = Schema::create(db, "schema", 0, version);
      if (status) status = db.exec("COMMIT");
      if (status) status = readSchemaEntries(db, entries);
      if (!status) return status;
      // Kept for later runs when the folder can be written (a failure only costs time),
      // through a file of this process's own renamed over it.
      std::error_code ec;
      if (!kept.empty()) fs::create_directories(kept.parent_path(), ec);
      if (!kept.empty() && !ec) {
        fs::path written = kept;
        written += ".tmp" + std::to_string(::getpid());
        std::ofstream(written, std::ios::binary | std::ios::trunc) << schemaText(entries);
        fs::rename(written, kept, ec);
        if (ec) fs::remove(written, ec);
      }
    }
    it = made.emplace(version, std::move(entries)).first;
  }
  out = &it->second;
  return Status::ok();
}

}  // namespace

Status Schema::verify(SqliteConnection& db, int version) {
  const std::set<SchemaEntry>* expected = nullptr;
  Status status = expectedSchema(version, expected);
  if (!status) return status;
  std::set<SchemaEntry> found;
  status = readSchemaEntries(db, found);
  if (!status) return status;
  // Statistics SQLite keeps for the query planner come and go with ANALYZE.
  std::erase_if(found, [](const SchemaEntry& e) {
    return std::get<0>(e) == "table" && std::get<1>(e) == "sqlite_stat1" &&
           std::get<3>(e) == "CREATE TABLE sqlite_stat1(tbl,idx,stat)";
  });
  std::erase_if(found,
                [version](const SchemaEntry& e) { return isEarlyFileTextEntry(e, version); });
  if (found == *expected) return Status::ok();
  for (const SchemaEntry& e : found)
    if (!expected->contains(e))
      return Status::error(HVServices::kErrDatabaseDamaged, "it holds the " + std::get<0>(e) +
                                                                " \"" + std::get<1>(e) +
                                                                "\" that does not belong there");
  return Status::error(HVServices::kErrDatabaseDamaged, "some of its tables are missing");
}

const std::set<std::string>& Schema::knownNames() {
  static const std::set<std::string> names = [] {
    std::set<std::string> out;
    const std::set<SchemaEntry>* expected = nullptr;
    if (expectedSchema(kCurrentVersion, expected).isOk())
      for (const SchemaEntry& e : *expected)
        out.insert(std::get<1>(e));
    return out;
  }();
  return names;
}

const std::string& Schema::ftsInsertTrigger() {
  static const std::string sql =
      "CREATE TRIGGER record_fts_ai AFTER INSERT ON record BEGIN INSERT INTO record_fts(rowid," +
      indexedColumns() + ") VALUES(new.recno," + joinColumns(indexed, "new.") + "); END;";
  return sql;
}

std::string Schema::indexedWordsOf(const std::string& row, const std::vector<FieldId>* kept) {
  std::string out;
  for (int slot = 0; slot < static_cast<int>(Fields::kStoredCount); ++slot) {
    const FieldId id = Fields::idAtSlot(slot);
    if (!Fields::isIndexed(id)) continue;
    if (!out.empty()) out += ',';
    const std::string column = row + "." + columnName(id);
    if (kept && std::find(kept->begin(), kept->end(), id) == kept->end()) {
      out += column;
      continue;
    }
    out += "coalesce((SELECT old FROM fts_stale_text WHERE recno=" + row +
           ".recno AND field_id=" + std::to_string(id) + ")," + column + ")";
  }
  return out;
}

const std::string& Schema::fieldColumns() {
  static const std::string columns = joinColumns(anyStored, "");
  return columns;
}

const std::string& Schema::indexedColumns() {
  static const std::string columns = joinColumns(indexed, "");
  return columns;
}

Status Schema::readVersion(SqliteConnection& db, int& version) {
  version = 0;
  SqliteStatement st;
  Status status =
      db.prepare("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='meta'", st);
  if (!status) return status;
  std::int64_t tables = 0;
  status = st.one("read schema", tables);
  if (!status || tables == 0) return status;
  st.reset();
  status = db.prepare("SELECT value FROM meta WHERE key='schema_version'", st);
  if (!status) return status;
  if (st.next(status, "read schema version")) {
    version = static_cast<int>(st.columnInt(0));
    return Status::ok();
  }
  if (!status) return status;
  return Status::error(HVServices::kErrDatabaseDamaged, "The library has no schema version.");
}

namespace {

std::vector<std::function<std::string()>> const& upgradeSteps() {
  static const std::vector<std::function<std::string()>> steps = {version1, version2, version3,
                                                                  version4, version5, version6};
  return steps;
}

}  // namespace

Status Schema::upgrade(SqliteConnection& db, int from, int to) {
  const auto& steps = upgradeSteps();
  if (from < 0 || to > kCurrentVersion || from > to)
    return Status::error(HVServices::kErrVersionNotSupported,
                         "Unsupported library version " + std::to_string(from) + ".");
  for (int v = from; v < to; ++v) {
    Status status = db.exec(steps[static_cast<std::size_t>(v)]());
    if (!status) return status;
    // The first step makes the meta table; create() writes its first rows.
    if (v > 0) {
      status =
          db.exec("UPDATE meta SET value=" + std::to_string(v + 1) + " WHERE key='schema_version'");
      if (!status) return status;
    }
  }
  return Status::ok();
}

Status Schema::create(SqliteConnection& db, const std::string& uuid, std::int64_t now,
                      int version) {
  Status status = upgrade(db, 0, 1);
  if (status) status = initialiseMeta(db, uuid, now);
  if (status) status = upgrade(db, 1, version);
  return status;
}

Status Schema::initialiseMeta(SqliteConnection& db, const std::string& uuid, std::int64_t now) {
  SqliteStatement st;
  Status status = db.prepare(
      "INSERT INTO meta(key, value) VALUES('schema_version', 1), ('library_uuid', ?1),"
      " ('generation', 0), ('created', ?2)",
      st);
  if (!status) return status;
  st.bindText(1, uuid);
  st.bindInt(2, now);
  return st.run("write library information");
}

}  // namespace OZ::Store
