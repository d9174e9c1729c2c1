/*
 * Folds the lines of a sync feed into one row per sync date, kind, action and member, and reads
 * those rows back. add gathers the lines in memory, then in one write either merges a gathered
 * entry into the row already stored for its key or inserts a new row. GatheredActivity does the
 * merging at both stages: take primes it with what a stored row holds, and fold passes over GUIDs
 * and names it has seen. The lists are stored through joinActivityList and read through
 * splitActivityList, so both must agree on the separator.
 */
#include "engine/src/storage/SyncActivity.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_set>

#include "engine/src/storage/Library.h"
#include "engine/src/storage/SqliteConnection.h"
#include "engine/src/storage/SqliteStatement.h"

namespace OZ::Store {

namespace {

// Lists are kept as one text, their items apart by the unit separator, which no item keeps.
constexpr char kActivitySeparator = '\x1f';

std::string joinActivityList(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += kActivitySeparator;
    // A separator inside an item is dropped; kept, it would make splitActivityList read the item
    // back as two.
    for (char c : items[i])
      if (c != kActivitySeparator) out += c;
  }
  return out;
}

std::vector<std::string> splitActivityList(std::string_view text) {
  std::vector<std::string> items;
  // Empty text stands for the empty list; without this the loop would answer one empty item.
  if (text.empty()) return items;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(kActivitySeparator, from);
    items.emplace_back(text.substr(from, at == std::string_view::npos ? at : at - from));
    if (at == std::string_view::npos) break;
    from = at + 1;
  }
  return items;
}

// An entry being gathered, with the objects and names it holds already for quick lookup.
struct GatheredActivity {
  ActivityEntry entry;
  std::unordered_set<std::string> guids, names;

  // Enters stored items in the lookup sets without touching entry, so that a later fold recognises
  // them.
  void take(const std::vector<std::string>& items, bool areGuids) {
    for (const std::string& item : items)
      (areGuids ? guids : names).insert(item);
  }
  // Folds one line of the feed in: an object already named counts once.
  void fold(const ActivityEntry& line) {
    // A line without GUIDs always counts, having nothing to compare. Of three lines of count 1
    // naming A, B and A, the third brings no new GUID, so the count ends at 2.
    bool fresh = line.guids.empty();
    for (const std::string& guid : line.guids)
      if (!guid.empty() && guids.insert(guid).second) {
        entry.guids.push_back(guid);
        fresh = true;
      }
    for (const std::string& name : line.names)
      if (!name.empty() && names.insert(name).second) entry.names.push_back(name);
    if (fresh) entry.count += line.count;
    entry.usn = std::max(entry.usn, line.usn);
  }
};

}  // namespace

Status SyncActivity::add(const std::vector<ActivityEntry>& lines) {
  if (lines.empty()) return Status::ok();
  // The lines of one sync, kind, action and member become one entry, in the order of their
  // first line.
  std::vector<GatheredActivity> gathered;
  std::map<std::tuple<std::uint64_t, std::uint32_t, std::uint32_t, std::string>, std::size_t> at;
  for (const ActivityEntry& line : lines) {
    const auto key = std::make_tuple(line.dateMs, line.type, line.action, line.user);
    auto [it, added] = at.emplace(key, gathered.size());
    if (added) {
      GatheredActivity first;
      first.entry = line;
      // Emptied because fold below takes in this same line: a count left here would be added
      // twice.
      first.entry.guids.clear();
      first.entry.names.clear();
      first.entry.count = 0;
      gathered.push_back(std::move(first));
    }
    gathered[it->second].fold(line);
  }
  return lib_.write([&]() -> Status {
    for (GatheredActivity& fresh : gathered) {
      // A later page of a sync the library keeps already joins its entry.
      SqliteStatement find;
      // IS lets a null user match a null parameter, which = would not. Should several rows share
      // the key, the latest is joined.
      Status status = lib_.db().prepare(
          "SELECT id, usn, count, guids, names FROM sync_activity WHERE date_ms=?1 AND type=?2"
          " AND action=?3 AND user IS ?4 ORDER BY id DESC LIMIT 1",
          find);
      if (!status) return status;
      const ActivityEntry& line = fresh.entry;
      find.bindInt(1, static_cast<std::int64_t>(line.dateMs));
      find.bindInt(2, line.type);
      find.bindInt(3, line.action);
      find.bindText(4, line.user);
      GatheredActivity kept;
      std::int64_t id = 0;
      if (find.next(status, "read the activity feed")) {
        id = find.columnInt(0);
        kept.entry = line;
        kept.entry.usn = static_cast<std::uint64_t>(find.columnInt(1));
        kept.entry.count = static_cast<std::uint64_t>(find.columnInt(2));
        kept.entry.guids = splitActivityList(find.columnText(3));
        kept.entry.names = splitActivityList(find.columnText(4));
        kept.take(kept.entry.guids, true);
        kept.take(kept.entry.names, false);
        kept.fold(line);
      }
      if (!status) return status;
      // id stays 0 when no row was found, and from here on it chooses between update and insert.
      const ActivityEntry& entry = id ? kept.entry : line;
      SqliteStatement put;
      status = lib_.db().prepare(
          id ? "UPDATE sync_activity SET usn=?2, count=?3, guids=?4, names=?5 WHERE id=?1"
             : "INSERT INTO sync_activity(usn, count, guids, names, type, action, date_ms, user)"
               " VALUES(?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
          put);
      if (!status) return status;
      if (id) put.bindInt(1, id);
      put.bindInt(2, static_cast<std::int64_t>(entry.usn));
      put.bindInt(3, static_cast<std::int64_t>(entry.count));
      put.bindText(4, joinActivityList(entry.guids));
      put.bindText(5, joinActivityList(entry.names));
      // The two statements share the numbers ?2 to ?5. The update has no ?6 to ?9, so binding
      // those is left to the insert.
      if (!id) {
        put.bindInt(6, line.type);
        put.bindInt(7, line.action);
        put.bindInt(8, static_cast<std::int64_t>(line.dateMs));
        put.bindText(9, line.user);
      }
      status = put.run("write the activity feed");
      if (!status) return status;
    }
    return Status::ok();
  });
}

// Entries of equal date are ranked by id, so the later ones survive. A keep of 0 empties the
// table.
Status SyncActivity::trim(std::uint32_t keep) {
  return lib_.write([&]() -> Status {
    SqliteStatement st;
    Status status = lib_.db().prepare(
        "DELETE FROM sync_activity WHERE id NOT IN (SELECT id FROM sync_activity ORDER BY"
        " date_ms DESC, id DESC LIMIT ?1)",
        st);
    if (!status) return status;
    st.bindInt(1, keep);
    return st.run("trim the activity feed");
  });
}

Status SyncActivity::query(std::uint32_t typeMask, std::uint32_t actionMask,
                           std::vector<ActivityEntry>& out) {
  // Cleared before anything can fail, so an error does not leave the caller's former entries. A
  // mask of 0 matches no row.
  out.clear();
  SqliteStatement st;
  Status status = lib_.db().prepare(
      "SELECT type, action, date_ms, coalesce(user, ''), usn, count, coalesce(guids, ''),"
      " coalesce(names, '') FROM sync_activity WHERE type&?1<>0 AND action&?2<>0"
      " ORDER BY date_ms DESC, id",
      st);
  if (!status) return status;
  st.bindInt(1, typeMask);
  st.bindInt(2, actionMask);
  return st.each("read the activity feed", [&] {
    ActivityEntry entry;
    entry.type = static_cast<std::uint32_t>(st.columnInt(0));
    entry.action = static_cast<std::uint32_t>(st.columnInt(1));
    entry.dateMs = static_cast<std::uint64_t>(st.columnInt(2));
    entry.user = std::string(st.columnText(3));
    entry.usn = static_cast<std::uint64_t>(st.columnInt(4));
    entry.count = static_cast<std::uint64_t>(st.columnInt(5));
    entry.guids = splitActivityList(st.columnText(6));
    entry.names = splitActivityList(st.columnText(7));
    out.push_back(std::move(entry));
  });
}

}  // namespace OZ::Store
