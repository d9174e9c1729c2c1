// A large library against SQLite itself: each figure of the engine beside what
// raw SQLite does with the same rows in the same schema on this machine, as
// "baseline_ms" and the ratio "x_baseline" (ours over baseline).
//
// The size is REFLOOM_BENCH_REFERENCES (100,000 unless set; scripts/bench
// --million runs 1,000,000). The library is made once, by the import that is
// measured first; the other figures read it. REFLOOM_BENCH_LIBRARIES names a folder
// that keeps the libraries made, one pair per size: a later run of the same
// size copies them from there instead of importing (and reports no import). It is
// not REFLOOM_BENCH_KEEP, which leaves the run's own folder of several GB behind.
// REFLOOM_BENCH_UNMERGED keeps the import's library before the idle turns merge its
// word index; `bench_scale --idle-merge FILE` measures those turns on a copy of it, and then
// the turns that build and keep its word list and sort keys.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IRecordList.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IRecordEditor.h"
#include "app/core/Common/SetSearch/CSetSearchQuery.h"
#include "app/core/Common/SetSearch/CStorableSetSearchSpec.h"
#include "bench/common/ReferenceGenerator.h"
#include "bench/common/RunFolder.h"
#include "engine/src/groups/GroupStore.h"
#include "engine/src/query/QueryContext.h"
#include "engine/src/query/QueryEvaluator.h"
#include "engine/src/query/RecordSorter.h"
#include "engine/src/query/SortOrder.h"
#include "engine/src/services/core/CRequest.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordTable.h"
#include "engine/src/storage/Schema.h"
#include "engine/src/storage/SqliteConnection.h"
#include "engine/src/storage/SqliteStatement.h"
#include "engine/src/storage/TextCodec.h"
#include "engine/src/storage/WordIndex.h"
#include "foundation/Common/CStyledString.h"

namespace fs = std::filesystem;
using namespace OZ;
using refloom::bench::GeneratedReference;
using refloom::bench::ReferenceGenerator;

namespace {

// Records are made and stored this many at a time, so that the generated
// text of a million references is never held at once.
constexpr std::size_t kChunk = 50000;

std::size_t references() {
  static const std::size_t n = [] {
    const char* text = std::getenv("REFLOOM_BENCH_REFERENCES");
    const long long v = text ? std::atoll(text) : 0;
    return v > 0 ? static_cast<std::size_t>(v) : std::size_t{100000};
  }();
  return n;
}

const ReferenceGenerator& generator() {
  static const ReferenceGenerator gen(28, ReferenceGenerator::Names::Many);
  return gen;
}

// The fields every record gets, in field-id order.
struct FieldOf {
  Store::FieldId id;
  std::wstring GeneratedReference::*text;
};
constexpr FieldOf kFields[] = {{Store::Fields::kTitle, &GeneratedReference::title},
                               {Store::Fields::kAuthor, &GeneratedReference::authors},
                               {Store::Fields::kKeywords, &GeneratedReference::keywords},
                               {Store::Fields::kVolume, &GeneratedReference::volume},
                               {Store::Fields::kSecondaryTitle, &GeneratedReference::journal},
                               {Store::Fields::kNumber, &GeneratedReference::issue},
                               {Store::Fields::kAbstract, &GeneratedReference::abstract},
                               {Store::Fields::kUrl, &GeneratedReference::url},
                               {Store::Fields::kPages, &GeneratedReference::pages},
                               {Store::Fields::kYear, &GeneratedReference::year},
                               {Store::Fields::kDoi, &GeneratedReference::doi}};

std::vector<Store::RecordData> makeRecords(std::size_t first, std::size_t count) {
  std::vector<Store::RecordData> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const GeneratedReference g = generator().make(first + i);
    Store::RecordData r;
    r.refType = g.refType;
    for (const FieldOf& f : kFields)
      r.setField(f.id, Store::StyledText(g.*(f.text)));
    out.push_back(std::move(r));
  }
  return out;
}

// The processor time of the whole process, every thread, in milliseconds.
double processCpuMs() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double millisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The fastest of `runs` runs of fn, in milliseconds.
double bestOf(int runs, const std::function<void()>& fn) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    best = std::min(best, millisSince(start));
  }
  return best;
}

void compare(benchmark::State& state, double oursMs, double baselineMs, const std::string& label) {
  state.counters["ours_ms"] = oursMs;
  state.counters["baseline_ms"] = baselineMs;
  state.counters["x_baseline"] = baselineMs > 0 ? oursMs / baselineMs : 0;
  state.SetLabel(label);
}

// The processor time of the calling thread, in milliseconds.
double threadCpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A run of idle turns: the whole in elapsed time and in the calling thread's processor
// time, and the longest turn by each. A loaded machine stretches a turn's elapsed time
// by preempting it; its processor time is what the turn itself did (less what it waited
// for the disk or a lock).
struct IdleRun {
  double ms = 0;
  double cpuMs = 0;
  double longestMs = 0;
  double longestCpuMs = 0;
  int turns = 0;

  void counters(benchmark::State& state, const std::string& prefix) const {
    state.counters[prefix + "_ms"] = ms;
    state.counters[prefix + "_cpu_ms"] = cpuMs;
    state.counters[prefix + "_longest_turn_ms"] = longestMs;
    state.counters[prefix + "_longest_turn_cpu_ms"] = longestCpuMs;
  }
};

IdleRun runIdleTurns(Store::Library& lib) {
  IdleRun run;
  const auto start = std::chrono::steady_clock::now();
  const double startCpu = threadCpuMs();
  for (bool more = true; more; ++run.turns) {
    const auto turn = std::chrono::steady_clock::now();
    const double turnCpu = threadCpuMs();
    more = lib.idleTurn(5000);
    run.longestMs = std::max(run.longestMs, millisSince(turn));
    run.longestCpuMs = std::max(run.longestCpuMs, threadCpuMs() - turnCpu);
  }
  run.ms = millisSince(start);
  run.cpuMs = threadCpuMs() - startCpu;
  return run;
}

// The library the figures share, made by BM_Import.
struct Shared {
  fs::path path;
  fs::path baselinePath;
  std::unique_ptr<Store::Library> lib;
  std::vector<Store::RecNo> all;
  std::vector<std::string> groups;
  std::vector<std::int64_t> groupIds;
  sqlite3* raw = nullptr;  // the baseline's library, opened by SQLite alone
  // The idle turns that keep the word list and the sort keys after the
  // import (or in a kept library of an earlier build).
  IdleRun idleKeep;
};

Shared& shared() {
  static Shared* s = [] {
    auto* out = new Shared();
    const fs::path& dir = refloom::bench::runFolder("scale");
    out->path = dir / "Scale.ozk";
    out->baselinePath = dir / "Baseline.db";
    return out;
  }();
  return *s;
}

bool ready() {
  return shared().lib != nullptr && shared().raw != nullptr;
}

// Raw SQLite: the same rows into the same schema, prepared inserts in one
// transaction with the word index's insert trigger lifted, then the word
// index built in bulk. The time to make the rows' text is left out.
// Where the baseline's time goes: the rows, then the word index built in bulk and
// the commit.
struct BaselineParts {
  double rowsMs = 0;
  double indexMs = 0;
};

double baselineImport(const fs::path& path, BaselineParts& parts) {
  Store::SqliteConnection db;
  if (!db.open(path, false, true) || !db.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL"))
    std::abort();
  if (!db.exec("BEGIN") ||
      !Store::Schema::create(db, "baseline", 0, Store::Schema::kCurrentVersion) ||
      !db.exec("COMMIT"))
    std::abort();
  std::string params;
  for (std::size_t i = 0; i < std::size(kFields); ++i)
    params += ",?" + std::to_string(6 + i);
  std::string columns;
  for (const FieldOf& f : kFields)
    columns += "," + Store::Schema::columnName(f.id);
  double ms = 0;
  auto start = std::chrono::steady_clock::now();
  if (!db.exec("BEGIN; DROP TRIGGER record_fts_ai")) std::abort();
  Store::SqliteStatement insert;
  if (!db.prepare("INSERT INTO record(ref_type, added, modified, trashed, guid" + columns +
                      ") VALUES(?1,?2,?3,?4,?5" + params + ")",
                  insert))
    std::abort();
  ms += millisSince(start);
  for (std::size_t first = 0; first < references(); first += kChunk) {
    const std::size_t count = std::min(kChunk, references() - first);
    // The text as SQLite takes it, made before the clock runs.
    std::vector<std::vector<std::string>> rows(count);
    std::vector<int> types(count);
    for (std::size_t i = 0; i < count; ++i) {
      const GeneratedReference g = generator().make(first + i);
      types[i] = g.refType;
      for (const FieldOf& f : kFields)
        rows[i].push_back(Store::TextCodec::toUtf8(g.*(f.text)));
    }
    start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < count; ++i) {
      insert.reset();
      insert.bindInt(1, types[i]);
      insert.bindInt(2, 1700000000);
      insert.bindInt(3, 1700000000);
      insert.bindInt(4, 0);
      insert.bindText(5, "guid-" + std::to_string(first + i));
      for (std::size_t c = 0; c < rows[i].size(); ++c)
        insert.bindText(static_cast<int>(6 + c), rows[i][c]);
      if (!insert.run("insert")) std::abort();
    }
    ms += millisSince(start);
  }
  parts.rowsMs = ms;
  start = std::chrono::steady_clock::now();
  insert.reset();
  if (!db.exec("INSERT INTO record_fts(record_fts) VALUES('rebuild')") ||
      !db.exec(Store::Schema::ftsInsertTrigger()) || !db.exec("COMMIT"))
    std::abort();
  parts.indexMs = millisSince(start);
  ms += parts.indexMs;
  return ms;
}

// REFLOOM_BENCH_NO_BASELINE=1 measures the import alone: no baseline (its
// figures stay 0) and none of the benchmarks that need it.
bool noBaseline() {
  const char* text = std::getenv("REFLOOM_BENCH_NO_BASELINE");
  return text && *text && std::string_view(text) != "0";
}

// The folder of kept libraries of this size, or empty.
fs::path keptFolder() {
  const char* text = std::getenv("REFLOOM_BENCH_LIBRARIES");
  if (!text || !*text) return {};
  return fs::path(text) / ("scale-" + std::to_string(references()));
}

// Copies the library, its data folder and the baseline from `from` to `to`,
// checkpointed files only.
void copyLibraries(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const char* name : {"Scale.ozk", "Baseline.db"})
    fs::copy_file(from / name, to / name, fs::copy_options::overwrite_existing);
  if (fs::is_directory(from / "Scale.Data"))
    fs::copy(from / "Scale.Data", to / "Scale.Data",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// The idle turns that keep the word list and the sort keys, timed.
void idleKeep(Shared& s) {
  (void)Query::QueryContext::of(*s.lib);
  s.idleKeep = runIdleTurns(*s.lib);
}

// Opens the libraries a kept folder holds in place of an import; false when
// there are none.
bool reuseKept(Shared& s) {
  const fs::path kept = keptFolder();
  if (kept.empty() || !fs::exists(kept / "complete")) return false;
  copyLibraries(kept, s.path.parent_path());
  if (!Store::Library::open(s.path, {}, s.lib) ||
      !s.lib->records().list(Store::RecordScope::Library, s.all) ||
      sqlite3_open_v2(s.baselinePath.c_str(), &s.raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    std::abort();
  Store::SqliteStatement st;
  if (!s.lib->db().prepare("SELECT group_id FROM grp WHERE name IN ('A','B','C') ORDER BY name",
                           st))
    std::abort();
  if (!st.each("read groups", [&] {
        s.groupIds.push_back(st.columnInt(0));
        s.groups.push_back(std::to_string(s.groupIds.back()));
      }))
    std::abort();
  if (s.groups.size() != 3) std::abort();
  // A library kept by an earlier build may lack what the idle turns now keep.
  idleKeep(s);
  return true;
}

// Keeps the libraries just made for later runs of this size.
void keepMade(Shared& s) {
  const fs::path kept = keptFolder();
  if (kept.empty()) return;
  if (!s.lib->checkpoint(true)) std::abort();
  sqlite3_wal_checkpoint_v2(s.raw, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  fs::remove_all(kept);
  copyLibraries(s.path.parent_path(), kept);
  std::ofstream(kept / "complete") << references() << "\n";
}

// REFLOOM_BENCH_UNMERGED names a file that gets a copy of the library as the import
// leaves it, its word index not merged yet, for --idle-merge.
void keepUnmerged(Shared& s) {
  const char* text = std::getenv("REFLOOM_BENCH_UNMERGED");
  if (!text || !*text) return;
  if (!s.lib->checkpoint(true)) std::abort();
  fs::copy_file(s.path, text, fs::copy_options::overwrite_existing);
}

// The idle turns of a run of them, in milliseconds of elapsed time and of the calling
// thread's processor time (what a busy machine does not stretch): their count, total,
// longest and spread, and how many went past a frame (16 ms).
void printTurns(const char* what, std::vector<double> wall, std::vector<double> cpu, double totalMs,
                double totalCpuMs) {
  if (wall.empty()) return;
  auto over = [](const std::vector<double>& v, double ms) {
    return std::count_if(v.begin(), v.end(), [ms](double t) { return t > ms; });
  };
  const long wallOver = over(wall, 16), cpuOver = over(cpu, 16), wallHalf = over(wall, 8);
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  auto at = [](const std::vector<double>& v, double q) {
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
  };
  double load[3] = {0, 0, 0};
  (void)::getloadavg(load, 3);
  double ownMs = 0;
  for (double t : cpu)
    ownMs += t;
  std::printf(
      "%s: %zu turns, %.0f ms (process cpu %.0f ms, the turns' own %.0f ms); turn median %.2f, "
      "90%% %.2f, 99%% %.2f, 99.9%% %.2f, longest %.1f ms (cpu longest %.1f ms); over 8 ms: "
      "%ld, over 16 ms: %ld (cpu %ld); load %.1f\n",
      what, wall.size(), totalMs, totalCpuMs, ownMs, at(wall, 0.5), at(wall, 0.9), at(wall, 0.99),
      at(wall, 0.999), wall.back(), cpu.back(), wallHalf, wallOver, cpuOver, load[0]);
}

// Runs idle turns of `lib` until none has work left, and prints them as `what`.
void timeIdleTurns(Store::Library& lib, const char* what) {
  const auto start = std::chrono::steady_clock::now();
  const double startCpu = processCpuMs();
  std::vector<double> wall, cpu;
  for (bool more = true; more;) {
    const auto turn = std::chrono::steady_clock::now();
    const double before = threadCpuMs();
    more = lib.idleTurn(5000);
    wall.push_back(millisSince(turn));
    cpu.push_back(threadCpuMs() - before);
    // REFLOOM_BENCH_TURNS names each turn past a frame, or past 10 ms of its own work.
    if (std::getenv("REFLOOM_BENCH_TURNS") && (wall.back() > 16 || cpu.back() > 10))
      std::printf("  turn %zu: %.1f ms (cpu %.1f ms)%s\n", wall.size(), wall.back(), cpu.back(),
                  more ? "" : ", the last");
  }
  printTurns(what, std::move(wall), std::move(cpu), millisSince(start), processCpuMs() - startCpu);
}

// The idle turns that merge the word index of a copy of the library at `path`, and then
// those that build and keep its word list and sort keys, each timed.
int idleMerge(const char* path) {
  const fs::path copy = refloom::bench::runFolder("scale") / "Merge.ozk";
  fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
  fs::create_directories(refloom::bench::runFolder("scale") / "Merge.Data");
  std::unique_ptr<Store::Library> lib;
  if (const Store::Status status = Store::Library::open(copy, {}, lib); !status) {
    std::fprintf(stderr, "%s\n", status.message().c_str());
    return 1;
  }
  timeIdleTurns(*lib, "idle merge");
  (void)Query::QueryContext::of(*lib);
  timeIdleTurns(*lib, "word list and sort keys");
  // Opened again: the word list is read back as it was kept.
  lib.reset();
  if (const Store::Status status = Store::Library::open(copy, {}, lib); !status) return 1;
  (void)Query::QueryContext::of(*lib);
  timeIdleTurns(*lib, "word list and sort keys, opened again");
  return 0;
}

// Ours: the store's import, a part at a time, each part one transaction, timed
// until the word index holds every record; the idle merging of the index
// segments that follows is shown apart (idle_merge_ms).
void BM_Import(benchmark::State& state) {
  Shared& s = shared();
  if (reuseKept(s)) {
    for (auto _ : state) {
    }
    s.idleKeep.counters(state, "idle_keep");
    state.SetLabel(
        "kept libraries reused: no import measured; idle_keep: the idle turns that keep "
        "what this build keeps");
    return;
  }
  double ours = 0;
  // Each part's time, to show whether a part costs more as the library grows.
  std::vector<double> parts;
  for (auto _ : state) {
    state.PauseTiming();
    if (!Store::Library::create(s.path, {}, s.lib)) std::abort();
    for (std::size_t first = 0; first < references(); first += kChunk) {
      auto batch = makeRecords(first, std::min(kChunk, references() - first));
      std::vector<Store::RecNo> made;
      const auto start = std::chrono::steady_clock::now();
      state.ResumeTiming();
      const Store::Status status = s.lib->records().importRecords(batch, &made);
      state.PauseTiming();
      parts.push_back(millisSince(start));
      ours += parts.back();
      if (!status) return state.SkipWithError(status.message().c_str());
      s.all.insert(s.all.end(), made.begin(), made.end());
    }
    // Every reference is word-indexed when the import returns.
    std::int64_t pending = -1;
    if (!s.lib->wordIndex().pendingCount(pending) || pending != 0) std::abort();
    keepUnmerged(s);
    // The idle turns that then merge the index segments, apart, and the longest of them
    // (goal: 50 ms, so that the program answers between turns).
    const IdleRun merge = runIdleTurns(*s.lib);
    merge.counters(state, "idle_merge");
    state.counters["idle_turns"] = merge.turns;
    state.ResumeTiming();
  }
  BaselineParts baselineParts;
  const bool withBaseline = !noBaseline();
  const double baseline = withBaseline ? baselineImport(s.baselinePath, baselineParts) : 0;
  state.counters["baseline_rows_ms"] = baselineParts.rowsMs;
  state.counters["baseline_index_ms"] = baselineParts.indexMs;
  if (withBaseline &&
      sqlite3_open_v2(s.baselinePath.c_str(), &s.raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    std::abort();
  const double n = static_cast<double>(references());
  state.counters["refs_per_s"] = n / (ours / 1000.0);
  state.counters["baseline_refs_per_s"] = baseline > 0 ? n / (baseline / 1000.0) : 0;
  if (parts.size() > 1) {
    // Growth: the last full part's time over the first's (1 when the cost is linear).
    const std::size_t last = references() % kChunk ? parts.size() - 2 : parts.size() - 1;
    state.counters["first_part_ms"] = parts.front();
    state.counters["last_part_ms"] = parts[last];
  }
  compare(state, ours, baseline,
          "until every reference is word-indexed; goal: 50,000/s and at least half the "
          "baseline's rate");
  if (!withBaseline) return;

  // What the other figures need: the word list and sort keys the engine
  // keeps at its idle turns, three groups.
  idleKeep(s);
  s.idleKeep.counters(state, "idle_keep");
  Groups::GroupStore store(*s.lib);
  const std::pair<const char*, std::size_t> sizes[] = {{"A", 3}, {"B", 4}, {"C", 10}};
  std::size_t salt = 0;
  for (const auto& [name, every] : sizes) {
    std::vector<Store::RecNo> members;
    for (std::size_t i = 0; i < s.all.size(); ++i)
      if ((i * 2654435761u + salt) % every == 0) members.push_back(s.all[i]);
    std::int64_t id = 0;
    if (!store.create(name, 3, members, id)) std::abort();
    s.groups.push_back(std::to_string(id));
    s.groupIds.push_back(id);
    salt += 7;
  }
  // The same groups for the baseline.
  if (sqlite3_exec(s.raw, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  sqlite3_stmt* ins = nullptr;
  if (sqlite3_prepare_v2(s.raw, "INSERT INTO grp_member(group_id, recno) VALUES(?1, ?2)", -1, &ins,
                         nullptr) != SQLITE_OK ||
      sqlite3_exec(
          s.raw, "INSERT INTO grp(group_id, type, name) VALUES(100,3,'A'),(101,3,'B'),(102,3,'C')",
          nullptr, nullptr, nullptr) != SQLITE_OK)
    std::abort();
  salt = 0;
  for (int g = 0; g < 3; ++g) {
    for (std::size_t i = 0; i < s.all.size(); ++i)
      if ((i * 2654435761u + salt) % sizes[g].second == 0) {
        sqlite3_bind_int64(ins, 1, 100 + g);
        sqlite3_bind_int64(ins, 2, static_cast<std::int64_t>(i + 1));
        if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
        sqlite3_reset(ins);
      }
    salt += 7;
  }
  sqlite3_finalize(ins);
  if (sqlite3_exec(s.raw, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  keepMade(s);
}
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The record numbers a raw statement gives.
std::size_t rawRows(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
    std::abort();
  }
  std::vector<std::int64_t> out;
  while (sqlite3_step(st) == SQLITE_ROW)
    out.push_back(sqlite3_column_int64(st, 0));
  sqlite3_finalize(st);
  benchmark::DoNotOptimize(out.data());
  return out.size();
}

void BM_Open(benchmark::State& state) {
  Shared& s = shared();
  if (!ready()) return state.SkipWithError("no library");
  (void)s.lib->checkpoint(true);
  s.lib.reset();
  double ours = 1e300;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<Store::Library> lib;
    if (!Store::Library::open(s.path, {}, lib)) return state.SkipWithError("no open");
    ours = std::min(ours, millisSince(start));
    state.PauseTiming();
    lib.reset();
    state.ResumeTiming();
  }
  const double baseline = bestOf(5, [&] {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(s.baselinePath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      std::abort();
    rawRows(db, "SELECT count(*) FROM record");
    sqlite3_close(db);
  });
  if (!Store::Library::open(s.path, {}, s.lib)) std::abort();
  compare(state, ours, baseline, "best run; baseline: open and count; goal: under 50 ms");
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

const char* const kSortXml =
    "<recordlist_sort><locale id=\"en_US\"/><key id=\"4\" ascending=\"true\"/><key id=\"41\" "
    "ascending=\"true\"/><key id=\"3\" ascending=\"true\"/></recordlist_sort>";

double baselineSort() {
  return bestOf(1, [] {
    rawRows(shared().raw, "SELECT recno FROM record WHERE trashed=0 ORDER BY f4, f41, f3");
  });
}

// The first sort of a library just opened, as the import and its idle turns
// left it (keys kept, no sort run yet): a column clicked in a freshly
// imported library.
void BM_Sort_NoKeptKeys(benchmark::State& state) {
  Shared& s = shared();
  if (!ready()) return state.SkipWithError("no library");
  double ours = 0;
  Query::SortOrder order;
  if (!Query::SortOrder::parse(kSortXml, order)) std::abort();
  for (auto _ : state) {
    state.PauseTiming();
    (void)s.lib->checkpoint(true);
    s.lib.reset();
    if (!Store::Library::open(s.path, {}, s.lib)) std::abort();
    std::vector<Store::RecNo> recnos = s.all;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const double cpu = processCpuMs();
    Query::RecordSorter sorter(order, nullptr);
    const Store::Status status = sorter.sort(*s.lib, recnos);
    ours = millisSince(start);
    state.counters["cpu_ms"] = processCpuMs() - cpu;
    state.counters["keys_made"] = static_cast<double>(sorter.keysMade());
    if (!status) return state.SkipWithError(status.message().c_str());
  }
  compare(state, ours, baselineSort(),
          "author, year, title, as the import's idle turns left the library; cpu_ms: all "
          "threads; baseline: ORDER BY without collation; goal: under 1 s");
}
BENCHMARK(BM_Sort_NoKeptKeys)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Forgets what the library keeps for sorting: its collation keys.
bool forgetSortKeys(Store::Library& lib) {
  const Store::Status status = lib.db().exec(
      "DELETE FROM sort_key; DELETE FROM sort_key_block;"
      " DELETE FROM meta WHERE key='sort_key_version'");
  if (!status) std::fprintf(stderr, "%s\n", status.message().c_str());
  return status.isOk();
}

// The first sort of a library that keeps nothing for sorting: no idle turn
// has run since its records came. Then the idle turns keep the keys it made,
// and those of every record, for the benchmarks that follow.
void BM_Sort_Cold(benchmark::State& state) {
  Shared& s = shared();
  if (!ready()) return state.SkipWithError("no library");
  double ours = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!forgetSortKeys(*s.lib)) return state.SkipWithError("could not forget the sort keys");
    (void)s.lib->checkpoint(true);
    s.lib.reset();
    if (const Store::Status opened = Store::Library::open(s.path, {}, s.lib); !opened)
      return state.SkipWithError(opened.message().c_str());
    std::vector<Store::RecNo> recnos = s.all;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const double cpu = processCpuMs();
    const Store::Status status = Query::RecordSorter::sort(kSortXml, *s.lib, nullptr, recnos);
    ours = millisSince(start);
    state.counters["cpu_ms"] = processCpuMs() - cpu;
    if (!status) return state.SkipWithError(status.message().c_str());
    // What the idle turns after it do: keep the keys made.
    state.PauseTiming();
    const auto idle = std::chrono::steady_clock::now();
    while (s.lib->idleTurn(5000)) {
    }
    state.counters["idle_ms"] = millisSince(idle);
    const auto keeping = std::chrono::steady_clock::now();
    (void)Query::QueryContext::of(*s.lib);
    while (s.lib->idleTurn(5000)) {
    }
    state.counters["idle_keep_ms"] = millisSince(keeping);
    state.ResumeTiming();
  }
  compare(state, ours, baselineSort(),
          "author, year, title, nothing kept; cpu_ms: all threads; baseline: ORDER BY "
          "without collation");
}

void BM_Sort_KeptKeys(benchmark::State& state) {
  Shared& s = shared();
  if (!ready()) return state.SkipWithError("no library");
  double ours = 1e300;
  for (auto _ : state) {
    std::vector<Store::RecNo> recnos = s.all;
    const auto start = std::chrono::steady_clock::now();
    const double cpu = processCpuMs();
    const Store::Status status = Query::RecordSorter::sort(kSortXml, *s.lib, nullptr, recnos);
    const double took = millisSince(start);
    if (took < ours) {
      ours = took;
      state.counters["cpu_ms"] = processCpuMs() - cpu;
    }
    if (!status) return state.SkipWithError(status.message().c_str());
  }
  compare(state, ours, baselineSort(), "best run; cpu_ms: all threads; goal: under 500 ms");
}
BENCHMARK(BM_Sort_KeptKeys)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Sort_Cold)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

std::string flat(const std::string& query, bool recNumOptional = false) {
  return std::string(
             "<OZQuery><MatchCase>0</MatchCase><MatchWholeWords>0</MatchWholeWords>"
             "<UseIndexes>0</UseIndexes><RecNumOptional>") +
         (recNumOptional ? "1" : "0") + "</RecNumOptional><FlatQuery>" + query +
         "</FlatQuery></OZQuery>";
}

void query(benchmark::State& state, const std::string& xml, const std::string& baselineSql,
           const char* goal) {
  Shared& s = shared();
  if (!ready()) return state.SkipWithError("no library");
  std::size_t found = 0;
  double ours = 1e300;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Query::QueryEvaluator evaluator(*s.lib, nullptr);
    Query::RecSet records;
    const Store::Status status = evaluator.run(xml, Store::RecordScope::Library, nullptr, records);
    ours = std::min(ours, millisSince(start));
    if (!status) return state.SkipWithError(status.message().c_str());
    found = records.size();
  }
  std::size_t baselineFound = 0;
  const double baseline = bestOf(5, [&] { baselineFound = rawRows(s.raw, baselineSql); });
  compare(state, ours, baseline,
          "best run; " + std::to_string(found) + " found (baseline " +
              std::to_string(baselineFound) + "); goal: " + goal);
}

void BM_QuickSearch_Surname(benchmark::State& state) {
  query(state, flat("('Any Field' CONTAINS [Kowalski])", true),
        "SELECT rowid FROM record_fts WHERE record_fts MATCH 'kowalski'", "under 20 ms");
}
BENCHMARK(BM_QuickSearch_Surname)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_QuickSearch_CommonWord(benchmark::State& state) {
  query(state, flat("('Any Field' CONTAINS [turbulence])", true),
        "SELECT rowid FROM record_fts WHERE record_fts MATCH 'turbulence'", "under 100 ms");
}
BENCHMARK(BM_QuickSearch_CommonWord)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_ThreeTermQuery(benchmark::State& state) {
  query(state,
        flat("((('Author' CONTAINS [Nakamura]) AND ('Title' CONTAINS [protein])) NOT "
             "('Year' IS LESS THAN [1990]))"),
        "SELECT f.rowid FROM record_fts f JOIN record r ON r.recno=f.rowid WHERE record_fts "
        "MATCH 'f4:nakamura AND f3:protein' AND NOT CAST(r.f41 AS INTEGER) < 1990",
        "under 200 ms");
}
BENCHMARK(BM_ThreeTermQuery)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// (A and B) not C, as a combination group is recalculated, through the engine
// objects.
void BM_SetSearch_ThreeGroups(benchmark::State& state) {
  Shared& s = shared();
  if (!ready()) return state.SkipWithError("no library");
  auto* service = dynamic_cast<HVServices::IDatabaseService*>(
      ozcore::CRequest::Shared().GetService(HVServices::ServiceID::kDatabase));
  Ovalith::CBasePtr<HVServices::IDatabase> db;
  s.lib.reset();  // the service opens the library itself
  if (!service || service->OpenDatabase(s.path.string().c_str(), 0, db.Out()) != 0)
    return state.SkipWithError("the library does not open");
  Common::CSetSearchQuery rows;
  (void)rows.add_term(20000, s.groups[0]);
  (void)rows.add_term(20000, s.groups[1]);
  (void)rows.add_term(20002, s.groups[2]);
  std::string text;
  if (!rows.get_query(text)) std::abort();
  std::int64_t found = 0;
  double ours = 1e300;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Common::CStorableSetSearchSpec spec(text);
    Ovalith::CBasePtr<HVServices::IRecordList> result;
    if (!spec.evaluate(db.get(), result.Out())) return state.SkipWithError("set search failed");
    ours = std::min(ours, millisSince(start));
    found = result->GetCount();
  }
  (void)db->Close();
  db.reset();
  if (!Store::Library::open(s.path, {}, s.lib)) std::abort();
  std::size_t baselineFound = 0;
  const double baseline = bestOf(5, [&] {
    baselineFound = rawRows(s.raw,
                            "SELECT recno FROM grp_member WHERE group_id=100 INTERSECT SELECT "
                            "recno FROM grp_member WHERE group_id=101 EXCEPT SELECT recno FROM "
                            "grp_member WHERE group_id=102");
  });
  compare(state, ours, baseline,
          "best run; " + std::to_string(found) + " found (baseline " +
              std::to_string(baselineFound) + "); goal: under 200 ms");
}
BENCHMARK(BM_SetSearch_ThreeGroups)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// One edit stored, each its own transaction, and the new word found at once.
void BM_StoreEdit(benchmark::State& state) {
  Shared& s = shared();
  if (!ready()) return state.SkipWithError("no library");
  // As the idle turns after the earlier writes leave it: checkpointed.
  while (s.lib->idleTurn(5000)) {
  }
  std::uint64_t x = 777;
  int n = 0;
  std::vector<double> took;
  // The slowest edit's own processor time: far below its elapsed time, it waited (for the
  // disk, or for a processor on a busy machine) rather than worked.
  double slowest = -1, slowestCpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    const Store::RecNo recno = s.all[(x >> 33) % s.all.size()];
    Store::RecordData r;
    if (!s.lib->records().read(recno, r)) std::abort();
    r.setField(Store::Fields::kTitle, Store::StyledText(r.field(Store::Fields::kTitle)->text() +
                                                        L" qedited" + std::to_wstring(++n)));
    const auto start = std::chrono::steady_clock::now();
    const double cpu = processCpuMs();
    state.ResumeTiming();
    const Store::Status status = s.lib->records().update(r);
    state.PauseTiming();
    took.push_back(millisSince(start));
    if (took.back() > slowest) {
      slowest = took.back();
      slowestCpu = processCpuMs() - cpu;
    }
    if (!status) return state.SkipWithError(status.message().c_str());
    state.ResumeTiming();
  }
  sqlite3_stmt* upd = nullptr;
  if (sqlite3_prepare_v2(s.raw, "UPDATE record SET f3=f3||' qedited', modified=?2 WHERE recno=?1",
                         -1, &upd, nullptr) != SQLITE_OK)
    std::abort();
  const double baseline = bestOf(20, [&] {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    sqlite3_exec(s.raw, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_bind_int64(upd, 1, static_cast<std::int64_t>((x >> 33) % references()) + 1);
    sqlite3_bind_int64(upd, 2, 1700000001);
    if (sqlite3_step(upd) != SQLITE_DONE) std::abort();
    sqlite3_reset(upd);
    sqlite3_exec(s.raw, "COMMIT", nullptr, nullptr, nullptr);
  });
  sqlite3_finalize(upd);
  // Searchable at once: the last edit's word is in the word index.
  Query::QueryEvaluator evaluator(*s.lib, nullptr);
  Query::RecSet found;
  if (!evaluator.run(flat("('Title' CONTAINS [qedited" + std::to_string(n) + "])"),
                     Store::RecordScope::Library, nullptr, found) ||
      found.size() != 1)
    return state.SkipWithError("the edit is not found at once");
  std::sort(took.begin(), took.end());
  state.counters["slowest_ms"] = took.back();
  state.counters["slowest_cpu_ms"] = slowestCpu;
  compare(state, took[took.size() / 2], baseline,
          "median; baseline best; found at once; goal: under 2 ms");
}
BENCHMARK(BM_StoreEdit)->Unit(benchmark::kMicrosecond)->Iterations(50)->UseRealTime();

// Prints the process's resident memory, its peak and the part of it that is pages of
// mapped files (the library's, read through its mapping), in kB.
void printResident() {
  std::ifstream status("/proc/self/status");
  std::string line;
  long resident = 0, peak = 0, file = 0;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) resident = std::strtol(line.c_str() + 6, nullptr, 10);
    if (line.rfind("VmHWM:", 0) == 0) peak = std::strtol(line.c_str() + 6, nullptr, 10);
    if (line.rfind("RssFile:", 0) == 0) file = std::strtol(line.c_str() + 8, nullptr, 10);
  }
  std::printf("%ld %ld %ld\n", resident, peak, file);
}

// Resident memory of a fresh process that has the library open, has listed
// every record and sorted them with the kept keys. With `first`, the library
// keeps no keys: the first sort's are measured while they wait for the idle
// turns, and again once the idle turns have kept them all.
int measureResident(const char* path, bool first) {
  std::unique_ptr<Store::Library> lib;
  if (!Store::Library::open(path, {}, lib)) return 1;
  if (first && !forgetSortKeys(*lib)) return 1;
  std::vector<Store::RecNo> numbers;
  if (!lib->records().list(Store::RecordScope::Library, numbers)) return 1;
  if (!Query::RecordSorter::sort(kSortXml, *lib, nullptr, numbers)) return 1;
  Query::QueryEvaluator evaluator(*lib, nullptr);
  Query::RecSet found;
  if (!evaluator.run(flat("('Any Field' CONTAINS [turbulence])", true), Store::RecordScope::Library,
                     nullptr, found))
    return 1;
  printResident();
  if (!first) return 0;
  while (lib->idleTurn(5000)) {
  }
  printResident();
  return 0;
}

// Runs measureResident in a fresh process: its figures in MB.
std::vector<double> residentOf(const std::string& path, bool first) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::execl("/proc/self/exe", "bench_scale",
            first ? "--measure-first-resident" : "--measure-resident", path.c_str(), nullptr);
    _exit(127);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int ws = 0;
  ::waitpid(pid, &ws, 0);
  if (!WIFEXITED(ws) || WEXITSTATUS(ws) != 0) return {};
  std::vector<double> figures;
  const char* at = text.c_str();
  char* end = nullptr;
  for (double value = std::strtod(at, &end); end != at; value = std::strtod(at, &end)) {
    figures.push_back(value / 1024.0);
    at = end;
  }
  return figures;
}

void BM_ResidentMemory(benchmark::State& state) {
  Shared& s = shared();
  if (!ready()) return state.SkipWithError("no library");
  (void)s.lib->checkpoint(true);
  // The measuring process writes the library (its sort keys, its idle turns), and
  // writing is for one process at a time.
  s.lib.reset();
  for (auto _ : state) {
    const std::vector<double> kept = residentOf(s.path, false);
    const std::vector<double> first = residentOf(s.path, true);
    if (!Store::Library::open(s.path, {}, s.lib)) std::abort();
    if (kept.size() != 3 || first.size() != 6) return state.SkipWithError("measuring failed");
    state.counters["rss_MB"] = kept[0];
    state.counters["first_sort_rss_MB"] = first[0];
    state.counters["first_sort_peak_MB"] = first[1];
    state.counters["keys_kept_rss_MB"] = first[3];
    state.counters["keys_kept_file_MB"] = first[5];
  }
  state.SetLabel(
      "open, listed, sorted and searched; first_sort: with no kept keys, its keys waiting for the "
      "idle turns; keys_kept: after them (file: pages of the library's mapping); goal: under "
      "300 MB");
}
BENCHMARK(BM_ResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the editor of the Change Fields command does to one record: a text
// appended to the keywords.
class AppendReviewed : public Ovalith::CBaseObject<Refloom::IRecordEditor> {
 public:
  std::int32_t EditRecord(std::int64_t, Refloom::IEditableRecord* record) noexcept override {
    CStyledString value;
    record->GetField(Store::Fields::kKeywords, value);
    if (!value.IsEmpty()) value += L" ";
    value += L"reviewed";
    record->SetField(Store::Fields::kKeywords, value);
    return kWrite;
  }
};

constexpr std::size_t kBatch = 100000;

// One field of 100,000 references changed in one transaction by the database
// extension's batch edit, as the library controller calls it; the baseline is
// one UPDATE statement of the same rows (the same triggers keep the word index).
void BM_ChangeOneFieldOf100k(benchmark::State& state) {
  Shared& s = shared();
  if (!ready()) return state.SkipWithError("no library");
  auto* service = dynamic_cast<HVServices::IDatabaseService*>(
      ozcore::CRequest::Shared().GetService(HVServices::ServiceID::kDatabase));
  auto* extension = dynamic_cast<Refloom::IDatabaseExtension*>(
      ozcore::CRequest::Shared().GetExtension(HVServices::ExtensionID::kDatabaseExtension));
  Ovalith::CBasePtr<HVServices::IDatabase> db;
  s.lib.reset();
  if (!service || service->OpenDatabase(s.path.string().c_str(), 0, db.Out()) != 0)
    return state.SkipWithError("the library does not open");
  Ovalith::CBasePtr<HVServices::IRecordList> all, some;
  if (db->GetAllRecords(all.Out()) != 0 ||
      all->CopyRange(0, std::min<std::int64_t>(kBatch, all->GetCount()), some.Out()) != 0)
    return state.SkipWithError("no records");
  double ours = 0;
  // Each part's time, to show whether a part costs more as the library grows.
  std::vector<double> parts;
  for (auto _ : state) {
    Ovalith::CBasePtr<Refloom::IRecordEditor> editor(new AppendReviewed);
    std::int64_t written = 0;
    const auto start = std::chrono::steady_clock::now();
    if (extension->EditRecords(db.get(), some.get(), editor.get(), nullptr, &written) != 0 ||
        written != some->GetCount())
      return state.SkipWithError("the change failed");
    ours = millisSince(start);
  }
  (void)db->Close();
  db.reset();
  if (!Store::Library::open(s.path, {}, s.lib)) std::abort();
  const double baseline = bestOf(1, [&] {
    if (sqlite3_exec(s.raw,
                     ("BEGIN; UPDATE record SET f7=f7||' reviewed', modified=1700000002 WHERE "
                      "recno<=" +
                      std::to_string(kBatch) + "; COMMIT")
                         .c_str(),
                     nullptr, nullptr, nullptr) != SQLITE_OK)
      std::abort();
  });
  compare(state, ours, baseline, "one transaction; goal: under 2 s");
}
BENCHMARK(BM_ChangeOneFieldOf100k)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A trash of 50,000 references emptied; the baseline deletes the same rows in
// one statement.
void BM_EmptyTrashOf50k(benchmark::State& state) {
  Shared& s = shared();
  if (!ready()) return state.SkipWithError("no library");
  const std::size_t n = std::min<std::size_t>(50000, s.all.size());
  std::vector<Store::RecNo> doomed(s.all.end() - static_cast<std::ptrdiff_t>(n), s.all.end());
  double ours = 0;
  // Each part's time, to show whether a part costs more as the library grows.
  std::vector<double> parts;
  for (auto _ : state) {
    state.PauseTiming();
    if (!s.lib->records().moveToTrash(doomed)) std::abort();
    while (s.lib->idleTurn(5000)) {
    }
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const double cpu = threadCpuMs();
    if (!s.lib->records().remove(doomed)) return state.SkipWithError("not emptied");
    ours = millisSince(start);
    state.counters["cpu_ms"] = threadCpuMs() - cpu;
  }
  const double baseline = bestOf(1, [&] {
    if (sqlite3_exec(s.raw, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(s.raw,
                     ("BEGIN; DELETE FROM record WHERE recno>" + std::to_string(references() - n) +
                      "; COMMIT")
                         .c_str(),
                     nullptr, nullptr, nullptr) != SQLITE_OK)
      std::abort();
  });
  compare(state, ours, baseline, "one transaction; goal: under 2 s");
}
BENCHMARK(BM_EmptyTrashOf50k)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--measure-resident")
    return measureResident(argv[2], false);
  if (argc == 3 && std::string(argv[1]) == "--measure-first-resident")
    return measureResident(argv[2], true);
  // The benchmark's user sorts in en_US, as kSortXml names: the idle turns
  // keep keys in the user's locale.
  ::setenv("LC_ALL", "en_US.UTF-8", 1);
  if (argc == 3 && std::string(argv[1]) == "--idle-merge") return idleMerge(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("references: %zu\n", references());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (shared().raw) sqlite3_close(shared().raw);
  shared().lib.reset();
  return 0;
}
