/*
 * Reads and changes the groups of a library's database: the groups themselves, the records they
 * hold, their properties, and the ordered sets that gather groups. Changes run as callbacks inside
 * the library's write calls, and changes of a group's records meet in changeMembers, which ends by
 * setting the modified time and sending a notice through touch. Lists of records are read in
 * rising record number, and the filtering by trash and the joining of groups into a set both rely
 * on that order. When a read yields no row, the status tells the two causes apart: still good
 * means nothing was there, otherwise the read failed.
 */
#include "engine/src/groups/GroupStore.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>

#include "engine/src/query/SortKeyMaker.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/SqliteStatement.h"
#include "engine/src/storage/TextCodec.h"

namespace OZ::Groups {

namespace {

using Store::RecNo;
using Store::SqliteStatement;
using Store::Status;

// The key is stored beside the name by create and rename, and sortByName compares nothing else.
// When no key maker can be had, the name's own bytes serve as the key, so the write still goes
// through.
std::string nameKey(std::string_view name) {
  std::unique_ptr<Query::SortKeyMaker> maker;
  if (!Query::SortKeyMaker::create("", maker)) return std::string(name);
  return maker->textKey(Store::TextCodec::toWide(name));
}

// From this many members added at once, the records they name are read unmapped.
constexpr std::size_t kUnmappedMembersFrom = 10000;

// Triggers that run once a row of grp_member, set aside for the length of a large add: the
// statement does their work for all its rows at once. Made again before the transaction ends;
// a rollback puts them back too.
class RowTriggersAside {
 public:
  explicit RowTriggersAside(Store::Library& library) : lib_(library) {}
  // Drops the trigger of that schema ("main" or "temp") and name, when there is one.
  Status drop(const char* schema, const char* name) {
    // The trigger's text is read before the drop, because the schema table is the only place it is
    // kept and restore needs it. A trigger that does not exist is no error: next gives no row, the
    // status stays good, and nothing is saved.
    Status status;
    SqliteStatement st;
    status = lib_.db().prepare(std::string("SELECT sql FROM ") + schema +
                                   ".sqlite_schema WHERE type='trigger' AND name=?1",
                               st);
    if (!status) return status;
    st.bindText(1, name);
    std::string sql;
    if (!st.next(status, "change the group")) return status;
    // Copied out while the row is still there, since column text belongs to the statement. For a
    // temporary trigger the first 14 characters, the length of "CREATE TRIGGER", are cut below:
    // "CREATE TRIGGER t AFTER" leaves " t AFTER" and becomes "CREATE TEMP TRIGGER t AFTER".
    sql = std::string(st.columnText(0));
    // Ends the read of the schema table before the DROP changes that same table.
    st = SqliteStatement();
    // Schema and trigger names cannot be bound as parameters, so they are put into the text;
    // changeMembers passes fixed names.
    status = lib_.db().exec(std::string("DROP TRIGGER ") + schema + ".\"" + name + "\"");
    if (!status) return status;
    // A temporary trigger's text names no schema: it is made in the temporary one again.
    saved_.push_back(std::string(schema) == "temp" && sql.rfind("CREATE TRIGGER", 0) == 0
                         ? "CREATE TEMP TRIGGER" + sql.substr(14)
                         : sql);
    return Status::ok();
  }
  // Has to be called before the work reports success, as no destructor does it. After an error the
  // triggers come back by the rollback instead.
  Status restore() {
    for (const std::string& sql : saved_) {
      Status status = lib_.db().exec(sql);
      if (!status) return status;
    }
    // Emptied only once all are made again, so a second call does nothing.
    saved_.clear();
    return Status::ok();
  }

 private:
  Store::Library& lib_;
  std::vector<std::string> saved_;
};

Status noGroup(std::int64_t id) {
  return Status::error(HVServices::kErrNoProperty,
                       "The library has no group " + std::to_string(id) + ".");
}

}  // namespace

// Takes 1 to 18 decimal digits and nothing else: no sign, no spaces. The largest,
// 999,999,999,999,999,999, is below the 64-bit limit of about 9.22e18, so the sum cannot overflow.
// Leading zeros pass ("007" gives 7), and id is left as it was on failure.
bool GroupStore::parseId(std::string_view text, std::int64_t& id) {
  if (text.empty() || text.size() > 18) return false;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  id = value;
  return true;
}

// Writing methods call this first inside their own write, because an UPDATE or DELETE that matches
// no row succeeds in SQLite and would hide a wrong id.
Status GroupStore::requireGroup(std::int64_t id) {
  Status status;
  SqliteStatement* st = lib_.statement("SELECT 1 FROM grp WHERE group_id=?1", status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  st->bindInt(1, id);
  if (st->next(status, "find the group")) return Status::ok();
  // No row came: a good status means the group does not exist, a bad one is the read's own
  // failure.
  return status ? noGroup(id) : status;
}

// Does not check that the group exists, which is left to the caller. The notice goes out only when
// the update succeeded.
Status GroupStore::touch(std::int64_t id) {
  Status status;
  SqliteStatement* st = lib_.statement("UPDATE grp SET modified=?2 WHERE group_id=?1", status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  st->bindInt(1, id);
  st->bindInt(2, lib_.now());
  status = st->run("change the group");
  if (status) {
    Store::ChangeNotice notice;
    notice.kind = Store::ChangeNotice::Kind::GroupChanged;
    notice.groupId = id;
    lib_.notify(notice);
  }
  return status;
}

// Numbering, inserting, moving the counter on and adding the members are one write, so a failure
// in any step fails the whole creation. The id is 0 unless all of it succeeded.
Status GroupStore::create(std::string_view name, std::int32_t type,
                          const std::vector<RecNo>& members, std::int64_t& id) {
  id = 0;
  // Kept apart from id, so that the caller never sees the number of a group whose write failed.
  std::int64_t made = 0;
  Status status = writeMembers(members, [&]() -> Status {
    // Ids are never given out twice, even after the newest group is deleted.
    SqliteStatement st;
    // Takes the largest of the highest id in use plus one, the stored counter, and kFirstGroupId.
    // If group 12 was the newest and is deleted, the first gives 11 + 1 = 12 but the counter still
    // says 13, so 13 is used, provided kFirstGroupId is no higher. The coalesce calls matter
    // because max over several arguments is NULL if one is NULL, and the CAST because SQLite ranks
    // text above any integer.
    Status s = lib_.db().prepare(
        "SELECT max(coalesce((SELECT max(group_id) FROM grp), 0) + 1,"
        " coalesce((SELECT CAST(value AS INTEGER) FROM meta WHERE key='next_group_id'), 0), ?1)",
        st);
    if (!s) return s;
    st.bindInt(1, kFirstGroupId);
    s = st.one("number the group", made);
    if (!s) return s;
    s = lib_.db().prepare(
        "INSERT INTO grp(group_id, guid, type, name, name_key, created, modified)"
        " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?6)",
        st);
    if (!s) return s;
    st.bindInt(1, made);
    st.bindText(2, lib_.uuids().next());
    st.bindInt(3, type);
    st.bindText(4, name);
    st.bindBlob(5, nameKey(name));
    st.bindInt(6, lib_.now());
    s = st.run("make the group");
    if (!s) return s;
    // The counter's row may not be there yet, so it is inserted or, on conflict, overwritten.
    s = lib_.db().prepare(
        "INSERT INTO meta(key, value) VALUES('next_group_id', ?1)"
        " ON CONFLICT(key) DO UPDATE SET value=excluded.value",
        st);
    if (!s) return s;
    st.bindInt(1, made + 1);
    s = st.run("number the group");
    if (!s) return s;
    // Nothing needs replacing in a new group. The call is made for an empty list too: no row is
    // added, but touch still sends the notice that the group changed.
    return changeMembers(made, members, true, false);
  });
  if (status) id = made;
  return status;
}

// The next_group_id counter is not lowered, so the id of a deleted group stays used up. A missing
// group is an error and sends no notice.
Status GroupStore::remove(std::int64_t id) {
  return lib_.write([&]() -> Status {
    Status status = requireGroup(id);
    if (!status) return status;
    SqliteStatement st;
    status = lib_.db().prepare("DELETE FROM grp WHERE group_id=?1", st);
    if (!status) return status;
    st.bindInt(1, id);
    status = st.run("delete the group");
    if (!status) return status;
    Store::ChangeNotice notice;
    notice.kind = Store::ChangeNotice::Kind::GroupDeleted;
    notice.groupId = id;
    lib_.notify(notice);
    return Status::ok();
  });
}

// The output is filled only after a row was found; on an error it keeps what it held.
Status GroupStore::info(std::int64_t id, GroupInfo& out) {
  Status status;
  SqliteStatement* st = lib_.statement("SELECT type, name FROM grp WHERE group_id=?1", status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  st->bindInt(1, id);
  if (!st->next(status, "read the group")) return status ? noGroup(id) : status;
  out.id = id;
  out.type = static_cast<std::int32_t>(st->columnInt(0));
  out.name = std::string(st->columnText(1));
  return Status::ok();
}

// Name and key change in one statement, since a stale name_key would leave the group sorted under
// its old name.
Status GroupStore::rename(std::int64_t id, std::string_view name) {
  return lib_.write([&]() -> Status {
    Status status = requireGroup(id);
    if (!status) return status;
    SqliteStatement st;
    status = lib_.db().prepare("UPDATE grp SET name=?2, name_key=?3 WHERE group_id=?1", st);
    if (!status) return status;
    st.bindInt(1, id);
    st.bindText(2, name);
    st.bindBlob(3, nameKey(name));
    status = st.run("rename the group");
    return status ? touch(id) : status;
  });
}

// Type 0 stands for every type: the test ?1=0 then holds for each row. The parameter is numbered,
// so one binding serves both places.
Status GroupStore::ids(std::int32_t type, std::vector<std::int64_t>& out) {
  out.clear();
  SqliteStatement st;
  Status status =
      lib_.db().prepare("SELECT group_id FROM grp WHERE ?1=0 OR type=?1 ORDER BY group_id", st);
  if (!status) return status;
  st.bindInt(1, type);
  return st.each("list groups", [&] { out.push_back(st.columnInt(0)); });
}

// Compares the stored name itself and not name_key, so names that merely share a sort key are not
// matched by it. Type 0 again takes every type.
Status GroupStore::idsByName(std::string_view name, std::int32_t type,
                             std::vector<std::int64_t>& out) {
  out.clear();
  SqliteStatement st;
  Status status = lib_.db().prepare(
      "SELECT group_id FROM grp WHERE name=?2 AND (?1=0 OR type=?1) ORDER BY group_id", st);
  if (!status) return status;
  st.bindInt(1, type);
  st.bindText(2, name);
  return st.each("find groups", [&] { out.push_back(st.columnInt(0)); });
}

Status GroupStore::count(std::int32_t type, std::int64_t& out) {
  SqliteStatement st;
  Status status = lib_.db().prepare("SELECT count(*) FROM grp WHERE ?1=0 OR type=?1", st);
  if (!status) return status;
  st.bindInt(1, type);
  return st.one("count groups", out);
}

// Keys are read once into a map, then the ids are sorted by them. With keys "a" for 5 and "b" for
// 9 and none for 7, the list 7, 5, 9 becomes 5, 9, 7, and reversed it becomes 9, 5, 7: groups
// without a key stay last either way.
Status GroupStore::sortByName(std::vector<std::int64_t>& ids, bool reversed) {
  std::map<std::int64_t, std::string> keys;
  Status status;
  SqliteStatement* st = lib_.statement("SELECT name_key FROM grp WHERE group_id=?1", status);
  if (!st) return status;
  for (std::int64_t id : ids) {
    SqliteStatement::Scope scope(*st);
    st->bindInt(1, id);
    // A group whose key cannot be read sorts after those with one.
    if (st->next(status, "sort groups")) keys[id] = std::string(st->columnBlob(0));
  }
  std::stable_sort(ids.begin(), ids.end(), [&](std::int64_t a, std::int64_t b) {
    const bool knownA = keys.count(a) != 0;
    const bool knownB = keys.count(b) != 0;
    if (knownA != knownB) return knownA;
    // Two groups without keys count as equal, and the stable sort keeps them in the order given.
    if (!knownA) return false;
    // Compares the keys byte by byte as unsigned values, a key that begins another one coming
    // first.
    const int c = keys[a].compare(keys[b]);
    if (c != 0) return reversed ? c > 0 : c < 0;
    // Equal keys fall back on the id, so the order does not depend on how the list came in;
    // reversing turns this round as well.
    return reversed ? a > b : a < b;
  });
  return Status::ok();
}

// The rising order is a promise: inScope and eachMember walk this list beside another and would
// miss matches without it.
Status GroupStore::trashed(std::vector<RecNo>& out) {
  out.clear();
  Status status;
  SqliteStatement* st =
      lib_.statement("SELECT recno FROM record WHERE trashed=1 ORDER BY recno", status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  return st->each("read the trash", [&] { out.push_back(st->columnInt(0)); });
}

// The numbers must be in rising order; repeats are allowed, since the walk does not step past a
// match. With 2, 5, 7 given and 5, 9 in the trash, the Trash scope leaves 5 and the other leaves
// 2, 7.
Status GroupStore::inScope(std::vector<RecNo>& recnos, Store::RecordScope scope) {
  // The trash is small; filtering by it beats asking the record table per member.
  std::vector<RecNo> trash;
  Status status = trashed(trash);
  if (!status) return status;
  const bool inTrash = scope == Store::RecordScope::Trash;
  // With an empty trash no record can be in it: the Trash scope keeps nothing, the other keeps the
  // list untouched.
  if (trash.empty()) {
    if (inTrash) recnos.clear();
    return Status::ok();
  }
  // Both in rising order: one walk beside the trash, in place, for a group of a million
  // members is megabytes that a copy would have to fault in anew each time.
  auto next = trash.begin();
  // The position in the trash is captured by reference, so the walk carries on even if the
  // algorithm copies the predicate.
  std::erase_if(recnos, [&](RecNo recno) {
    while (next != trash.end() && *next < recno)
      ++next;
    return (next != trash.end() && *next == recno) != inTrash;
  });
  return Status::ok();
}

// If the read fails midway, the output may hold the members read up to then.
Status GroupStore::members(std::int64_t id, Store::RecordScope scope, std::vector<RecNo>& out) {
  out.clear();
  return eachMember(id, scope, [&](RecNo recno) { out.push_back(recno); });
}

// Gives 0 for a group without members, and for an unknown id as well, as the group is not checked.
// Members in the trash count.
Status GroupStore::highestMember(std::int64_t id, RecNo& out) {
  out = 0;
  Status status;
  // One step down the group's end of the key, where a count would walk every member.
  SqliteStatement* st =
      lib_.statement("SELECT coalesce(max(recno), 0) FROM grp_member WHERE group_id=?1", status);
  if (!st) return status;
  SqliteStatement::Scope guard(*st);
  st->bindInt(1, id);
  return st->one("find the group's highest member", out);
}

// Hands over each member in scope, in rising order, while the read is still running. Members taken
// before a failure are not called back, so the caller must look at the status before relying on
// them.
Status GroupStore::eachMember(std::int64_t id, Store::RecordScope scope,
                              const std::function<void(RecNo)>& take) {
  Status status = requireGroup(id);
  if (!status) return status;
  // The trash is small; walked beside the members, both in rising order, it filters them
  // as they are read, where asking the record table would cost a lookup a member.
  std::vector<RecNo> trash;
  status = trashed(trash);
  if (!status) return status;
  const bool inTrash = scope == Store::RecordScope::Trash;
  // No member can be in an empty trash, so the members need not be read. For the other scope the
  // walk below finds no match and takes every member.
  if (inTrash && trash.empty()) return Status::ok();
  SqliteStatement* st =
      lib_.statement("SELECT recno FROM grp_member WHERE group_id=?1 ORDER BY recno", status);
  if (!st) return status;
  SqliteStatement::Scope guard(*st);
  st->bindInt(1, id);
  auto next = trash.begin();
  return st->each("read the group", [&] {
    const RecNo recno = st->columnInt(0);
    while (next != trash.end() && *next < recno)
      ++next;
    // Keeps where inScope erases, hence == here and != there: a member is taken when its being in
    // the trash agrees with the scope.
    if ((next != trash.end() && *next == recno) == inTrash) take(recno);
  });
}

// The scope is a test of the record, not of the groups: a record on the wrong side of the trash
// yields an empty list with a good status, as does a number with no record.
Status GroupStore::groupsOf(RecNo recno, std::int32_t type, Store::RecordScope scope,
                            std::vector<std::int64_t>& out) {
  out.clear();
  Status status;
  SqliteStatement* st = lib_.statement(
      "SELECT m.group_id FROM grp_member m JOIN grp g ON g.group_id=m.group_id"
      " WHERE m.recno=?1 AND (?2=0 OR g.type=?2) AND EXISTS (SELECT 1 FROM record r"
      " WHERE r.recno=m.recno AND r.trashed=?3) ORDER BY m.group_id",
      status);
  if (!st) return status;
  SqliteStatement::Scope guard(*st);
  st->bindInt(1, recno);
  st->bindInt(2, type);
  st->bindInt(3, scope == Store::RecordScope::Trash ? 1 : 0);
  return st->each("read the groups", [&] { out.push_back(st->columnInt(0)); });
}

// Gives the records of the list that some group of the type holds, in the list's own order and
// with its repeats. The type is matched exactly: 0 does not mean every type here.
Status GroupStore::heldByType(std::int32_t type, Store::RecordScope scope,
                              const std::vector<RecNo>& within, std::vector<RecNo>& out) {
  out.clear();
  Status status;
  // One indexed probe per record: a few records are asked after an edit, and the cost
  // must not grow with the number or size of the groups.
  SqliteStatement* st = lib_.statement(
      "SELECT 1 FROM grp_member m JOIN grp g ON g.group_id=m.group_id"
      " WHERE m.recno=?1 AND g.type=?2 LIMIT 1",
      status);
  if (!st) return status;
  for (RecNo recno : within) {
    SqliteStatement::Scope guard(*st);
    st->bindInt(1, recno);
    st->bindInt(2, type);
    const bool held = st->next(status, "read the groups");
    if (!status) return status;
    if (held) out.push_back(recno);
  }
  // Filtering by trash needs rising numbers, but the output must keep the caller's order, so a
  // sorted copy is filtered and then used as a lookup. If 9, 3, 9 are held and 3 is in the trash,
  // the copy goes from 3, 9 to 9 and the output becomes 9, 9.
  std::vector<RecNo> sorted = out;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  status = inScope(sorted, scope);
  if (!status) return status;
  std::erase_if(out, [&](RecNo r) { return !std::binary_search(sorted.begin(), sorted.end(), r); });
  return status;
}

// The threshold is the one that picks the bulk statement in changeMembers, and the two must stay
// the same: writing unchecked relies on that statement taking only existing records not marked as
// purged. A list of 9,999 is written with checks, one of 10,000 without.
Status GroupStore::writeMembers(const std::vector<RecNo>& members,
                                const std::function<Status()>& work) {
  // Many members added at once are selected from the records by the statement adding them,
  // in the transaction that made or found the group: SQLite's check of each row's
  // references would only look both up again, one row at a time.
  return members.size() >= kUnmappedMembersFrom ? lib_.writeUnchecked(work) : lib_.write(work);
}

// Must run inside a write, after the caller has found or made the group. Clears the group first if
// asked, then adds or removes the numbers run by run, and touches the group at the end even when
// no row changed.
Status GroupStore::changeMembers(std::int64_t id, const std::vector<RecNo>& recnos, bool add,
                                 bool replace) {
  Status status;
  // With an empty list this leaves the group without members, as nothing is inserted after it.
  if (replace) {
    SqliteStatement st;
    status = lib_.db().prepare("DELETE FROM grp_member WHERE group_id=?1", st);
    if (!status) return status;
    st.bindInt(1, id);
    status = st.run("change the group");
    if (!status) return status;
  }
  // Each member added may be looked up in the records (inside a larger change, where the
  // references stay checked): for many, their pages are read once each, not kept mapped.
  const bool bulk = add && recnos.size() >= kUnmappedMembersFrom;
  // Optional, so that small changes never start it; for a bulk add it lasts until the method
  // returns.
  std::optional<Store::Library::UnmappedReads> unmapped;
  if (bulk) unmapped.emplace(lib_);
  // Many members added at once are kept from deleted records by the statement itself rather
  // than by a trigger once a row (which took longer than the rest of the insert); a group
  // that sync does not carry has no sync trigger to run either.
  RowTriggersAside aside(lib_);
  if (bulk) {
    status = aside.drop("main", "record_purge_no_member");
    if (status && !syncCarried(id)) status = aside.drop("temp", "sync_member_added");
    if (!status) return status;
  }
  // Members are changed a run of consecutive numbers at a time: the records of an import
  // are numbered in a row, and 100,000 of them take one statement, not 100,000.
  SqliteStatement* st = lib_.statement(
      !add ? "DELETE FROM grp_member WHERE group_id=?1 AND recno BETWEEN ?2 AND ?3"
      // The numbers come from the records' index by trash state, which holds nothing but
      // them: the records' own pages are not read.
      : bulk ? "INSERT OR IGNORE INTO grp_member(group_id, recno) SELECT ?1, r.recno FROM record r"
               " INDEXED BY record_trash WHERE r.trashed IN (0, 1) AND r.recno BETWEEN ?2 AND ?3"
               " AND NOT EXISTS (SELECT 1 FROM record_purge p WHERE p.recno=r.recno)"
             : "INSERT OR IGNORE INTO grp_member(group_id, recno) SELECT ?1, recno FROM record"
               " WHERE recno BETWEEN ?2 AND ?3",
      status);
  if (!st) return status;
  // Each pass handles one run: 4, 5, 6, 9, 8 takes three statements, for 4 to 6, 9 to 9 and 8 to
  // 8. The list may be in any order, but an unsorted one costs more statements. An empty list
  // skips the loop.
  for (std::size_t from = 0; from < recnos.size();) {
    std::size_t to = from + 1;
    // A repeated or falling number ends the run and starts a new one; the repeat then adds or
    // removes nothing further.
    while (to < recnos.size() && recnos[to - 1] < recnos[to] && recnos[to] - recnos[to - 1] == 1)
      ++to;
    SqliteStatement::Scope scope(*st);
    st->bindInt(1, id);
    st->bindInt(2, recnos[from]);
    st->bindInt(3, recnos[to - 1]);
    status = st->run("change the group");
    if (!status) return status;
    from = to;
  }
  // Only after the last run, since the triggers would otherwise fire for the rows still to come.
  // The earlier error returns leave this to the rollback.
  status = aside.restore();
  if (!status) return status;
  return touch(id);
}

// Answers true whenever the type cannot be learned, be it a failed statement or a missing group:
// keeping the trigger costs time, while dropping it wrongly would lose changes for sync.
bool GroupStore::syncCarried(std::int64_t id) {
  Status status;
  SqliteStatement* st = lib_.statement("SELECT type FROM grp WHERE group_id=?1", status);
  if (!st) return true;
  SqliteStatement::Scope scope(*st);
  st->bindInt(1, id);
  // Only custom groups' members travel with their references (the sync trigger's rule).
  return !st->next(status, "read the group") || st->columnInt(0) == 3;
}

// The group is checked inside the same write that adds the members, so it cannot vanish in
// between.
Status GroupStore::addMembers(std::int64_t id, const std::vector<RecNo>& recnos) {
  return writeMembers(recnos, [&]() -> Status {
    Status status = requireGroup(id);
    return status ? changeMembers(id, recnos, true, false) : status;
  });
}

// Uses the checked write whatever the length, as removing rows adds no references that would be
// costly to check.
Status GroupStore::removeMembers(std::int64_t id, const std::vector<RecNo>& recnos) {
  return lib_.write([&]() -> Status {
    Status status = requireGroup(id);
    return status ? changeMembers(id, recnos, false, false) : status;
  });
}

// The list becomes the whole membership: the old rows are deleted and the new ones added in one
// write, so a failure does not leave the group half filled.
Status GroupStore::setMembers(std::int64_t id, const std::vector<RecNo>& recnos) {
  return writeMembers(recnos, [&]() -> Status {
    Status status = requireGroup(id);
    return status ? changeMembers(id, recnos, true, true) : status;
  });
}

// A property stored as NULL is reported just like one that is missing, with kErrNoProperty, and
// the value is then empty.
Status GroupStore::property(std::int64_t id, std::string_view name, std::string& value) {
  value.clear();
  Status status = requireGroup(id);
  if (!status) return status;
  SqliteStatement* st =
      lib_.statement("SELECT value FROM grp_property WHERE group_id=?1 AND name=?2", status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  st->bindInt(1, id);
  st->bindText(2, name);
  if (st->next(status, "read the group") && !st->columnIsNull(0)) {
    value = std::string(st->columnText(0));
    return Status::ok();
  }
  if (!status) return status;
  return Status::error(HVServices::kErrNoProperty,
                       "The group has no property \"" + std::string(name) + "\".");
}

// No value means delete. Deleting a property that is not there still succeeds, and still touches
// the group.
Status GroupStore::setProperty(std::int64_t id, std::string_view name,
                               const std::optional<std::string>& value) {
  return lib_.write([&]() -> Status {
    Status status = requireGroup(id);
    if (!status) return status;
    SqliteStatement st;
    status = lib_.db().prepare(value ? "INSERT INTO grp_property(group_id, name, value)"
                                       " VALUES(?1, ?2, ?3) ON CONFLICT(group_id, name)"
                                       " DO UPDATE SET value=excluded.value"
                                     : "DELETE FROM grp_property WHERE group_id=?1 AND name=?2",
                               st);
    if (!status) return status;
    st.bindInt(1, id);
    st.bindText(2, name);
    // The DELETE has no third parameter, so there is nothing to bind in that case.
    if (value) st.bindText(3, *value);
    status = st.run("change the group");
    return status ? touch(id) : status;
  });
}

Status GroupStore::setIds(std::vector<std::string>& out) {
  out.clear();
  SqliteStatement st;
  Status status = lib_.db().prepare("SELECT set_id FROM group_set ORDER BY position, set_id", st);
  if (!status) return status;
  return st.each("list group sets", [&] { out.emplace_back(st.columnText(0)); });
}

Status GroupStore::setInfo(std::string_view setId, std::string& name,
                           std::vector<std::int64_t>& groups) {
  name.clear();
  groups.clear();
  SqliteStatement st;
  Status status = lib_.db().prepare("SELECT name FROM group_set WHERE set_id=?1", st);
  if (!status) return status;
  st.bindText(1, setId);
  if (!st.next(status, "read the group set")) {
    if (!status) return status;
    return Status::error(HVServices::kErrNoProperty,
                         "The library has no group set \"" + std::string(setId) + "\".");
  }
  // Copied before the statement is prepared anew for the members, which ends the row the text
  // belongs to.
  name = std::string(st.columnText(0));
  status = lib_.db().prepare(
      "SELECT group_id FROM group_set_member WHERE set_id=?1 ORDER BY position", st);
  if (!status) return status;
  st.bindText(1, setId);
  return st.each("read the group set", [&] { groups.push_back(st.columnInt(0)); });
}

// A new set goes to the end: with positions 0 to 2 in use it gets 3, and the first set gets -1 + 1
// = 0. An existing set keeps its position and guid, as the conflict clause changes the name only.
Status GroupStore::writeSet(std::string_view setId, std::string_view name,
                            const std::vector<std::int64_t>& groups) {
  if (setId.empty())
    return Status::error(HVServices::kErrNullParameter, "A group set needs an id.");
  return lib_.write([&]() -> Status {
    SqliteStatement st;
    Status status = lib_.db().prepare(
        "INSERT INTO group_set(set_id, guid, name, position) VALUES(?1, ?2, ?3,"
        " (SELECT coalesce(max(position), -1) + 1 FROM group_set))"
        " ON CONFLICT(set_id) DO UPDATE SET name=excluded.name",
        st);
    if (!status) return status;
    st.bindText(1, setId);
    st.bindText(2, lib_.uuids().next());
    st.bindText(3, name);
    status = st.run("write the group set");
    if (!status) return status;
    // Members written again as they were are no change (the sync tracking
    // would count one).
    std::vector<std::int64_t> current;
    status = lib_.db().prepare(
        "SELECT group_id FROM group_set_member WHERE set_id=?1 ORDER BY position", st);
    if (!status) return status;
    st.bindText(1, setId);
    status = st.each("read the group set", [&] { current.push_back(st.columnInt(0)); });
    if (!status) return status;
    // The order counts as well as the contents. The name has already been written by this point,
    // so a mere renaming ends here.
    if (current == groups) return Status::ok();
    status = lib_.db().prepare("DELETE FROM group_set_member WHERE set_id=?1", st);
    if (!status) return status;
    st.bindText(1, setId);
    status = st.run("write the group set");
    if (!status) return status;
    // Selecting from grp means that an id with no group adds no row instead of failing the write.
    status = lib_.db().prepare(
        "INSERT INTO group_set_member(set_id, position, group_id)"
        " SELECT ?1, ?2, group_id FROM grp WHERE group_id=?3",
        st);
    if (!status) return status;
    std::int64_t position = 0;
    for (std::int64_t group : groups) {
      // SQLite refuses new bindings on a statement that has run until it is reset.
      st.reset();
      st.bindText(1, setId);
      // The position moves on even for a group that is not found: 7, 99, 8 without a group 99 is
      // stored at 0 and 2. Readers only sort by position, so gaps do no harm.
      st.bindInt(2, position++);
      st.bindInt(3, group);
      status = st.run("write the group set");
      if (!status) return status;
    }
    return Status::ok();
  });
}

Status GroupStore::removeSet(std::string_view setId) {
  return lib_.write([&]() -> Status {
    SqliteStatement st;
    Status status = lib_.db().prepare("DELETE FROM group_set WHERE set_id=?1", st);
    if (!status) return status;
    st.bindText(1, setId);
    status = st.run("delete the group set");
    if (!status) return status;
    // Has to follow the DELETE directly, as the count is that of the latest change on the
    // connection.
    if (lib_.db().changes() == 0)
      return Status::error(HVServices::kErrNoProperty,
                           "The library has no group set \"" + std::string(setId) + "\".");
    return Status::ok();
  });
}

// Joins the members of the set's groups, a record held by several appearing once: 1, 4 and 2, 4
// give 1, 2, 4. The union needs both lists in rising order, which members provides and the union
// itself keeps.
Status GroupStore::setMembers(std::string_view setId, Store::RecordScope scope,
                              std::vector<RecNo>& out) {
  out.clear();
  std::string name;
  std::vector<std::int64_t> groups;
  Status status = setInfo(setId, name, groups);
  if (!status) return status;
  for (std::int64_t group : groups) {
    std::vector<RecNo> more;
    status = members(group, scope, more);
    if (!status) return status;
    std::vector<RecNo> both;
    std::set_union(out.begin(), out.end(), more.begin(), more.end(), std::back_inserter(both));
    out = std::move(both);
  }
  return Status::ok();
}

Status GroupStore::setList(std::vector<SetListEntry>& out) {
  out.clear();
  SqliteStatement st;
  Status status = lib_.db().prepare("SELECT value FROM meta WHERE key='group_set_list'", st);
  if (!status) return status;
  // No stored list is no error: the status is good and the output empty.
  if (!st.next(status, "read the set list")) return status;
  // One entry a line: "1" or "0" for collapsed, a tab, the set id.
  const std::string text(st.columnText(0));
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    // Lines of another shape, or with no id after the tab, are skipped. "1", a tab and "abc" give
    // the set "abc", collapsed.
    if (line.size() > 2 && line[1] == '\t' && (line[0] == '0' || line[0] == '1'))
      out.push_back({std::string(line.substr(2)), line[0] == '1'});
    at = end + 1;
  }
  return Status::ok();
}

Status GroupStore::writeSetList(const std::vector<SetListEntry>& entries) {
  std::string text;
  for (const SetListEntry& e : entries) {
    // Checked before the write begins, so one bad id leaves the stored list as it was. A line
    // break inside an id would make setList read one entry as two.
    if (e.setId.empty() || e.setId.find_first_of("\t\r\n") != std::string::npos)
      return Status::error(HVServices::kErrMemory,
                           "A set id of the group list is empty or holds a line break.");
    text += e.collapsed ? "1\t" : "0\t";
    text += e.setId;
    text += '\n';
  }
  return lib_.write([&]() -> Status {
    SqliteStatement st;
    Status status = lib_.db().prepare(
        "INSERT INTO meta(key, value) VALUES('group_set_list', ?1)"
        " ON CONFLICT(key) DO UPDATE SET value=excluded.value",
        st);
    if (!status) return status;
    st.bindText(1, text);
    return st.run("store the set list");
  });
}

// Sets the modified time as touch does, but sends no notice.
Status GroupStore::noteSetMembership(std::int64_t id) {
  return lib_.write([&]() -> Status {
    Status status = requireGroup(id);
    if (!status) return status;
    SqliteStatement st;
    status = lib_.db().prepare("UPDATE grp SET modified=?2 WHERE group_id=?1", st);
    if (!status) return status;
    st.bindInt(1, id);
    st.bindInt(2, lib_.now());
    return st.run("change the group");
  });
}

// A stamp is the record generation at which it was written: a stamp of 41 is current while the
// generation is 41 and stale once it is 42. The answer is false on any error.
Status GroupStore::isStampCurrent(std::int64_t id, bool& current) {
  current = false;
  std::int64_t generation = 0;
  Status status = lib_.recordGeneration(generation);
  if (!status) return status;
  SqliteStatement st;
  status = lib_.db().prepare("SELECT stamp FROM grp WHERE group_id=?1", st);
  if (!status) return status;
  st.bindInt(1, id);
  if (!st.next(status, "read the group")) return status ? noGroup(id) : status;
  current = st.columnInt(0) == generation;
  return Status::ok();
}

// Stores the present generation, or -1 to mark the group stale, which matches no generation that
// counts from zero up. Neither the modified time nor a notice is involved, so stamping does not
// look like a change to the group.
Status GroupStore::writeStamp(std::int64_t id, bool current) {
  return lib_.write([&]() -> Status {
    Status status = requireGroup(id);
    if (!status) return status;
    std::int64_t generation = -1;
    if (current) {
      status = lib_.recordGeneration(generation);
      if (!status) return status;
    }
    SqliteStatement st;
    status = lib_.db().prepare("UPDATE grp SET stamp=?2 WHERE group_id=?1", st);
    if (!status) return status;
    st.bindInt(1, id);
    st.bindInt(2, generation);
    return st.run("stamp the group");
  });
}

Status GroupStore::updateStamp(std::int64_t id) {
  return writeStamp(id, true);
}

Status GroupStore::invalidateStamp(std::int64_t id) {
  return writeStamp(id, false);
}

}  // namespace OZ::Groups
