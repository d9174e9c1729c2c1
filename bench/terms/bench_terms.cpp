// The term lists on a library of 100,000 generated references, through the engine calls the
// term lists window makes: Update List adding the terms of every reference's keywords to a
// new list (goal: under 2 s), and the Terms tab of a list of 50,000 terms, one frame of
// scrolling a page (the count and the rows in sight) and one of type-ahead to a typed
// prefix (goal: under 16 ms a frame).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IWideString.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/ITermList.h"
#include "Refloom/ITermLists.h"
#include "bench/common/ReferenceGenerator.h"
#include "engine/src/services/core/CRequest.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordTable.h"

namespace fs = std::filesystem;
using namespace OZ::Store;
using Ovalith::CBasePtr;

namespace {

constexpr std::size_t kReferences = 100000;
constexpr std::int64_t kTerms = 50000;
// The rows a Terms tab shows at once.
constexpr std::int64_t kPageRows = 22;

// The run's libraries, removed when the program ends.
struct TermsBenchFolder {
  fs::path dir = fs::temp_directory_path() / ("refloom-bench-terms-" + std::to_string(::getpid()));
  TermsBenchFolder() { fs::create_directories(dir); }
  ~TermsBenchFolder() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

fs::path termsBenchFolder() {
  static const TermsBenchFolder folder;
  return folder.dir;
}

// A library of its own each time, so that a repetition does not meet the last one's.
fs::path makeTermsLibrary(const std::string& name, std::size_t references) {
  static int made = 0;
  const fs::path p = termsBenchFolder() / (std::to_string(++made) + "-" + name);
  std::unique_ptr<Library> lib;
  if (!Library::create(p, {}, lib).isOk()) std::abort();
  refloom::bench::ReferenceGenerator gen;
  std::vector<RecordData> batch;
  batch.reserve(references);
  for (std::size_t i = 0; i < references; ++i) {
    const auto g = gen.make(i);
    RecordData r;
    r.refType = g.refType;
    r.setField(Fields::kAuthor, StyledText(g.authors));
    r.setField(Fields::kTitle, StyledText(g.title));
    r.setField(Fields::kKeywords, StyledText(g.keywords));
    batch.push_back(std::move(r));
  }
  if (!lib->records().importRecords(batch, nullptr).isOk()) std::abort();
  return p;
}

HVServices::IDatabaseService* termsBenchService() {
  return dynamic_cast<HVServices::IDatabaseService*>(
      ozcore::CRequest::Shared().GetService(HVServices::ServiceID::kDatabase));
}
Refloom::IDatabaseExtension* termsBenchExtension() {
  return dynamic_cast<Refloom::IDatabaseExtension*>(
      ozcore::CRequest::Shared().GetExtension(HVServices::ExtensionID::kDatabaseExtension));
}

struct OpenList {
  CBasePtr<HVServices::IDatabase> db;
  CBasePtr<Refloom::ITermLists> lists;
  CBasePtr<Refloom::ITermList> list;
};

bool openNewList(const fs::path& path, const wchar_t* name, OpenList& out) {
  return termsBenchService()->OpenDatabase(path.c_str(), 0, out.db.Out()) == 0 &&
         termsBenchExtension()->GetTermLists(out.db.get(), out.lists.Out()) == 0 &&
         out.lists->CreateTermList(name, false, 0) == 0 &&
         out.lists->FindTermList(name, out.list.Out()) == 0;
}

void BM_UpdateListFromKeywordsOf100k(benchmark::State& state) {
  const fs::path path = makeTermsLibrary("Update.ozk", kReferences);
  OpenList open;
  if (!openNewList(path, L"Bench keywords", open)) return state.SkipWithError("no list");
  CBasePtr<HVServices::IRecordList> all;
  if (open.db->GetAllRecords(all.Out()) != 0) return state.SkipWithError("no records");
  const std::int32_t fields[] = {Fields::kKeywords};
  std::int64_t added = 0;
  for (auto _ : state) {
    if (open.list->AddTermsFromRecords(all.get(), 1, fields, &added, nullptr) != 0)
      return state.SkipWithError("the update failed");
  }
  state.counters["terms_added"] = static_cast<double>(added);
  (void)open.db->Close();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kReferences));
  state.SetLabel("goal: under 2 s");
}
BENCHMARK(BM_UpdateListFromKeywordsOf100k)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// A list of 50,000 terms, made once for the two frame benchmarks.
OpenList& fiftyThousandTerms() {
  static OpenList open = [] {
    OpenList o;
    if (!openNewList(makeTermsLibrary("Terms.ozk", 1), L"Bench terms", o)) std::abort();
    // Brought in from a term file, as Import List does: one write for all of them.
    const fs::path file = termsBenchFolder() / "terms.txt";
    {
      std::ofstream out(file);
      for (std::int64_t i = 0; i < kTerms; ++i)
        out << "term " << (i * 7919 % 1000003) << " shore\n";
    }
    std::int64_t added = 0;
    if (o.list->ImportTerms(file.wstring().c_str(), &added, nullptr) != 0 || added != kTerms)
      std::abort();
    return o;
  }();
  return open;
}

void BM_TermsTabScrollFrameOf50k(benchmark::State& state) {
  Refloom::ITermList& list = *fiftyThousandTerms().list;
  std::int64_t top = 0;
  for (auto _ : state) {
    // What one frame of the table asks: the row count (and so the count line), then the rows
    // of the page that came into sight.
    const std::int64_t count = list.GetTermCount();
    top = (top + 997 * kPageRows) % (count - kPageRows);
    for (std::int64_t row = top; row < top + kPageRows; ++row) {
      CBasePtr<HVServices::IWideString> term;
      if (list.GetTerm(row, term.Out()) != 0) return state.SkipWithError("a row was lost");
    }
  }
  state.SetLabel("goal: under 16 ms a frame");
}
BENCHMARK(BM_TermsTabScrollFrameOf50k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TermsTabTypeAheadFrameOf50k(benchmark::State& state) {
  Refloom::ITermList& list = *fiftyThousandTerms().list;
  int key = 0;
  for (auto _ : state) {
    // One key of type-ahead: the typed prefix found, then the page around it drawn.
    const std::wstring typed = L"term " + std::to_wstring((key++ * 37) % 1000);
    std::int64_t row = -1;
    if (list.FindTerm(typed.c_str(), &row, nullptr, nullptr, nullptr) != 0)
      return state.SkipWithError("the search failed");
    const std::int64_t first = row < 0 ? 0 : row;
    for (std::int64_t r = first; r < first + kPageRows && r < list.GetTermCount(); ++r) {
      CBasePtr<HVServices::IWideString> term;
      if (list.GetTerm(r, term.Out()) != 0) return state.SkipWithError("a row was lost");
    }
  }
  state.SetLabel("goal: under 16 ms a frame");
}
BENCHMARK(BM_TermsTabTypeAheadFrameOf50k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
