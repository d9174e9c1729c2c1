// Batch edits and the trash on a library of 100,000 generated references, as
// the library controller asks the engine for them: one field of every
// reference changed in one transaction (insert after, with the editor of the
// Change Fields command) and the re-indexing that leaves to the idle turns, and a trash of 50,000
// references emptied, with what that leaves to the idle turns.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IRecordList.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IRecordEditor.h"
#include "bench/common/ReferenceGenerator.h"
#include "engine/src/services/core/CRequest.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordTable.h"
#include "engine/src/storage/WordIndex.h"
#include "foundation/Common/CStyledString.h"

namespace fs = std::filesystem;
using namespace OZ::Store;

namespace {

constexpr std::size_t kReferences = 100000;
constexpr std::size_t kTrashed = 50000;

const fs::path& folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("refloom-bench-batch-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

fs::path makeLibrary(const std::string& name) {
  const fs::path p = folder() / name;
  std::unique_ptr<Library> lib;
  if (!Library::create(p, {}, lib).isOk()) std::abort();
  refloom::bench::ReferenceGenerator gen;
  std::vector<RecordData> batch;
  batch.reserve(kReferences);
  for (std::size_t i = 0; i < kReferences; ++i) {
    const auto g = gen.make(i);
    RecordData r;
    r.refType = g.refType;
    r.setField(Fields::kAuthor, StyledText(g.authors));
    r.setField(Fields::kYear, StyledText(g.year));
    r.setField(Fields::kTitle, StyledText(g.title));
    r.setField(Fields::kSecondaryTitle, StyledText(g.journal));
    r.setField(Fields::kAbstract, StyledText(g.abstract));
    r.setField(Fields::kKeywords, StyledText(g.keywords));
    batch.push_back(std::move(r));
  }
  if (!lib->records().importRecords(batch, nullptr).isOk()) std::abort();
  return p;
}

// Memory touched for the first time costs much on some machines: how many
// pages the change took so.
long minorFaults() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

HVServices::IDatabaseService* service() {
  return dynamic_cast<HVServices::IDatabaseService*>(
      ozcore::CRequest::Shared().GetService(HVServices::ServiceID::kDatabase));
}
Refloom::IDatabaseExtension* extension() {
  return dynamic_cast<Refloom::IDatabaseExtension*>(
      ozcore::CRequest::Shared().GetExtension(HVServices::ExtensionID::kDatabaseExtension));
}

// What the Change Fields command's editor does to one record: a text inserted
// after the field's text, with a space between them.
class InsertAfter : public Ovalith::CBaseObject<Refloom::IRecordEditor> {
 public:
  std::int32_t EditRecord(std::int64_t, Refloom::IEditableRecord* record) noexcept override {
    CStyledString value;
    record->GetField(Fields::kKeywords, value);
    if (!value.IsEmpty()) value += L" ";
    value += L"reviewed";
    record->SetField(Fields::kKeywords, value);
    return kWrite;
  }
};

void BM_ChangeOneFieldOf100k(benchmark::State& state) {
  const fs::path path = makeLibrary("Change.ozk");
  Ovalith::CBasePtr<HVServices::IDatabase> db;
  if (service()->OpenDatabase(path.c_str(), 0, db.Out()) != 0)
    return state.SkipWithError("cannot open the library");
  Ovalith::CBasePtr<HVServices::IRecordList> all;
  if (db->GetAllRecords(all.Out()) != 0) return state.SkipWithError("no records");
  for (auto _ : state) {
    Ovalith::CBasePtr<Refloom::IRecordEditor> editor(new InsertAfter);
    std::int64_t written = 0;
    const long faults = minorFaults();
    if (extension()->EditRecords(db.get(), all.get(), editor.get(), nullptr, &written) != 0 ||
        written != static_cast<std::int64_t>(kReferences))
      return state.SkipWithError("the change failed");
    state.counters["page_faults"] = static_cast<double>(minorFaults() - faults);
  }
  (void)db->Close();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kReferences));
  state.SetLabel("goal: under 2 s");
}
BENCHMARK(BM_ChangeOneFieldOf100k)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// What that change leaves to the idle turns: the changed records' words put
// into the word index again, a slice at a time, until nothing is left.
void BM_ReindexAtIdleAfterChangingOneFieldOf100k(benchmark::State& state) {
  const fs::path path = makeLibrary("Reindex.ozk");
  for (auto _ : state) {
    state.PauseTiming();
    {
      Ovalith::CBasePtr<HVServices::IDatabase> db;
      Ovalith::CBasePtr<HVServices::IRecordList> all;
      Ovalith::CBasePtr<Refloom::IRecordEditor> editor(new InsertAfter);
      std::int64_t written = 0;
      if (service()->OpenDatabase(path.c_str(), 0, db.Out()) != 0 ||
          db->GetAllRecords(all.Out()) != 0 ||
          extension()->EditRecords(db.get(), all.get(), editor.get(), nullptr, &written) != 0)
        return state.SkipWithError("the change failed");
      (void)db->Close();
    }
    std::unique_ptr<Library> lib;
    if (!Library::open(path, {}, lib).isOk()) return state.SkipWithError("cannot open the library");
    state.ResumeTiming();
    std::size_t turns = 0;
    while (lib->idleTurn())
      ++turns;
    state.counters["turns"] = static_cast<double>(turns);
    std::int64_t left = -1;
    if (!lib->wordIndex().staleCount(left).isOk() || left != 0)
      state.SkipWithError("records were left to index");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kReferences));
}
BENCHMARK(BM_ReindexAtIdleAfterChangingOneFieldOf100k)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_EmptyTrashOf50k(benchmark::State& state) {
  const fs::path path = makeLibrary("Trash.ozk");
  Ovalith::CBasePtr<HVServices::IDatabase> db;
  if (service()->OpenDatabase(path.c_str(), 0, db.Out()) != 0)
    return state.SkipWithError("cannot open the library");
  for (auto _ : state) {
    state.PauseTiming();
    Ovalith::CBasePtr<HVServices::IRecordList> all, half, trashed;
    if (db->GetAllRecords(all.Out()) != 0 || all->CopyRange(0, kTrashed, half.Out()) != 0 ||
        db->MoveToTrash(half.get(), nullptr, false) != 0)
      return state.SkipWithError("cannot fill the trash");
    Ovalith::CBasePtr<HVServices::IDatabase> trash;
    if (db->GetTrashDatabase(service(), trash.Out()) != 0 ||
        trash->GetAllRecords(trashed.Out()) != 0)
      return state.SkipWithError("no trash");
    state.ResumeTiming();
    if (trash->DeleteRecords(trashed.get(), 0, false) != 0)
      return state.SkipWithError("the trash was not emptied");
  }
  (void)db->Close();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kTrashed));
  state.SetLabel("goal: under 2 s");
}
BENCHMARK(BM_EmptyTrashOf50k)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// What emptying that trash leaves to the idle turns: removing the rows and
// their words, a slice at a time, until nothing is left.
void BM_PurgeAtIdleAfterEmptyingTrashOf50k(benchmark::State& state) {
  const fs::path path = makeLibrary("Purge.ozk");
  std::unique_ptr<Library> lib;
  if (!Library::open(path, {}, lib).isOk()) return state.SkipWithError("cannot open the library");
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<RecNo> all;
    if (!lib->records().list(RecordScope::Library, all).isOk())
      return state.SkipWithError("no records");
    all.resize(kTrashed);
    if (!lib->records().moveToTrash(all).isOk() || !lib->records().remove(all).isOk())
      return state.SkipWithError("the trash was not emptied");
    state.ResumeTiming();
    std::size_t turns = 0;
    while (lib->idleTurn())
      ++turns;
    state.counters["turns"] = static_cast<double>(turns);
  }
  std::int64_t left = -1;
  if (!lib->records().purgeCount(left).isOk() || left != 0)
    state.SkipWithError("records were left to remove");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kTrashed));
}
BENCHMARK(BM_PurgeAtIdleAfterEmptyingTrashOf50k)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // REFLOOM_BENCH_KEEP keeps the libraries for a closer look.
  std::error_code ec;
  if (!std::getenv("REFLOOM_BENCH_KEEP")) fs::remove_all(folder(), ec);
  return 0;
}
