// The groups pane of a library of 100,000 generated references (REFLOOM_BENCH_REFERENCES
// sets another size) with 200 custom groups and 20 smart groups: opening the pane (the group
// controller made and initialized, every row's label and count read as the pane draws them),
// and the derived groups' recomputation, first whole and then after one edited reference,
// timed one idle turn at a time on the main thread. Goals: the pane in under 100 ms; no idle
// turn of the recomputation over 16 ms (a frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Idle/CIdleTaskManager.h"
#include "app/core/Services/EngineServices.h"
#include "app/groups/CGroupController.h"
#include "app/groups/CGroupDependencyManager.h"
#include "app/groups/CGroupIdleTask.h"
#include "app/testsupport/core/QuietWindowSide.h"
#include "bench/common/WindowBench.h"

namespace fs = std::filesystem;
using Controller::ParameterVector;
using Ovalith::CBasePtr;

namespace {

// The text goes through atoll, which gives 0 for text that is not a number, so an unset,
// unreadable, zero or negative value all end at 100,000.
std::size_t references() {
  const char* text = std::getenv("REFLOOM_BENCH_REFERENCES");
  const long long n = text ? std::atoll(text) : 0;
  return n > 0 ? static_cast<std::size_t>(n) : 100000;
}
constexpr int kCustomGroups = 200;
constexpr int kSmartGroups = 20;
// The smart groups take these in turn with i % 5: Smart 7 searches for kSmartWords[2], "network",
// and over 20 groups each word is searched for by four of them.
const char* const kSmartWords[] = {"protein", "climate", "network", "genome", "energy"};

// The group controller with the window's and the library controller's answers it needs.
class PaneController : public apptest::QuietWindowSide<CGroupController> {
 public:
  explicit PaneController(HVServices::IDatabase* library) : db(library) {}
  // Stands in for the window above the controller. The reference count is answered first, before
  // codes below the broadcast range are turned away with 0. The database request is answered here,
  // and every other broadcast goes back into the controller's own AcceptMessage.
  std::int64_t Message(std::int64_t code, ParameterVector* params, bool) override {
    ParameterVector none;
    ParameterVector& v = params ? *params : none;
    if (code == Controller::WindowMsg::kLibraryReferenceCount) return db->GetRecordCount();
    if (code < Controller::kFirstBroadcastCode) return 0;
    // Appended before either handler sees the vector. As v refers to the caller's vector when
    // there is one, the caller finds its vector one element longer afterwards.
    v.push_back(0);
    if (code == Controller::BusMsg::kGetUserDatabase) {
      Controller::GetUserDatabaseMsg::Answer(v, CBasePtr<HVServices::IDatabase>(db.get()));
      return 1;
    }
    // The handler's value is reduced to handled or not: any result but 0, a negative one included,
    // becomes 1.
    return AcceptMessage(code, &v) != 0 ? 1 : 0;
  }
  bool LoadString(std::int64_t, std::wstring& text) override {
    text = L"Groups";
    return true;
  }

  CBasePtr<HVServices::IDatabase> db;
};

// The lambda runs on the first call only, so both benchmarks work on the same opened library and
// setup is paid once, outside their timed loops. The pointer is never deleted, so no destructor
// runs on it at exit. A failure to open, fill or flush the library aborts the run, since figures
// from a half-filled library would mean nothing.
CBasePtr<HVServices::IDatabase>& library() {
  static CBasePtr<HVServices::IDatabase>* db = [] {
    const std::size_t count = references();
    // The count is part of the file name, so libraries of different sizes do not share a file.
    const fs::path path = refloom::bench::makeListLibrary(
        "groups", "Groups " + std::to_string(count) + ".ozk", count);
    refloom::bench::startEngineWithAppServices();
    auto* out = new CBasePtr<HVServices::IDatabase>();
    if (GetDatabaseService()->OpenDatabase(path.c_str(), 0, out->Out()) != 0) std::abort();
    CBasePtr<HVServices::IGroups> groups;
    CBasePtr<HVServices::IRecordList> all;
    if ((*out)->GetGroups(groups.Out()) != 0 || (*out)->GetAllRecords(all.Out()) != 0) std::abort();
    std::int64_t existing = 0;
    (void)groups->GetGroupCount(3, &existing);
    // Starts at the number of groups of this type already in the library: with 200 present nothing
    // is added, with 150 only Field 150 to Field 199 are made.
    for (int i = static_cast<int>(existing); i < kCustomGroups; ++i) {
      CBasePtr<HVServices::IRecordList> members;
      CBasePtr<HVServices::IGroup> group;
      // Each group takes 500 records starting 400 after the previous group's start, so neighbours
      // share 100: group 0 begins at record 0, group 1 at 400. The last begins at 199 * 400 =
      // 79,600 and needs 80,100 records, which the default size covers.
      if (all->CopyRange(i * 400, 500, members.Out()) != 0 ||
          groups->CreateGroup(("Field " + std::to_string(i)).c_str(), 3, members.get(),
                              group.Out()) != 0)
        std::abort();
    }
    (void)groups->GetGroupCount(4, &existing);
    for (int i = static_cast<int>(existing); i < kSmartGroups; ++i) {
      CBasePtr<HVServices::IGroup> group;
      const std::string search =
          std::string(
              "<OZQuery><MatchCase>0</MatchCase><MatchWholeWords>0</MatchWholeWords>"
              "<UseIndexes>0</UseIndexes><RecNumOptional>0</RecNumOptional>"
              "<FlatQuery>('Title' CONTAINS [") +
          kSmartWords[i % 5] + "])</FlatQuery></OZQuery>";
      // A smart group is made without a member list; its SEARCH property says what belongs to it.
      // The || stops at the first failure, so SetProperty is reached only once group has been
      // filled.
      if (groups->CreateGroup(("Smart " + std::to_string(i)).c_str(), 4, nullptr, group.Out()) !=
              0 ||
          group->SetProperty("SEARCH", search.c_str()) != 0)
        std::abort();
    }
    // Written out here, so that the setup's changes are not left for the measured code to save.
    if ((*out)->Flush() != 0) std::abort();
    return out;
  }();
  return *db;
}

// Takes a copy, so sorting leaves the caller's values in the order measured. For an even count it
// gives the upper of the two middle values: index 2 of 4.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Takes the front task until each list is empty instead of iterating, because every removal
// changes the list. Parked tasks go too, or a later reset could bring back work that belongs to an
// earlier controller.
void clearIdle() {
  while (!gIdleTasks.ActiveTasks().empty())
    gIdleTasks.RemoveTask(gIdleTasks.ActiveTasks().front());
  while (!gIdleTasks.ParkedTasks().empty())
    gIdleTasks.RemoveTask(gIdleTasks.ParkedTasks().front());
}

// Every row as the pane draws it: its label and its count.
std::int64_t readRows(PaneController& c) {
  // Counts the rows whose property request gave a result of 0 or more. Rows without part codes are
  // passed over, so the figure can be lower than RowCount().
  std::int64_t read = 0;
  const std::int64_t rows = c.RowCount();
  for (std::int64_t row = 0; row < rows; ++row) {
    std::int64_t part = 0, subPart = 0;
    if (!c.RowToPartCodes(row, part, subPart)) continue;
    std::wstring label;
    (void)c.GetLabel(part, subPart, label);
    ParameterVector count{part, subPart, 18};
    read += c.AcceptMessage(Controller::WindowMsg::kGroupRowProperty, &count) >= 0 ? 1 : 0;
  }
  return read;
}

// The library is fetched before the loop, so its setup is not timed. The goal is to be compared
// with median_ms and worst_ms: they cover construction, Initialize and the reading of the rows,
// while the benchmark's own time also includes the first clearIdle and the controller's
// destruction.
void BM_OpenGroupsPane(benchmark::State& state) {
  HVServices::IDatabase* db = library().get();
  std::int64_t rows = 0;
  std::vector<double> opened;
  for (auto _ : state) {
    clearIdle();
    const auto start = std::chrono::steady_clock::now();
    PaneController c(db);
    c.Initialize(db, 1);
    rows = readRows(c);
    benchmark::DoNotOptimize(rows);
    opened.push_back(msSince(start));
    state.PauseTiming();
    // Drops the tasks this controller queued while it is still alive, so none is left behind when
    // it is destroyed at the end of the iteration.
    clearIdle();
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["median_ms"] = median(opened);
  state.counters["worst_ms"] = *std::max_element(opened.begin(), opened.end());
  state.counters["goal_ms"] = 100;
}

void BM_SmartGroupAfterOneEdit(benchmark::State& state) {
  HVServices::IDatabase* db = library().get();
  clearIdle();
  PaneController c(db);
  c.Initialize(db, 1);
  // Every derived group computed once, as after the first idle passes of an opened library;
  // those turns are timed too: a whole recomputation is cut into batches as well.
  std::vector<double> firstTurns;
  // REFLOOM_BENCH_TURNS names the task of each turn past 6 ms.
  const bool named = std::getenv("REFLOOM_BENCH_TURNS") != nullptr;
  const auto firstStart = std::chrono::steady_clock::now();
  // Each pass wakes the tasks again and drains them, so that work queued or parked during one pass
  // is done in a later one. The turn limit ends a pass whose tasks never finish.
  for (int pass = 0; pass < 4; ++pass) {
    gIdleTasks.ResetIdleTasks();
    for (int turn = 0; turn < 100000 && !gIdleTasks.ActiveTasks().empty(); ++turn) {
      const auto* task = dynamic_cast<const CGroupIdleTask*>(gIdleTasks.ActiveTasks().front());
      // Copied before the turn runs, since the turn may finish the task and remove it from the
      // list.
      const std::string name = task ? task->Name() : "another task";
      const auto start = std::chrono::steady_clock::now();
      gIdleTasks.DoIdleTasks();
      firstTurns.push_back(msSince(start));
      if (named && firstTurns.back() > 6)
        std::printf("  turn %zu: %.1f ms, %s\n", firstTurns.size(), firstTurns.back(),
                    name.c_str());
    }
  }
  state.counters["first_pass_ms"] = msSince(firstStart);
  state.counters["first_pass_turns"] = static_cast<double>(firstTurns.size());
  state.counters["first_pass_median_turn_ms"] = median(firstTurns);
  state.counters["first_pass_worst_turn_ms"] =
      firstTurns.empty() ? 0 : *std::max_element(firstTurns.begin(), firstTurns.end());
  CBasePtr<HVServices::IRecordList> all;
  if (db->GetAllRecords(all.Out()) != 0) return state.SkipWithError("no records");
  std::int64_t edited = 0;
  std::vector<double> turnTimes;
  for (auto _ : state) {
    CBasePtr<HVServices::IString> key;
    // Steps through the list by a prime, so the edits fall far apart: with 100,000 records the
    // five iterations take records 0, 7919, 15838, 23757 and 31676.
    if (all->GetRecordKey((edited++ * 7919) % all->GetCount(), key.Out()) != 0 || !key)
      return state.SkipWithError("no record key");
    // The edited record reaches every smart group's task as a hint; each turn of the idle
    // loop is one piece of main-thread work.
    c.DependencyManager()->TriggerAllRules(key->c_str());
    gIdleTasks.ResetIdleTasks();
    for (int turn = 0; turn < 10000 && !gIdleTasks.ActiveTasks().empty(); ++turn) {
      const auto start = std::chrono::steady_clock::now();
      gIdleTasks.DoIdleTasks();
      turnTimes.push_back(msSince(start));
    }
  }
  state.counters["median_turn_ms"] = median(turnTimes);
  // The times of all iterations are pooled, so this is the worst turn after any of the edits. The
  // empty case is tested because max_element would then return end(), which must not be
  // dereferenced.
  state.counters["worst_turn_ms"] =
      turnTimes.empty() ? 0 : *std::max_element(turnTimes.begin(), turnTimes.end());
  state.counters["turns_per_edit"] = static_cast<double>(turnTimes.size()) /
                                     static_cast<double>(std::max<std::int64_t>(1, edited));
  state.counters["goal_ms"] = 16;
  state.counters["references"] = static_cast<double>(references());
  std::printf(
      "groups' idle turns at %zu references: the first recomputation's longest %.1f ms "
      "(%zu turns, %.0f ms in all), after one edit the longest %.2f ms (goal: every turn "
      "under 16 ms)\n",
      references(),
      firstTurns.empty() ? 0 : *std::max_element(firstTurns.begin(), firstTurns.end()),
      firstTurns.size(), state.counters["first_pass_ms"].value,
      turnTimes.empty() ? 0 : *std::max_element(turnTimes.begin(), turnTimes.end()));
  // Runs before c is destroyed, so no task of this controller stays queued after it.
  clearIdle();
}

// A fixed iteration count keeps the library from calling the function repeatedly to find one, so
// the preparation before each loop runs once.
BENCHMARK(BM_OpenGroupsPane)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SmartGroupAfterOneEdit)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
