#include "engine/src/storage/WordIndex.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "engine/src/storage/Library.h"
#include "engine/src/storage/Schema.h"
#include "engine/src/storage/WordIndexBuild.h"
#include "engine/src/storage/WordIndexStructure.h"

namespace OZ::Store {

Status WordIndex::suspendOnInsert() {
  return lib_.db().exec("DROP TRIGGER record_fts_ai");
}

Status WordIndex::resumeOnInsert() {
  return lib_.db().exec(Schema::ftsInsertTrigger());
}

Status WordIndex::markPending(RecNo first, RecNo last) {
  Status status;
  SqliteStatement* st = lib_.statement(
      "INSERT INTO fts_pending(recno) SELECT recno FROM record WHERE recno BETWEEN ?1 AND ?2",
      status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  st->bindInt(1, first);
  st->bindInt(2, last);
  return st->run("list records for indexing");
}

Status WordIndex::indexRange(RecNo first, RecNo last) {
  bool built = false;
  Status status = WordIndexBuild::run(lib_, first, last, built);
  if (!status) return status;
  if (built) return markForMerge();
  return indexSerially(first, last);
}

Status WordIndex::indexRange(RecNo first, RecNo last, WordIndexBuild& streamed,
                             const std::function<Status()>& meanwhile) {
  bool built = false;
  Status status = streamed.finish(built, meanwhile);
  if (!status) return status;
  if (built) return markForMerge();
  return indexSerially(first, last);
}

Status WordIndex::indexSerially(RecNo first, RecNo last) {
  Status status;
  SqliteStatement* st = lib_.statement("INSERT INTO record_fts(rowid," + Schema::indexedColumns() +
                                           ") SELECT recno," + Schema::indexedColumns() +
                                           " FROM record WHERE recno BETWEEN ?1 AND ?2",
                                       status);
  if (!st) return status;
  // Segments a large pass left wait for the idle turns to merge them a step at a time;
  // the index's crisis merge, run as this insert's words are written, would merge them
  // all at once instead, in hundreds of megabytes. A failure rolls the setting back too.
  status = lib_.db().exec("INSERT INTO record_fts(record_fts, rank) VALUES('crisismerge', 1999)");
  if (!status) return status;
  {
    SqliteStatement::Scope scope(*st);
    st->bindInt(1, first);
    st->bindInt(2, last);
    status = st->run("index records");
    if (!status) return status;
  }
  status = lib_.db().exec("INSERT INTO record_fts(record_fts, rank) VALUES('crisismerge', 16)");
  if (!status) return status;
  return markForMerge();
}

Status WordIndex::markForMerge() {
  // A large pass leaves many index segments; the idle turns merge them a step at a
  // time. Until they are done the index merges nothing itself: the first words written
  // after it (an edit's, at an idle turn) would have it merge them all, at once.
  return lib_.db().exec(
      "INSERT INTO record_fts(record_fts, rank) VALUES('automerge', 0);"
      " INSERT INTO record_fts(record_fts, rank) VALUES('crisismerge', 1999);"
      " INSERT INTO meta(key, value) VALUES('fts_merge', 1)"
      " ON CONFLICT(key) DO UPDATE SET value=1");
}

Status WordIndex::indexPending(std::size_t limit, std::size_t* indexed) {
  if (indexed) *indexed = 0;
  if (lib_.isReadOnly()) return Status::ok();
  // Most idle turns find nothing to do: find that out without a write.
  {
    Status st;
    SqliteStatement* any = lib_.statement("SELECT EXISTS(SELECT 1 FROM fts_pending)", st);
    if (!any) return st;
    SqliteStatement::Scope scope(*any);
    std::int64_t waiting = 0;
    st = any->one("index records", waiting);
    if (!st || waiting == 0) return st;
  }
  std::size_t done = 0;
  Status status = lib_.write([&]() -> Status {
    Status st;
    SqliteStatement* count = lib_.statement(
        "SELECT count(*) FROM (SELECT 1 FROM fts_pending ORDER BY recno LIMIT ?1)", st);
    if (!count) return st;
    {
      SqliteStatement::Scope scope(*count);
      count->bindInt(1, static_cast<std::int64_t>(limit));
      std::int64_t slice = 0;
      st = count->one("index records", slice);
      if (!st) return st;
      done = static_cast<std::size_t>(slice);
    }
    if (done == 0) return Status::ok();
    SqliteStatement* add = lib_.statement(
        "INSERT INTO record_fts(rowid," + Schema::indexedColumns() + ") SELECT recno," +
            Schema::indexedColumns() +
            " FROM record WHERE recno IN (SELECT recno FROM fts_pending ORDER BY recno LIMIT ?1)",
        st);
    if (!add) return st;
    {
      SqliteStatement::Scope scope(*add);
      add->bindInt(1, static_cast<std::int64_t>(limit));
      st = add->run("index records");
      if (!st) return st;
    }
    SqliteStatement* drop = lib_.statement(
        "DELETE FROM fts_pending WHERE recno IN (SELECT recno FROM fts_pending ORDER BY recno "
        "LIMIT ?1)",
        st);
    if (!drop) return st;
    {
      SqliteStatement::Scope scope(*drop);
      drop->bindInt(1, static_cast<std::int64_t>(limit));
      st = drop->run("index records");
      if (!st) return st;
    }
    // Indexing in slices leaves many index segments; merging them afterwards
    // keeps later edits fast.
    return markForMerge();
  });
  if (status && indexed) *indexed = done;
  return status;
}

namespace {

using MergeLayout = IndexLayout::Structure;
using MergeSegment = IndexLayout::Segment;

// Reads the index's list of segments afresh; the index is first told to forget
// what it holds of it (a merge of no pages does nothing else).
Status readMergeLayout(Library& lib, MergeLayout& out, bool& known) {
  known = false;
  Status st = lib.db().exec("INSERT INTO record_fts(record_fts, rank) VALUES('merge', 0)");
  if (!st) return st;
  SqliteStatement* read = lib.statement("SELECT block FROM record_fts_data WHERE id=?1", st);
  if (!read) return st;
  SqliteStatement::Scope scope(*read);
  read->bindInt(1, IndexLayout::kStructureId);
  if (!read->next(st, "merge index")) return st;
  known = IndexLayout::decodeStructure(std::string(read->columnBlob(0)), out);
  return st;
}

// Writes the list of segments and has the index read it again when next used.
Status writeMergeLayout(Library& lib, const MergeLayout& layout) {
  Status st;
  {
    SqliteConnection::StShadowWrites lifted(lib.db());
    SqliteStatement put;
    st = lib.db().prepare("UPDATE record_fts_data SET block=?2 WHERE id=?1", put);
    if (!st) return st;
    put.bindInt(1, IndexLayout::kStructureId);
    put.bindBlob(2, IndexLayout::encodeStructure(layout));
    st = put.run("merge index");
    if (!st) return st;
    if (lib.db().changes() != 1)
      return Status::error(HVServices::kErrDatabaseDamaged,
                           "Database error (merge index): the word index is damaged.");
  }
  return lib.db().exec("INSERT INTO record_fts(record_fts, rank) VALUES('merge', 0)");
}

const MergeSegment* findMergeSegment(const MergeLayout& layout, std::uint64_t id) {
  for (const auto& level : layout.levels)
    for (const auto& segment : level.segments)
      if (segment.id == id) return &segment;
  return nullptr;
}

// Has the index merge `pages` pages of the merge that `shown` holds, as if the
// index held nothing else, and reads back what that made of it. Every segment
// of `shown` but the merge's own must come back as it was.
Status mergeShown(Library& lib, const MergeLayout& shown, const std::vector<MergeSegment>& kept,
                  int pages, MergeLayout& result, bool& known) {
  Status st = writeMergeLayout(lib, shown);
  if (!st) return st;
  SqliteStatement* merge =
      lib.statement("INSERT INTO record_fts(record_fts, rank) VALUES('merge', ?1)", st);
  if (!merge) return st;
  {
    SqliteStatement::Scope scope(*merge);
    merge->bindInt(1, pages);
    st = merge->run("merge index");
    if (!st) return st;
  }
  st = readMergeLayout(lib, result, known);
  if (!st || !known) return st;
  for (const MergeSegment& segment : kept) {
    const MergeSegment* now = findMergeSegment(result, segment.id);
    if (!now || !(*now == segment)) known = false;
  }
  return st;
}

}  // namespace

Status WordIndex::mergeStep(bool& more) {
  more = false;
  if (lib_.isReadOnly()) return Status::ok();
  Status status;
  SqliteStatement* flag =
      lib_.statement("SELECT value FROM meta WHERE key='fts_merge' AND value=1", status);
  if (!flag) return status;
  {
    SqliteStatement::Scope scope(*flag);
    if (!flag->next(status, "merge index")) return status;
  }
  // Steps until the idle turn's time is up, each its own change: a step and its commit
  // are the unit the turn's deadline is checked between. Each step writes as many pages
  // as half the time left allows at what a page (its share of the commit included) has
  // cost lately. A step that finishes a run early says little of the next: its cost is
  // taken over the rows it changed, where those are fewer than its pages. A step ends
  // only between words, so the list of a word found in most of the records merged is
  // written whole (merging in runs of bounded size bounds that list): a further step
  // begins only where the time left holds the longest step of late.
  using Clock = IdlePace::Clock;
  do {
    const int pages =
        static_cast<int>(pagePace_.units(lib_.idleTimeLeft(), kFewestMergePages, kMostMergePages));
    mergePages_ = pages;
    const std::int64_t changesBefore = lib_.db().totalChanges();
    std::int64_t written = 1;
    const auto stepStart = Clock::now();
    status = lib_.write([&]() -> Status {
      Status st = wholeMerge_ ? wholeMergeStep(more) : runMergeStep(more);
      if (!st) return st;
      // A page merged changes several rows of the index (its own, the inputs' it takes
      // the place of, their marks): fewer rows changed than pages allowed means the step
      // found less to do.
      written = std::clamp<std::int64_t>(lib_.db().totalChanges() - changesBefore, 1, pages);
      // Done: the index's own merging as it was (its defaults) for what later edits write.
      if (!more)
        return lib_.db().exec(
            "INSERT INTO record_fts(record_fts, rank) VALUES('automerge', 4);"
            " INSERT INTO record_fts(record_fts, rank) VALUES('crisismerge', 16);"
            " UPDATE meta SET value=0 WHERE key='fts_merge'");
      return Status::ok();
    });
    if (!status) return status;
    const auto step = Clock::now() - stepStart;
    pagePace_.took(static_cast<std::size_t>(written), step);
    longestStep_ = std::max(step, longestStep_ - longestStep_ / 32);
  } while (more && lib_.idleTimeLeft() >
                       std::max(longestStep_,
                                pagePace_.cost() * static_cast<std::int64_t>(kFewestMergePages)));
  return Status::ok();
}

Status WordIndex::wholeMergeStep(bool& more) {
  Status st;
  SqliteStatement* merge =
      lib_.statement("INSERT INTO record_fts(record_fts, rank) VALUES('merge', ?1)", st);
  if (!merge) return st;
  const std::int64_t before = lib_.db().totalChanges();
  SqliteStatement::Scope scope(*merge);
  // Negative: every segment is merged into one, whatever its level.
  merge->bindInt(1, -mergePages_);
  st = merge->run("merge index");
  if (!st) return st;
  // Fewer than two changes: there was nothing left to merge.
  more = lib_.db().totalChanges() - before >= 2;
  return Status::ok();
}

Status WordIndex::runMergeStep(bool& more) {
  more = false;
  MergeLayout layout;
  bool known = false;
  Status st = readMergeLayout(lib_, layout, known);
  if (!st) return st;
  // A list of segments this does not know is merged whole, as the index itself does.
  const auto whole = [&]() -> Status {
    wholeMerge_ = true;
    return wholeMergeStep(more);
  };
  if (!known) return whole();
  auto& levels = layout.levels;
  // The index did what this does not expect: the change is rolled back, and later
  // steps merge the whole index as it does itself.
  const auto unexpected = [&] {
    wholeMerge_ = true;
    return Status::error(HVServices::kErrDatabaseDamaged,
                         "Database error (merge index): the word index changed unexpectedly.");
  };

  // A merge under way (a run's, or one the index began itself) goes on: the index is
  // shown its inputs, its output and one older segment only. That older segment keeps
  // the index from taking the output for the oldest of all, which would drop the marks
  // of deleted records.
  for (std::size_t l = 0; l < levels.size(); ++l) {
    if (levels[l].merging == 0) continue;
    if (l + 1 >= levels.size() || levels[l + 1].segments.empty() ||
        levels[l].merging > levels[l].segments.size())
      return whole();
    const auto mergingCount = static_cast<std::ptrdiff_t>(levels[l].merging);
    auto& inputs = levels[l].segments;
    MergeSegment& output = levels[l + 1].segments.back();
    std::optional<MergeSegment> older;
    for (std::size_t o = l + 1; o < levels.size() && !older; ++o)
      for (std::size_t i = 0; i < levels[o].segments.size() && !older; ++i)
        if (!(o == l + 1 && i + 1 == levels[o].segments.size())) older = levels[o].segments[i];
    MergeLayout shown{layout.cookie, layout.writes, {}};
    shown.levels.push_back({levels[l].merging, {inputs.begin(), inputs.begin() + mergingCount}});
    shown.levels.push_back({0, {output}});
    std::vector<MergeSegment> kept;
    if (older) {
      shown.levels.push_back({0, {*older}});
      kept.push_back(*older);
    }
    MergeLayout result;
    st = mergeShown(lib_, shown, kept, mergePages_, result, known);
    if (!st) return st;
    const MergeSegment* made = known ? findMergeSegment(result, output.id) : nullptr;
    if (!made || result.levels.empty() || result.writes != layout.writes) return unexpected();
    output = *made;
    const auto& left = result.levels[0];
    inputs.erase(inputs.begin(), inputs.begin() + mergingCount);
    inputs.insert(inputs.begin(), left.segments.begin(), left.segments.end());
    levels[l].merging = left.merging;
    more = true;
    return writeMergeLayout(lib_, layout);
  }

  // Otherwise the oldest segments of a level, as many as stay within a run's size, begin
  // a merge; too few are left as they are. The output takes the run's place: the newest
  // segment of the next level.
  for (std::size_t l = 0; l < levels.size(); ++l) {
    const auto& segments = levels[l].segments;
    std::uint64_t pages = 0;
    std::size_t run = 0;
    while (run < segments.size() && pages + segments[run].pages() <= runPages_)
      pages += segments[run++].pages();
    if (run < kFewestInRun) continue;
    if (l + 1 == levels.size() && levels.size() >= IndexLayout::kMaxLevels - 4) return whole();
    // Shown to the index: the run alone on the first level, room for its output on the
    // next, and every other segment on the levels after, no more on one level than the
    // run has (the index merges the first level that has the most), so that the output
    // is numbered as none of them.
    std::vector<MergeSegment> others;
    for (std::size_t o = 0; o < levels.size(); ++o)
      for (std::size_t i = o == l ? run : 0; i < levels[o].segments.size(); ++i)
        others.push_back(levels[o].segments[i]);
    const std::size_t perLevel = others.size() <= 3 * (IndexLayout::kMaxLevels - 2) ? 3 : run;
    if (2 + (others.size() + perLevel - 1) / perLevel > IndexLayout::kMaxLevels) return whole();
    MergeLayout shown{layout.cookie, layout.writes, {}};
    shown.levels.push_back(
        {0, {segments.begin(), segments.begin() + static_cast<std::ptrdiff_t>(run)}});
    shown.levels.push_back({});
    for (std::size_t i = 0; i < others.size(); i += perLevel)
      shown.levels.push_back(
          {0,
           {others.begin() + static_cast<std::ptrdiff_t>(i),
            others.begin() + static_cast<std::ptrdiff_t>(std::min(i + perLevel, others.size()))}});
    // One page: the first step stops at the first word after it, so that a run that
    // ends at once leaves no pages over for the index to merge anything else with.
    MergeLayout result;
    st = mergeShown(lib_, shown, others, 1, result, known);
    if (!st) return st;
    std::optional<MergeSegment> made;
    if (known)
      for (const auto& level : result.levels)
        for (const auto& segment : level.segments)
          if (!findMergeSegment(layout, segment.id)) made = segment;
    if (!made || result.levels.empty() || result.writes != layout.writes) return unexpected();
    const auto& left = result.levels[0];
    auto& level = levels[l].segments;
    level.erase(level.begin(), level.begin() + static_cast<std::ptrdiff_t>(run));
    level.insert(level.begin(), left.segments.begin(), left.segments.end());
    levels[l].merging = left.merging;
    if (l + 1 == levels.size()) levels.emplace_back();
    levels[l + 1].segments.push_back(*made);
    more = true;
    return writeMergeLayout(lib_, layout);
  }

  // Nothing left to merge: the segments go to the top levels, a few to a level, in the
  // order of their age, so that the index's own merging of the small segments later
  // edits write never takes them in (it merges a level once it holds four).
  std::vector<MergeSegment> all;  // newest first
  bool crowded = false;
  for (const auto& level : levels) {
    crowded = crowded || level.segments.size() > kSpreadPerLevel;
    for (auto it = level.segments.rbegin(); it != level.segments.rend(); ++it)
      all.push_back(*it);
  }
  const std::size_t used = (all.size() + kSpreadPerLevel - 1) / kSpreadPerLevel;
  if (!crowded || used + kSpreadFrom > kSpreadTop) return Status::ok();
  MergeLayout spread{layout.cookie, layout.writes, {}};
  spread.levels.resize(kSpreadTop + 1);
  std::size_t at = kSpreadTop + 1 - used;
  for (std::size_t i = 0; i < all.size(); i += kSpreadPerLevel, ++at) {
    auto& segments = spread.levels[at].segments;
    for (std::size_t j = std::min(i + kSpreadPerLevel, all.size()); j > i; --j)
      segments.push_back(all[j - 1]);
  }
  return writeMergeLayout(lib_, spread);
}

namespace {

// Record numbers as the JSON array that json_each reads.
std::string staleRecordArray(const std::vector<RecNo>& recnos) {
  std::string text = "[";
  for (RecNo recno : recnos) {
    if (text.size() > 1) text += ',';
    text += std::to_string(recno);
  }
  return text + "]";
}

}  // namespace

Status WordIndex::markStale(const std::vector<RecNo>& recnos) {
  if (recnos.empty()) return Status::ok();
  Status status;
  SqliteStatement* st = lib_.statement(
      "INSERT OR IGNORE INTO fts_stale(recno) SELECT value FROM json_each(?1)"
      " WHERE value NOT IN (SELECT recno FROM fts_pending)",
      status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  st->bindText(1, staleRecordArray(recnos));
  return st->run("list records for indexing again");
}

Status WordIndex::markStale(RecNo recno) {
  Status status;
  SqliteStatement* st = lib_.statement(
      "INSERT OR IGNORE INTO fts_stale(recno) SELECT ?1"
      " WHERE NOT EXISTS (SELECT 1 FROM fts_pending WHERE recno=?1)",
      status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  st->bindInt(1, recno);
  return st->run("list a record for indexing again");
}

Status WordIndex::refreshStale(std::size_t limit, std::size_t* refreshed) {
  if (refreshed) *refreshed = 0;
  if (lib_.isReadOnly() || limit == 0) return Status::ok();
  // Most idle turns find nothing to do: find that out without a write.
  {
    Status st;
    SqliteStatement* any = lib_.statement("SELECT EXISTS(SELECT 1 FROM fts_stale)", st);
    if (!any) return st;
    SqliteStatement::Scope scope(*any);
    std::int64_t waiting = 0;
    st = any->one("index records again", waiting);
    if (!st || waiting == 0) return st;
  }
  std::size_t done = 0;
  Status status;
  status = lib_.write([&]() -> Status {
    Status st;
    std::vector<RecNo> recnos;
    SqliteStatement* list =
        lib_.statement("SELECT recno FROM fts_stale ORDER BY recno LIMIT ?1", st);
    if (!list) return st;
    {
      SqliteStatement::Scope scope(*list);
      list->bindInt(1, static_cast<std::int64_t>(limit));
      st = list->each("index records again", [&] { recnos.push_back(list->columnInt(0)); });
      if (!st) return st;
    }
    done = recnos.size();
    if (recnos.empty()) return Status::ok();
    const std::string listed = staleRecordArray(recnos);
    // The fields whose old text was kept: only those are looked up.
    std::vector<FieldId> kept;
    SqliteStatement* fields = lib_.statement(
        "SELECT DISTINCT field_id FROM fts_stale_text WHERE recno IN"
        " (SELECT value FROM json_each(?1)) ORDER BY field_id",
        st);
    if (!fields) return st;
    {
      SqliteStatement::Scope scope(*fields);
      fields->bindText(1, listed);
      st = fields->each("index records again",
                        [&] { kept.push_back(static_cast<FieldId>(fields->columnInt(0))); });
      if (!st) return st;
    }
    const std::string& columns = Schema::indexedColumns();
    const std::string chosen =
        " FROM record r WHERE r.recno IN (SELECT value FROM json_each(?1))"
        " AND r.recno NOT IN (SELECT recno FROM fts_pending)";
    for (const std::string& sql :
         {"INSERT INTO record_fts(record_fts,rowid," + columns + ") SELECT 'delete',r.recno," +
              Schema::indexedWordsOf("r", &kept) + chosen,
          "INSERT INTO record_fts(rowid," + columns + ") SELECT r.recno," + columns + chosen,
          std::string(
              "DELETE FROM fts_stale_text WHERE recno IN (SELECT value FROM json_each(?1))"),
          std::string("DELETE FROM fts_stale WHERE recno IN (SELECT value FROM json_each(?1))")}) {
      SqliteStatement* step = lib_.statement(sql, st);
      if (!step) return st;
      SqliteStatement::Scope scope(*step);
      step->bindText(1, listed);
      st = step->run("index records again");
      if (!st) return st;
    }
    // The idle merge makes the whole index one segment again, which after a
    // few edits would rewrite a large library's index for little: only a
    // large run (a batch edit's, taken a full slice at a time) asks for it.
    if (recnos.size() < std::min(limit, kDeferFrom)) return Status::ok();
    return markForMerge();
  });
  if (status && refreshed) *refreshed = done;
  return status;
}

Status WordIndex::staleCount(std::int64_t& out) {
  out = 0;
  Status status;
  SqliteStatement* st = lib_.statement("SELECT count(*) FROM fts_stale", status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  return st->one("count records to index again", out);
}

Status WordIndex::pendingCount(std::int64_t& out) {
  out = 0;
  Status status;
  SqliteStatement* st = lib_.statement("SELECT count(*) FROM fts_pending", status);
  if (!st) return status;
  SqliteStatement::Scope scope(*st);
  return st->one("count records to index", out);
}

}  // namespace OZ::Store
