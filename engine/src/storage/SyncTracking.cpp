/*
 * Keeps the sync_item table in step with local edits and answers which items a sync run has to
 * send, delete or settle. Temporary triggers mark tracked rows as records, groups, sets and
 * comments change, and setApplying silences those marks while server changes are written. Files
 * are fields of their records without a trigger of their own for edits, so refreshResources
 * compares files and figures with their tracking when query needs it. query reads the marks back
 * by state, and newItems finds what has no GUID yet. install has to run on a connection before
 * setApplying, which writes to the temporary table it creates.
 */
#include "engine/src/storage/SyncTracking.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "HVServices/ResultCodes.h"
#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/Schema.h"
#include "engine/src/storage/SqliteConnection.h"
#include "engine/src/storage/SqliteStatement.h"

namespace OZ::Store {

namespace {

// The switch is a row in a temporary table: present while server changes are applied, absent
// otherwise. Being temporary, it belongs to one connection and is not seen by others.
constexpr const char* kApplying = "EXISTS (SELECT 1 FROM temp.sync_applying)";
constexpr const char* kNotApplying = "NOT EXISTS (SELECT 1 FROM temp.sync_applying)";
// Groups of these kinds (custom, smart, combination) live on the server too.
constexpr const char* kSyncedGroupTypes = "(3, 4, 8)";
// A record listed in record_purge counts as gone though its row may still be there. The fragment
// calls the record r, so a query that uses it must give the table that alias.
constexpr const char* kLive =
    "NOT EXISTS (SELECT 1 FROM main.record_purge p WHERE p.recno=r.recno)";
// The same for a walk of every record: the purged list is read once, not sought per record.
constexpr const char* kLiveList = "r.recno NOT IN (SELECT recno FROM main.record_purge)";

std::string col(FieldId id) {
  return Schema::columnName(id);
}

// A comment row's local identity, as SQL.
std::string commentOf(const std::string& row) {
  // Has to spell the id just as commentId does, since the two are compared as text: comment 3 of
  // record 12 is "12:3".
  return "CAST(" + row + ".recno AS TEXT) || ':' || CAST(" + row + ".comment_id AS TEXT)";
}

// The trigger body that marks a tracked reference (or figure) by record number.
std::string markRecord(std::uint32_t kind, const std::string& recno, const std::string& set) {
  // The GUID test leaves out items the server has not got: newItems lists those whole, so a mark
  // on them would add nothing. The set argument is pasted in as SQL, several assignments parted by
  // commas.
  return "UPDATE sync_item SET " + set + " WHERE kind=" + std::to_string(kind) +
         " AND local_id=CAST(" + recno + " AS TEXT) AND guid IS NOT NULL;";
}

// What a deletion does to the tracking rows a condition selects: dropped when the
// server never knew them or the server deleted them, else kept as deleted here.
std::string gone(const std::string& where) {
  // The update reaches just the rows the delete left, those with a GUID while the applying flag is
  // off. They stay, with bit 1 of status set, so that query can still report the deletion after
  // the item itself has gone.
  return "DELETE FROM sync_item WHERE (" + where + ") AND (guid IS NULL OR " + kApplying +
         "); UPDATE sync_item SET status=status|1 WHERE " + where + ";";
}

// Builds the script install runs: the flag table, then the triggers. In actions, bit 1 stands for
// content, 2 for group membership, 4 for read status, 8 for rating and 16 for trash; the last four
// also stamp a time of their own. In status, bit 1 means deleted here. The numbers are written out
// in the SQL, so the other methods that test or clear these bits must use the same ones.
std::string triggers() {
  const FieldId files = Fields::kFileAttachments, figure = Fields::kFigure, read = Fields::kRead,
                rating = Fields::kRating;
  std::string content = "ref_type", changed = "old.ref_type IS NOT new.ref_type";
  // Grows two lists side by side, the columns the trigger watches and the test for a real change.
  // An update fires the trigger even if it stores the value already there, so the test is needed,
  // and IS NOT also sees a change from or to null.
  for (int slot = 0; slot < static_cast<int>(Fields::kStoredCount); ++slot) {
    const FieldId id = Fields::idAtSlot(slot);
    // Read status, rating and figure have triggers of their own below, and files are compared by
    // refreshResources. Left in, they would mark the reference's content as changed too.
    if (id == files || id == figure || id == read || id == rating) continue;
    content += ", " + col(id);
    changed += " OR old." + col(id) + " IS NOT new." + col(id);
  }
  // A file's id is "recno:link": those of one record are the ids from "recno:" up to
  // "recno;" (the character after the colon), a range of the key, where a test of each
  // id's beginning read every file of the library for each record deleted.
  const std::string fileOf =
      "kind=4 AND local_id >= CAST(X.recno AS TEXT) || ':'"
      " AND local_id < CAST(X.recno AS TEXT) || ';'";
  // Puts the trigger's row name, old or new, in place of X. For record 12 the range runs from
  // "12:" to just before "12;": "12:a.pdf" lies within, while "120:a.pdf" sorts before it, as 0
  // comes before the colon.
  auto filesOf = [&](const char* row) {
    std::string s = fileOf;
    for (std::size_t at; (at = s.find("X.")) != std::string::npos;)
      s.replace(at, 2, std::string(row) + ".");
    return s;
  };
  // Used with new when a record enters record_purge and with old when its row is deleted. Both may
  // happen to one record; the second run changes nothing more, since setting the bit again or
  // deleting rows already gone has no effect. The colon in the comment test keeps record 1 from
  // taking the comments of record 12.
  auto recordGone = [&](const char* row) {
    const std::string recno = std::string(row) + ".recno";
    // The comments of a deleted reference go with it on the server too: nothing of
    // them is sent.
    return gone("kind IN (1, 2) AND local_id=CAST(" + recno + " AS TEXT)") + gone(filesOf(row)) +
           "DELETE FROM sync_item WHERE kind=32 AND substr(local_id, 1, length(CAST(" + recno +
           " AS TEXT)) + 1) = CAST(" + recno + " AS TEXT) || ':';";
  };
  // A change of membership marks the reference, not the group. Groups of other types are left out,
  // and so is a group whose row is already gone, since the type then reads as null and the
  // condition fails.
  auto member = [&](const char* row) {
    const std::string r = row;
    return " WHEN " + std::string(kNotApplying) +
           " AND (SELECT type FROM main.grp WHERE group_id=" + r + ".group_id)=3 BEGIN " +
           markRecord(1, r + ".recno", "actions=actions|2, t_group=sync_now()") + " END;\n";
  };
  // Marks the group for the two properties that hold its search; other properties of a group
  // change without a mark.
  auto rule = [&](const char* row) {
    const std::string r = row;
    return " WHEN " + std::string(kNotApplying) + " AND " + r +
           ".name IN ('SEARCH', 'SET_SEARCH') BEGIN UPDATE sync_item SET actions=actions|1"
           " WHERE kind=8 AND local_id=CAST(" +
           r + ".group_id AS TEXT) AND guid IS NOT NULL; END;\n";
  };
  // A group's set travels with the group (as its parent), so a group that joins or leaves
  // a set has changed as well as the set.
  auto setMember = [&](const char* row) {
    // set_id serves as the local id as it stands, while group_id has to be cast to text to match
    // local_id.
    const std::string r = row;
    return " WHEN " + std::string(kNotApplying) +
           " BEGIN UPDATE sync_item SET actions=actions|1 WHERE kind=16 AND local_id=" + r +
           ".set_id AND guid IS NOT NULL; UPDATE sync_item SET actions=actions|1 WHERE kind=8"
           " AND local_id=CAST(" +
           r + ".group_id AS TEXT) AND guid IS NOT NULL; END;\n";
  };
  const std::string notApplying = kNotApplying;
  // Null and empty both count as no figure. Emptying the field sets the deleted bit and leaves
  // actions alone; filling it clears that bit and sets the content bit, so a figure taken out and
  // replaced ends up changed, not deleted.
  const std::string fig = "coalesce(new." + col(figure) + ", '')";
  // The deletion triggers carry no applying condition because the SQL from gone asks for the flag
  // itself: a deletion that comes from the server must still drop the tracking row. sync_now() is
  // not built into SQLite, so the connection has to supply it.
  return "CREATE TEMP TABLE IF NOT EXISTS sync_applying(flag INTEGER PRIMARY KEY);\n"
         // References: content, read status, rating, trash.
         "CREATE TEMP TRIGGER sync_record_content AFTER UPDATE OF " +
         content + " ON main.record WHEN " + notApplying + " AND (" + changed + ") BEGIN " +
         markRecord(1, "new.recno", "actions=actions|1") + " END;\n" +
         "CREATE TEMP TRIGGER sync_record_read AFTER UPDATE OF " + col(read) +
         " ON main.record WHEN " + notApplying + " AND old." + col(read) + " IS NOT new." +
         col(read) + " BEGIN " +
         markRecord(1, "new.recno", "actions=actions|4, t_read=sync_now()") + " END;\n" +
         "CREATE TEMP TRIGGER sync_record_rating AFTER UPDATE OF " + col(rating) +
         " ON main.record WHEN " + notApplying + " AND old." + col(rating) + " IS NOT new." +
         col(rating) + " BEGIN " +
         markRecord(1, "new.recno", "actions=actions|8, t_rating=sync_now()") + " END;\n" +
         "CREATE TEMP TRIGGER sync_record_trash AFTER UPDATE OF trashed ON main.record WHEN " +
         notApplying + " AND old.trashed IS NOT new.trashed BEGIN " +
         markRecord(1, "new.recno", "actions=actions|16, t_trash=sync_now()") + " END;\n" +
         // Styles alone change a record's runs, not its text.
         "CREATE TEMP TRIGGER sync_runs_added AFTER INSERT ON main.record_runs WHEN " +
         notApplying + " AND new.field_id NOT IN (" + std::to_string(files) + ", " +
         std::to_string(figure) + ") BEGIN " + markRecord(1, "new.recno", "actions=actions|1") +
         " END;\n" +
         "CREATE TEMP TRIGGER sync_runs_changed AFTER UPDATE ON main.record_runs WHEN " +
         notApplying + " AND old.runs IS NOT new.runs BEGIN " +
         markRecord(1, "new.recno", "actions=actions|1") + " END;\n" +
         // A figure: a new one is a change, none any more is a deletion.
         "CREATE TEMP TRIGGER sync_record_figure AFTER UPDATE OF " + col(figure) +
         " ON main.record WHEN " + notApplying + " AND old." + col(figure) + " IS NOT new." +
         col(figure) + " BEGIN " +
         markRecord(2, "new.recno",
                    "status=CASE WHEN " + fig +
                        "='' THEN status|1 ELSE status&~1 END, actions=CASE "
                        "WHEN " +
                        fig + "='' THEN actions ELSE actions|1 END") +
         " END;\n" +
         // Deleted for good (its row goes later) or at once.
         "CREATE TEMP TRIGGER sync_record_purged AFTER INSERT ON main.record_purge BEGIN " +
         recordGone("new") + " END;\n" +
         "CREATE TEMP TRIGGER sync_record_deleted AFTER DELETE ON main.record BEGIN " +
         recordGone("old") + " END;\n" +
         // Membership of custom groups.
         "CREATE TEMP TRIGGER sync_member_added AFTER INSERT ON main.grp_member" + member("new") +
         "CREATE TEMP TRIGGER sync_member_removed AFTER DELETE ON main.grp_member" + member("old") +
         // Groups: name, kind, rules; deletion.
         "CREATE TEMP TRIGGER sync_group_changed AFTER UPDATE OF name, type ON main.grp WHEN " +
         notApplying +
         " AND (old.name IS NOT new.name OR old.type IS NOT new.type) BEGIN UPDATE sync_item"
         " SET actions=actions|1 WHERE kind=8 AND local_id=CAST(new.group_id AS TEXT) AND guid IS"
         " NOT NULL; END;\n" +
         "CREATE TEMP TRIGGER sync_rule_added AFTER INSERT ON main.grp_property" + rule("new") +
         "CREATE TEMP TRIGGER sync_rule_changed AFTER UPDATE ON main.grp_property" + rule("new") +
         "CREATE TEMP TRIGGER sync_rule_removed AFTER DELETE ON main.grp_property" + rule("old") +
         "CREATE TEMP TRIGGER sync_group_deleted AFTER DELETE ON main.grp BEGIN " +
         gone("kind=8 AND local_id=CAST(old.group_id AS TEXT)") + " END;\n" +
         // Group sets: name, members; deletion.
         "CREATE TEMP TRIGGER sync_set_changed AFTER UPDATE OF name ON main.group_set WHEN " +
         notApplying +
         " AND old.name IS NOT new.name BEGIN UPDATE sync_item SET actions=actions|1 WHERE"
         " kind=16 AND local_id=new.set_id AND guid IS NOT NULL; END;\n" +
         "CREATE TEMP TRIGGER sync_set_member_added AFTER INSERT ON main.group_set_member" +
         setMember("new") +
         "CREATE TEMP TRIGGER sync_set_member_removed AFTER DELETE ON main.group_set_member" +
         setMember("old") +
         "CREATE TEMP TRIGGER sync_set_deleted AFTER DELETE ON main.group_set BEGIN " +
         gone("kind=16 AND local_id=old.set_id") + " END;\n" +
         // Comments: their text and styles; deletion.
         "CREATE TEMP TRIGGER sync_comment_changed AFTER UPDATE OF text, runs ON main.comment"
         " WHEN " +
         notApplying +
         " AND (old.text IS NOT new.text OR old.runs IS NOT new.runs) BEGIN UPDATE sync_item SET"
         " actions=actions|1 WHERE kind=32 AND local_id=" +
         commentOf("new") + " AND guid IS NOT NULL; END;\n" +
         "CREATE TEMP TRIGGER sync_comment_deleted AFTER DELETE ON main.comment BEGIN " +
         gone("kind=32 AND local_id=" + commentOf("old")) + " END;\n";
}

// The lines of a file-links field, each a file of the record.
std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    // Either character ends a line and empty lines are skipped, so "a.pdf\r\nb.pdf" gives two
    // links and not three. At the end of the text, start moves past its size, which stops the
    // loop.
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The reverse of fileId. It cuts at the first colon, so a link may hold colons itself:
// "12:a:b.pdf" gives 12 and "a:b.pdf". The part before the colon must be a number throughout.
// recno may have been written even when the answer is false.
bool parseFileId(const std::string& localId, std::int64_t& recno, std::string& link) {
  const std::size_t colon = localId.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  const auto [end, ec] = std::from_chars(localId.data(), localId.data() + colon, recno);
  if (ec != std::errc() || end != localId.data() + colon) return false;
  link = localId.substr(colon + 1);
  return true;
}

// Writes a mask as the inside of an SQL IN list: 5 becomes "1, 4". Bits above kComment are
// ignored.
std::string kindList(std::uint32_t kinds) {
  std::string out;
  for (std::uint32_t bit = 1; bit <= SyncTracking::kComment; bit <<= 1)
    if (kinds & bit) out += (out.empty() ? "" : ", ") + std::to_string(bit);
  return out;
}

// rowOf reads these columns by position, so their order and its indexes must change together. A
// missing GUID comes out as an empty string.
constexpr const char* kColumns =
    "kind, local_id, coalesce(guid, ''), usn, status, actions, t_group, t_read, t_rating, t_trash";

// The statement must begin its select list with kColumns and stand on a row.
SyncRow rowOf(const SqliteStatement& st) {
  SyncRow row;
  row.kind = static_cast<std::uint32_t>(st.columnInt(0));
  row.localId = std::string(st.columnText(1));
  row.guid = std::string(st.columnText(2));
  row.usn = static_cast<std::uint64_t>(st.columnInt(3));
  row.status = static_cast<std::uint32_t>(st.columnInt(4));
  row.actions = static_cast<std::uint32_t>(st.columnInt(5));
  row.groupsChanged = st.columnInt(6);
  row.readChanged = st.columnInt(7);
  row.ratingChanged = st.columnInt(8);
  row.trashChanged = st.columnInt(9);
  return row;
}

// The cast takes the number an id starts with, so record 9 comes before 10 and a record's files
// stay together, ordered by link. Ids without a leading number cast to 0 and fall back to text
// order.
constexpr const char* kOrder = " ORDER BY kind, CAST(local_id AS INTEGER), local_id";

}  // namespace

// The link is part of the identity: a file whose link is edited becomes a new item, and the old id
// counts as deleted at the next comparison.
std::string SyncTracking::fileId(std::int64_t recno, const std::string& link) {
  return std::to_string(recno) + ":" + link;
}

std::string SyncTracking::commentId(std::int64_t recno, std::int64_t commentId) {
  return std::to_string(recno) + ":" + std::to_string(commentId);
}

// Temporary tables and triggers last as long as the connection, so a new connection needs this
// again. On the same connection a second call fails, because the triggers are created without IF
// NOT EXISTS.
Status SyncTracking::install(Library& library) {
  return library.db().exec(triggers());
}

Status SyncTracking::setApplying(bool applying) {
  // A server item, its local copy and its tracking land together or not at all: a run
  // killed between them would leave a local item without tracking, which the next run
  // takes for a new one of this library's and sends back, a duplicate.
  if (applying) {
    // The transaction opens before the flag is set, so a rollback takes the flag away with the
    // rest and the triggers go back to marking local edits.
    Status status = lib_.begin();
    if (!status) return status;
    status = lib_.db().exec("INSERT OR IGNORE INTO temp.sync_applying(flag) VALUES(1)");
    if (!status) lib_.rollback();
    return status;
  }
  // The flag goes first, inside the transaction, so that the commit covers its removal. If the
  // transaction has already ended, clearing the flag is all that is left to do.
  const Status status = lib_.db().exec("DELETE FROM temp.sync_applying");
  if (!lib_.inTransaction()) return status;
  const Status committed = lib_.commit();
  // The commit is tried even when the flag could not be removed, and the earlier error is the one
  // reported.
  return status ? committed : status;
}

// Lists the items of the given kinds that have no tracking row with a GUID. Each kind is looked up
// in the library's own tables, since a new item need not have a row in sync_item at all. Results
// are appended to out, which query has cleared.
Status SyncTracking::newItems(std::uint32_t kinds, std::vector<SyncRow>& out) {
  // Tracking without a GUID (resources pending, say) comes with the item.
  std::map<std::pair<std::uint32_t, std::string>, SyncRow> untracked;
  {
    SqliteStatement st;
    Status status = lib_.db().prepare(std::string("SELECT ") + kColumns +
                                          " FROM sync_item WHERE guid IS NULL AND kind IN (" +
                                          kindList(kinds) + ")",
                                      st);
    if (!status) return status;
    status = st.each("read the sync tracking", [&] {
      SyncRow row = rowOf(st);
      untracked.emplace(std::make_pair(row.kind, row.localId), row);
    });
    if (!status) return status;
  }
  // A row without a GUID is handed out as stored, which keeps its status bits; an item without one
  // gets a blank row holding just its kind and id.
  auto add = [&](std::uint32_t kind, std::string localId) {
    auto it = untracked.find({kind, localId});
    if (it != untracked.end()) {
      out.push_back(it->second);
      return;
    }
    SyncRow row;
    row.kind = kind;
    row.localId = std::move(localId);
    out.push_back(std::move(row));
  };
  // Despite its name, the SQL is true for items the server does not know, those without a GUID in
  // the tracking.
  auto known = [](std::uint32_t kind, const std::string& id) {
    return "NOT EXISTS (SELECT 1 FROM main.sync_item s WHERE s.kind=" + std::to_string(kind) +
           " AND s.local_id=" + id + " AND s.guid IS NOT NULL)";
  };
  Status status;
  SqliteStatement st;
  if (kinds & kReference) {
    // Two scans of small indexes and a merge: a seek into the tracking for each of a large
    // library's records cost tens of milliseconds, and a run asks several times.
    std::vector<std::int64_t> tracked;
    status = lib_.db().prepare("SELECT local_id FROM sync_item WHERE kind=" +
                                   std::to_string(kReference) + " AND guid IS NOT NULL",
                               st);
    if (!status) return status;
    status = st.each("read the sync tracking", [&] {
      const std::string_view id = st.columnText(0);
      std::int64_t recno = 0;
      const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), recno);
      // Only the text a record number is tracked as names that record.
      if (error == std::errc() && end == id.data() + id.size() && std::to_string(recno) == id)
        tracked.push_back(recno);
    });
    if (!status) return status;
    std::vector<std::int64_t> records;
    status = lib_.db().prepare("SELECT recno FROM record r WHERE " + std::string(kLiveList), st);
    if (!status) return status;
    status = st.each("read the sync tracking", [&] { records.push_back(st.columnInt(0)); });
    if (!status) return status;
    // The merge needs both lists in number order. Neither query asks for an order, and the ids are
    // stored as text, where "10" comes before "9".
    std::sort(tracked.begin(), tracked.end());
    std::sort(records.begin(), records.end());
    auto next = tracked.begin();
    for (const std::int64_t recno : records) {
      // Records ascend, so the search can start where the last one stopped. With 2 and 5 tracked
      // and records 1, 2, 4, 5 and 7, it stops at 2, 2, 5, 5 and the end, which makes 1, 4 and 7
      // new.
      next = std::lower_bound(next, tracked.end(), recno);
      if (next == tracked.end() || *next != recno) add(kReference, std::to_string(recno));
    }
  }
  if (kinds & (kFigure | kFile)) {
    // One walk of the records for both: reaching a record's figure and files means decoding
    // its row, the cost of the walk. Figures are listed before files, as asked one by one.
    std::set<std::string> trackedFiles;
    if (kinds & kFile) {
      status =
          lib_.db().prepare("SELECT local_id FROM sync_item WHERE kind=4 AND guid IS NOT NULL", st);
      if (!status) return status;
      status = st.each("read the sync tracking",
                       [&] { trackedFiles.emplace(std::string(st.columnText(0))); });
      if (!status) return status;
    }
    const std::string figure = "coalesce(" + col(Fields::kFigure) + ", '')<>''";
    const std::string files = "coalesce(" + col(Fields::kFileAttachments) + ", '')<>''";
    std::string has;
    // The walk takes in just the records that have something of a wanted kind. With both kinds
    // asked for, the tests are joined by OR, which is why the query puts them in parentheses.
    if (kinds & kFigure) has = figure;
    if (kinds & kFile) has += (has.empty() ? "" : " OR ") + files;
    status = lib_.db().prepare("SELECT recno, " + figure + " AND " +
                                   known(kFigure, "CAST(r.recno AS TEXT)") + ", " +
                                   col(Fields::kFileAttachments) + " FROM record r WHERE (" + has +
                                   ") AND " + kLiveList + " ORDER BY recno",
                               st);
    if (!status) return status;
    // New files wait here until the walk is over; added at once, they would come between the
    // figures of different records.
    std::vector<std::string> newFiles;
    status = st.each("read the sync tracking", [&] {
      const std::int64_t recno = st.columnInt(0);
      // The query works out the figure column even when files alone are asked for, so the kind has
      // to be tested again here.
      if ((kinds & kFigure) && st.columnInt(1) != 0) add(kFigure, std::to_string(recno));
      if (!(kinds & kFile)) return;
      // One field can name several files, so the tracked ones are sifted here, link by link, and
      // not in the SQL.
      for (const std::string& link : linesOf(st.columnText(2))) {
        std::string id = fileId(recno, link);
        if (!trackedFiles.contains(id)) newFiles.push_back(std::move(id));
      }
    });
    if (!status) return status;
    for (std::string& id : newFiles)
      add(kFile, std::move(id));
  }
  if (kinds & kGroup) {
    status = lib_.db().prepare(std::string("SELECT group_id FROM grp g WHERE type IN ") +
                                   kSyncedGroupTypes + " AND " +
                                   known(kGroup, "CAST(g.group_id AS TEXT)") + " ORDER BY group_id",
                               st);
    if (!status) return status;
    status =
        st.each("read the sync tracking", [&] { add(kGroup, std::to_string(st.columnInt(0))); });
    if (!status) return status;
  }
  if (kinds & kGroupSet) {
    // Sets come in the order they are shown by position, with the id deciding between equal
    // positions.
    status = lib_.db().prepare("SELECT set_id FROM group_set g WHERE " +
                                   known(kGroupSet, "g.set_id") + " ORDER BY position, set_id",
                               st);
    if (!status) return status;
    status =
        st.each("read the sync tracking", [&] { add(kGroupSet, std::string(st.columnText(0))); });
    if (!status) return status;
  }
  if (kinds & kComment) {
    // The join on the record leaves out comments whose record is purged but whose rows are still
    // there.
    status = lib_.db().prepare(
        "SELECT c.recno, c.comment_id FROM comment c JOIN record r ON r.recno=c.recno WHERE " +
            std::string(kLive) + " AND " + known(kComment, commentOf("c")) +
            " ORDER BY c.recno, c.comment_id",
        st);
    if (!status) return status;
    status = st.each("read the sync tracking",
                     [&] { add(kComment, commentId(st.columnInt(0), st.columnInt(1))); });
  }
  return status;
}

// The states other than New are read from the tracking rows and can overlap: a row with status 6
// is listed under both Conflict and ResourcePending. A deleted item is not listed as Changed,
// whatever its actions say.
Status SyncTracking::query(State state, std::uint32_t kinds, std::vector<SyncRow>& out) {
  out.clear();
  // Bits that name no kind are dropped, and a mask with nothing left is an empty answer, not an
  // error.
  kinds &= kAllKinds;
  if (!kinds) return Status::ok();
  if (state == State::New) return newItems(kinds, out);
  // Figures and files leave their references through field edits, which are
  // compared with their tracking when asked.
  if ((kinds & (kFigure | kFile)) && !lib_.isReadOnly() &&
      (state == State::Changed || state == State::Expunged || state == State::Unconfirmed)) {
    Status status = refreshResources();
    if (!status) return status;
  }
  // Changed, expunged, conflicting and pending items are few beside the tracked ones, and
  // each of them has an index of its own: the planner, left alone, walks the key's kinds
  // (or, with statistics, the GUIDs) through every tracked row, tens of milliseconds at
  // 100,000 references, and a run asks several times.
  std::string where, index;
  // The test status<>0 follows from the masked test beside it and changes no result. INDEXED BY
  // makes the statement fail if the planner cannot use the named index, so these conditions and
  // the indexes must be changed together.
  switch (state) {
    case State::Unconfirmed:
      where = "guid IS NOT NULL AND status&1=0";
      break;
    case State::Changed:
      where = "guid IS NOT NULL AND status&1=0 AND actions<>0";
      index = " INDEXED BY sync_actions";
      break;
    case State::Expunged:
      where = "status<>0 AND guid IS NOT NULL AND status&1<>0";
      index = " INDEXED BY sync_status";
      break;
    case State::Conflict:
      where = "status<>0 AND status&2<>0";
      index = " INDEXED BY sync_status";
      break;
    case State::ResourcePending:
      where = "status<>0 AND status&4<>0";
      index = " INDEXED BY sync_status";
      break;
    case State::New:
      break;
  }
  Status status;
  SqliteStatement* st =
      lib_.statement(std::string("SELECT ") + kColumns + " FROM sync_item" + index +
                         " WHERE kind IN (" + kindList(kinds) + ") AND " + where + kOrder,
                     status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  return st->each("read the sync tracking", [&] { out.push_back(rowOf(*st)); });
}

Status SyncTracking::byGuid(const std::string& guid, SyncRow& out, bool& found) {
  found = false;
  // An empty GUID means the server has not got the item, so it names none.
  if (guid.empty()) return Status::ok();
  Status status;
  // Should rows share a GUID, the order settles which one is answered: the lowest kind, then the
  // lowest id.
  SqliteStatement* st = lib_.statement(
      std::string("SELECT ") + kColumns + " FROM sync_item WHERE guid=?1" + kOrder + " LIMIT 1",
      status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  st->bindText(1, guid);
  if (st->next(status, "read the sync tracking")) {
    out = rowOf(*st);
    found = true;
  }
  return status;
}

// Asks the library's own tables, not the tracking, whether the item is there now. A malformed id
// or an unknown kind is answered with false and an ok status; an error status means that the
// lookup itself failed.
Status SyncTracking::exists(std::uint32_t kind, const std::string& localId, bool& out) {
  out = false;
  Status status;
  SqliteStatement* st = nullptr;
  std::int64_t recno = 0;
  std::string link;
  switch (kind) {
    case kReference:
    case kFigure:
    case kFile: {
      if (kind == kFile) {
        if (!parseFileId(localId, recno, link)) return Status::ok();
      } else {
        const auto [end, ec] =
            std::from_chars(localId.data(), localId.data() + localId.size(), recno);
        // The whole text must be a number: "12x" is no record, though its beginning could be read
        // as 12.
        if (ec != std::errc() || end != localId.data() + localId.size()) return Status::ok();
      }
      // One statement serves three kinds: the row itself proves the reference, its first column
      // the figure and its second the files.
      st = lib_.statement("SELECT coalesce(" + col(Fields::kFigure) + ", ''), coalesce(" +
                              col(Fields::kFileAttachments) +
                              ", '') FROM record r WHERE recno=?1 AND " + kLive,
                          status);
      if (!st) return status;
      SqliteStatement::Scope scope(*st);
      st->bindInt(1, recno);
      // No row and a failed read both end here; out is still false, and status tells them apart.
      if (!st->next(status, "read the sync tracking")) return status;
      if (kind == kReference) out = true;
      if (kind == kFigure) out = !st->columnText(0).empty();
      if (kind == kFile) {
        const std::vector<std::string> lines = linesOf(st->columnText(1));
        // The link must equal a whole line of the field, so a link that is part of a longer one
        // does not count.
        out = std::find(lines.begin(), lines.end(), link) != lines.end();
      }
      return Status::ok();
    }
    case kGroup:
      // The cast to a number lets the key be sought; comparing the id as text as well turns away
      // other spellings, such as "07" for group 7. A group whose type is not a synced one counts
      // as absent.
      st = lib_.statement(std::string("SELECT 1 FROM grp WHERE group_id=CAST(?1 AS INTEGER) AND"
                                      " CAST(group_id AS TEXT)=?1 AND type IN ") +
                              kSyncedGroupTypes,
                          status);
      break;
    case kGroupSet:
      st = lib_.statement("SELECT 1 FROM group_set WHERE set_id=?1", status);
      break;
    case kComment: {
      std::int64_t commentNumber = 0;
      const std::size_t colon = localId.find(':');
      // Both parts must be numbers in full, up to the colon and up to the end, so "12:3" passes
      // and "12:3x" does not.
      if (colon == std::string::npos || colon == 0) return Status::ok();
      const char* begin = localId.data();
      const char* end = begin + localId.size();
      const auto [recEnd, recEc] = std::from_chars(begin, begin + colon, recno);
      const auto [idEnd, idEc] = std::from_chars(begin + colon + 1, end, commentNumber);
      if (recEc != std::errc() || recEnd != begin + colon || idEc != std::errc() || idEnd != end)
        return Status::ok();
      st = lib_.statement(
          "SELECT 1 FROM comment c JOIN record r ON r.recno=c.recno WHERE c.recno=?1 AND"
          " c.comment_id=?2 AND " +
              std::string(kLive),
          status);
      if (!st) return status;
      SqliteStatement::Scope scope(*st);
      st->bindInt(1, recno);
      st->bindInt(2, commentNumber);
      out = st->next(status, "read the sync tracking");
      return status;
    }
    default:
      return Status::ok();
  }
  // Groups and group sets meet here, since both look up a single text id.
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  st->bindText(1, localId);
  out = st->next(status, "read the sync tracking");
  return status;
}

// A tracked item is answered from its row, even if it has since been deleted from the library. An
// untracked one is answered with a blank row if it exists, so a caller sees a new item as found,
// with an empty GUID. found stays false when neither holds.
Status SyncTracking::byId(std::uint32_t kind, const std::string& localId, SyncRow& out,
                          bool& found) {
  found = false;
  Status status;
  {
    SqliteStatement* st = lib_.statement(
        std::string("SELECT ") + kColumns + " FROM sync_item WHERE kind=?1 AND local_id=?2",
        status);
    if (!st) return status;
    SqliteStatement::Scope scope(*st);
    st->bindInt(1, kind);
    st->bindText(2, localId);
    if (st->next(status, "read the sync tracking")) {
      out = rowOf(*st);
      found = true;
      return status;
    }
  }
  // next answers false both for no row and for a failure, and just the first may go on to exists.
  if (!status) return status;
  bool live = false;
  status = exists(kind, localId, live);
  if (!status || !live) return status;
  out = SyncRow();
  out.kind = kind;
  out.localId = localId;
  found = true;
  return status;
}

// Writes the parts whose pointers are given and leaves the others as they are; a new row gets 0
// for a missing USN or status. A null guid pointer keeps the stored GUID, while a pointer to an
// empty string removes it. Actions and their times are not touched.
Status SyncTracking::set(std::uint32_t kind, const std::string& localId, const std::string* guid,
                         const std::uint64_t* usn, const std::uint32_t* status) {
  // kind & (kind - 1) clears the lowest bit, so it is 0 for a single bit: 4 & 3 is 0 and passes, 6
  // & 5 is 4 and is refused.
  if (kind == 0 || (kind & (kind - 1)) != 0 || kind > kComment || localId.empty())
    return Status::error(HVServices::kErrNullParameter, "No such kind of synchronised item.");
  return lib_.write([&]() -> Status {
    Status result;
    // Checked inside the same write as the insert, so that no other GUID can be stored between the
    // two. The item's own row is left out, which lets the same GUID be set again.
    if (guid && !guid->empty()) {
      SqliteStatement* taken = lib_.statement(
          "SELECT 1 FROM sync_item WHERE guid=?1 AND NOT (kind=?2 AND local_id=?3)", result);
      if (!taken) return result;
      SqliteStatement::Scope scope(*taken);
      taken->bindText(1, *guid);
      taken->bindInt(2, kind);
      taken->bindText(3, localId);
      if (taken->next(result, "read the sync tracking"))
        return Status::error(HVServices::kErrGeneric,
                             "Another item of the library already has the sync id " + *guid + ".");
      if (!result) return result;
    }
    // A null in ?3 can mean either "not given" or "remove", so ?6 tells them apart. For USN and
    // status null just means "not given", and coalesce is enough; a given 0 is still stored.
    SqliteStatement* st = lib_.statement(
        "INSERT INTO sync_item(kind, local_id, guid, usn, status) VALUES(?1, ?2, ?3,"
        " coalesce(?4, 0), coalesce(?5, 0)) ON CONFLICT(kind, local_id) DO UPDATE SET"
        " guid=CASE WHEN ?6 THEN excluded.guid ELSE guid END, usn=coalesce(?4, usn),"
        " status=coalesce(?5, status)",
        result);
    if (!st) return result;
    SqliteStatement::Scope scope(*st);
    st->bindInt(1, kind);
    st->bindText(2, localId);
    if (guid && !guid->empty())
      st->bindText(3, *guid);
    else
      st->bindNull(3);
    if (usn)
      st->bindInt(4, static_cast<std::int64_t>(*usn));
    else
      st->bindNull(4);
    if (status)
      st->bindInt(5, *status);
    else
      st->bindNull(5);
    st->bindInt(6, guid ? 1 : 0);
    return st->run("write the sync tracking");
  });
}

// Other bits stay: clearing 4 from a status of 5 leaves 1. An item without a tracking row is left
// without one, and that is no error.
Status SyncTracking::clearStatus(std::uint32_t kind, const std::string& localId,
                                 std::uint32_t bits) {
  return lib_.write([&]() -> Status {
    Status status;
    SqliteStatement* st = lib_.statement(
        "UPDATE sync_item SET status=status&~?3 WHERE kind=?1 AND local_id=?2", status);
    if (!st) return status;
    SqliteStatement::Scope scope(*st);
    st->bindInt(1, kind);
    st->bindText(2, localId);
    st->bindInt(3, bits);
    return st->run("write the sync tracking");
  });
}

// A time is zeroed together with its bit. Clearing 6 from actions of 7 leaves 1 and resets t_group
// and t_read, while t_rating and t_trash keep their values. Bit 1, the content, has no time of its
// own.
Status SyncTracking::clearActions(std::uint32_t kind, const std::string& localId,
                                  std::uint32_t bits) {
  return lib_.write([&]() -> Status {
    Status status;
    SqliteStatement* st = lib_.statement(
        "UPDATE sync_item SET actions=actions&~?3,"
        " t_group=CASE WHEN ?3&2 THEN 0 ELSE t_group END,"
        " t_read=CASE WHEN ?3&4 THEN 0 ELSE t_read END,"
        " t_rating=CASE WHEN ?3&8 THEN 0 ELSE t_rating END,"
        " t_trash=CASE WHEN ?3&16 THEN 0 ELSE t_trash END WHERE kind=?1 AND local_id=?2",
        status);
    if (!st) return status;
    SqliteStatement::Scope scope(*st);
    st->bindInt(1, kind);
    st->bindText(2, localId);
    st->bindInt(3, bits);
    return st->run("write the sync tracking");
  });
}

// Sets the marks the triggers would set, with the same times, but does not look at the applying
// flag, so it also works while server changes are applied. Rows without a GUID are passed over, as
// in markRecord.
Status SyncTracking::markActions(std::uint32_t kind, const std::string& localId,
                                 std::uint32_t bits) {
  return lib_.write([&]() -> Status {
    Status status;
    SqliteStatement* st = lib_.statement(
        "UPDATE sync_item SET actions=actions|?3,"
        " t_group=CASE WHEN ?3&2 THEN sync_now() ELSE t_group END,"
        " t_read=CASE WHEN ?3&4 THEN sync_now() ELSE t_read END,"
        " t_rating=CASE WHEN ?3&8 THEN sync_now() ELSE t_rating END,"
        " t_trash=CASE WHEN ?3&16 THEN sync_now() ELSE t_trash END"
        " WHERE kind=?1 AND local_id=?2 AND guid IS NOT NULL",
        status);
    if (!st) return status;
    SqliteStatement::Scope scope(*st);
    st->bindInt(1, kind);
    st->bindText(2, localId);
    // Keeps to the five bits that have a meaning in actions: 40 is stored as 8.
    st->bindInt(3, bits & 31);
    return st->run("write the sync tracking");
  });
}

// Forgets the tracking and leaves the item itself alone. An item still in the library is listed as
// new from then on.
Status SyncTracking::remove(std::uint32_t kind, const std::string& localId) {
  return lib_.write([&]() -> Status {
    Status status;
    SqliteStatement* st =
        lib_.statement("DELETE FROM sync_item WHERE kind=?1 AND local_id=?2", status);
    if (!st) return status;
    SqliteStatement::Scope scope(*st);
    st->bindInt(1, kind);
    st->bindText(2, localId);
    return st->run("write the sync tracking");
  });
}

// Figures and files are fields of their references: one whose field no longer
// names it is deleted here, one named again is back.
Status SyncTracking::refreshResources() {
  // The rows are read in full before exists is asked about them one by one, and the differences
  // are written last. Nothing is written until the lookups have all succeeded.
  std::vector<std::pair<SyncRow, bool>> rows;  // (row, exists now)
  {
    SqliteStatement st;
    Status status = lib_.db().prepare(std::string("SELECT ") + kColumns +
                                          " FROM sync_item WHERE kind IN (2, 4) AND guid IS NOT"
                                          " NULL",
                                      st);
    if (!status) return status;
    status = st.each("read the sync tracking", [&] { rows.emplace_back(rowOf(st), false); });
    if (!status) return status;
  }
  std::vector<std::pair<SyncRow, bool>> flips;
  for (auto& [row, live] : rows) {
    Status status = exists(row.kind, row.localId, live);
    if (!status) return status;
    const bool expunged = (row.status & kExpunged) != 0;
    // Equal values mean that the row and the library disagree: either the item is there but marked
    // deleted, or it is gone and not marked. A file with status 0 whose link was taken out has
    // live false and expunged false, so it is flipped.
    if (live == expunged) flips.emplace_back(row, live);
  }
  // Most useful when nothing changed: query calls this often, and no write is opened then.
  if (flips.empty()) return Status::ok();
  return lib_.write([&]() -> Status {
    SqliteStatement st;
    // A returned item loses the deleted bit and gains the content bit, so that query lists it as
    // Changed; a vanished one gains the deleted bit and keeps its actions.
    Status status = lib_.db().prepare(
        "UPDATE sync_item SET status=CASE WHEN ?3 THEN status&~1 ELSE status|1 END,"
        " actions=CASE WHEN ?3 THEN actions|1 ELSE actions END WHERE kind=?1 AND local_id=?2",
        st);
    if (!status) return status;
    for (const auto& [row, live] : flips) {
      // The statement is used again for the next row and has to be reset before it can take new
      // values.
      st.reset();
      st.bindInt(1, row.kind);
      st.bindText(2, row.localId);
      st.bindInt(3, live ? 1 : 0);
      status = st.run("write the sync tracking");
      if (!status) return status;
    }
    return Status::ok();
  });
}

// Without full, just figures and files are compared. With it, rows without a GUID are also deleted
// if they hold no marks or if their reference, figure, group, set or comment is gone. A row with
// neither GUID nor marks can go because newItems lists its item either way. Rows with a GUID stay,
// since they may still have a deletion to report.
Status SyncTracking::refresh(bool full) {
  if (lib_.isReadOnly()) return Status::ok();
  Status status = refreshResources();
  if (!status || !full) return status;
  return lib_.write([&]() -> Status {
    return lib_.db().exec(
        "DELETE FROM sync_item WHERE guid IS NULL AND ("
        "(status=0 AND actions=0)"
        " OR (kind IN (1, 2) AND NOT EXISTS (SELECT 1 FROM record r WHERE"
        " r.recno=CAST(sync_item.local_id AS INTEGER) AND " +
        std::string(kLive) +
        "))"
        " OR (kind=8 AND NOT EXISTS (SELECT 1 FROM grp g WHERE"
        " g.group_id=CAST(sync_item.local_id AS INTEGER)))"
        " OR (kind=16 AND NOT EXISTS (SELECT 1 FROM group_set g WHERE"
        " g.set_id=sync_item.local_id))"
        " OR (kind=32 AND NOT EXISTS (SELECT 1 FROM comment c WHERE " +
        commentOf("c") + "=sync_item.local_id)))");
  });
}

// Drops the deletions still waiting to be sent along with the rest. What remains in the library is
// then listed as new.
Status SyncTracking::purge() {
  return lib_.write([&] { return lib_.db().exec("DELETE FROM sync_item"); });
}

// The steps build on each other. Of rows sharing a GUID, the one with the lowest kind and then the
// lowest id keeps it; that row is never stripped, so the order in which the rows are visited does
// not matter. A stripped row no longer counts as known, so the second update passes it by and its
// item can be listed as new.
Status SyncTracking::repair() {
  Status status = lib_.write([&]() -> Status {
    // One GUID names one item: the first keeps it.
    Status result = lib_.db().exec(
        "UPDATE sync_item SET guid=NULL WHERE guid IS NOT NULL AND EXISTS (SELECT 1 FROM"
        " sync_item o WHERE o.guid=sync_item.guid AND (o.kind<sync_item.kind OR"
        " (o.kind=sync_item.kind AND o.local_id<sync_item.local_id)))");
    if (!result) return result;
    // Known items gone without their deletion being kept count as deleted here.
    return lib_.db().exec(
        "UPDATE sync_item SET status=status|1 WHERE guid IS NOT NULL AND status&1=0 AND ("
        "(kind=1 AND NOT EXISTS (SELECT 1 FROM record r WHERE"
        " r.recno=CAST(sync_item.local_id AS INTEGER) AND " +
        std::string(kLive) +
        "))"
        " OR (kind=8 AND NOT EXISTS (SELECT 1 FROM grp g WHERE"
        " g.group_id=CAST(sync_item.local_id AS INTEGER)))"
        " OR (kind=16 AND NOT EXISTS (SELECT 1 FROM group_set g WHERE"
        " g.set_id=sync_item.local_id))"
        " OR (kind=32 AND NOT EXISTS (SELECT 1 FROM comment c WHERE " +
        commentOf("c") + "=sync_item.local_id)))");
  });
  if (!status) return status;
  // Comes last to settle figures and files, which the update above leaves out, and to remove rows
  // that lost their GUID and have nothing more to say.
  return refresh(true);
}

}  // namespace OZ::Store
