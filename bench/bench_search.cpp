// Searching and sorting a library of 100,000 generated references: a sort by
// first author, year and title; the quick search of one word; a three-term
// query over different fields; a set search over three groups. Figures are
// printed with the goals beside them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Common/SetSearch/CSetSearchQuery.h"
#include "Common/SetSearch/CStorableSetSearchSpec.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IRecordList.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBasePtr.h"
#include "ReferenceGenerator.h"
#include "core/CRequest.h"
#include "groups/GroupStore.h"
#include "query/QueryEvaluator.h"
#include "query/RecordSorter.h"
#include "query/SortOrder.h"
#include "storage/Library.h"
#include "storage/RecordTable.h"

namespace fs = std::filesystem;
using namespace OZ;
using refloom::bench::GeneratedReference;
using refloom::bench::ReferenceGenerator;

namespace {

constexpr std::size_t kReferences = 100000;

Store::RecordData toRecord(const GeneratedReference& g) {
  Store::RecordData r;
  r.refType = g.refType;
  r.setField(Store::Fields::kAuthor, Store::StyledText(g.authors));
  r.setField(Store::Fields::kYear, Store::StyledText(g.year));
  r.setField(Store::Fields::kTitle, Store::StyledText(g.title));
  r.setField(13, Store::StyledText(g.journal));
  r.setField(12, Store::StyledText(g.volume));
  r.setField(15, Store::StyledText(g.issue));
  r.setField(39, Store::StyledText(g.pages));
  r.setField(Store::Fields::kAbstract, Store::StyledText(g.abstract));
  r.setField(Store::Fields::kKeywords, Store::StyledText(g.keywords));
  r.setField(Store::Fields::kDoi, Store::StyledText(g.doi));
  r.setField(Store::Fields::kUrl, Store::StyledText(g.url));
  return r;
}

const fs::path& folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("refloom-bench-search-" + std::to_string(::getpid()));
    fs::create_directories(d);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(folder(), ec);
    });
    return d;
  }();
  return dir;
}

// The library every benchmark shares, made once: imported, word-indexed as the
// idle turns would, with three groups of different sizes.
struct Shared {
  fs::path path;
  std::unique_ptr<Store::Library> lib;
  std::vector<Store::RecNo> all;
  std::vector<std::string> groups;
};

Shared& shared() {
  static Shared* s = [] {
    auto* out = new Shared();
    out->path = folder() / "Search 100k.ozk";
    if (!Store::Library::create(out->path, {}, out->lib)) std::abort();
    ReferenceGenerator gen;
    std::vector<Store::RecordData> batch;
    batch.reserve(kReferences);
    for (std::size_t i = 0; i < kReferences; ++i)
      batch.push_back(toRecord(gen.make(i)));
    if (!out->lib->records().importRecords(batch, &out->all)) std::abort();
    while (out->lib->idleTurn(5000)) {
    }
    // Groups of about 30,000, 25,000 and 10,000 records, overlapping.
    Groups::GroupStore store(*out->lib);
    const std::pair<const char*, std::size_t> sizes[] = {{"A", 3}, {"B", 4}, {"C", 10}};
    std::size_t salt = 0;
    for (const auto& [name, every] : sizes) {
      std::vector<Store::RecNo> members;
      for (std::size_t i = 0; i < out->all.size(); ++i)
        if ((i * 2654435761u + salt) % every == 0) members.push_back(out->all[i]);
      std::int64_t id = 0;
      if (!store.create(name, 3, members, id)) std::abort();
      out->groups.push_back(std::to_string(id));
      salt += 7;
    }
    return out;
  }();
  return *s;
}

void fail(benchmark::State& state, const Store::Status& status) {
  state.SkipWithError(status.message().c_str());
}

std::string flat(const std::string& query, bool recNumOptional = false) {
  return std::string(
             "<OZQuery><MatchCase>0</MatchCase><MatchWholeWords>0</MatchWholeWords>"
             "<UseIndexes>0</UseIndexes><RecNumOptional>") +
         (recNumOptional ? "1" : "0") + "</RecNumOptional><FlatQuery>" + query +
         "</FlatQuery></OZQuery>";
}

void runQuery(benchmark::State& state, const std::string& xml, const char* goal) {
  Shared& s = shared();
  std::size_t found = 0;
  for (auto _ : state) {
    Query::QueryEvaluator evaluator(*s.lib, nullptr);
    Query::RecSet records;
    Store::Status status = evaluator.run(xml, Store::RecordScope::Library, nullptr, records);
    if (!status) return fail(state, status);
    found = records.size();
    benchmark::DoNotOptimize(records.data());
  }
  state.SetLabel(std::to_string(found) + " found; goal: " + goal);
}

const char* const kSortXml =
    "<recordlist_sort><locale id=\"en_US\"/><key id=\"4\" ascending=\"true\"/><key id=\"41\" "
    "ascending=\"true\"/><key id=\"3\" ascending=\"true\"/></recordlist_sort>";

// The first sort by these fields makes the collation keys the library keeps.
void BM_SortAll_FirstTime(benchmark::State& state) {
  Shared& s = shared();
  for (auto _ : state) {
    state.PauseTiming();
    if (!s.lib->db().exec("DELETE FROM sort_key")) std::abort();
    std::vector<Store::RecNo> recnos = s.all;
    state.ResumeTiming();
    Store::Status status = Query::RecordSorter::sort(kSortXml, *s.lib, nullptr, recnos);
    if (!status) return fail(state, status);
  }
  state.SetLabel("once per field and locale; later sorts read the kept keys");
}
BENCHMARK(BM_SortAll_FirstTime)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_SortAll_AuthorYearTitle(benchmark::State& state) {
  Shared& s = shared();
  std::vector<Store::RecNo> warm = s.all;
  if (!Query::RecordSorter::sort(kSortXml, *s.lib, nullptr, warm)) std::abort();
  for (auto _ : state) {
    std::vector<Store::RecNo> recnos = s.all;
    Store::Status status = Query::RecordSorter::sort(kSortXml, *s.lib, nullptr, recnos);
    if (!status) return fail(state, status);
    benchmark::DoNotOptimize(recnos.data());
  }
  state.SetLabel("goal: under 250 ms");
}
BENCHMARK(BM_SortAll_AuthorYearTitle)->Unit(benchmark::kMillisecond)->UseRealTime();

// The quick search of the reference list: one word against every field, the
// record number optional, as the search controller sends it.
void BM_QuickSearch_FirstAfterOpen(benchmark::State& state) {
  Shared& s = shared();
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh connection: the word list of the index is read again.
    s.lib.reset();
    if (!Store::Library::open(s.path, {}, s.lib)) std::abort();
    state.ResumeTiming();
    Query::QueryEvaluator evaluator(*s.lib, nullptr);
    Query::RecSet records;
    Store::Status status = evaluator.run(flat("('Any Field' CONTAINS [Kowalski])", true),
                                         Store::RecordScope::Library, nullptr, records);
    if (!status) return fail(state, status);
  }
  state.SetLabel("reads the index's word list once per open library");
}
BENCHMARK(BM_QuickSearch_FirstAfterOpen)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_QuickSearch_Surname(benchmark::State& state) {
  runQuery(state, flat("('Any Field' CONTAINS [Kowalski])", true), "under 10 ms");
}
BENCHMARK(BM_QuickSearch_Surname)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuickSearch_CommonWord(benchmark::State& state) {
  runQuery(state, flat("('Any Field' CONTAINS [turbulence])", true), "under 10 ms");
}
BENCHMARK(BM_QuickSearch_CommonWord)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuickSearch_PieceOfWord(benchmark::State& state) {
  runQuery(state, flat("('Any Field' CONTAINS [walsk])", true), "under 10 ms");
}
BENCHMARK(BM_QuickSearch_PieceOfWord)->Unit(benchmark::kMillisecond)->UseRealTime();

// Three criteria on different fields with AND, OR and NOT.
void BM_ThreeTermQuery_AndNot(benchmark::State& state) {
  runQuery(state,
           flat("((('Author' CONTAINS [Nakamura]) AND ('Title' CONTAINS [protein])) NOT "
                "('Year' IS LESS THAN [1990]))"),
           "under 100 ms");
}
BENCHMARK(BM_ThreeTermQuery_AndNot)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThreeTermQuery_OrNot(benchmark::State& state) {
  runQuery(state,
           flat("((('Author' CONTAINS [Kowalski]) OR ('Secondary Title' CONTAINS [lancet])) NOT "
                "('Keywords' CONTAINS [climate]))"),
           "under 100 ms");
}
BENCHMARK(BM_ThreeTermQuery_OrNot)->Unit(benchmark::kMillisecond)->UseRealTime();

// A set search over three groups, (A and B) not C, as a combination group is
// recalculated: its text read, the tree evaluated through the engine objects.
void BM_SetSearch_ThreeGroups(benchmark::State& state) {
  Shared& s = shared();
  auto* service = dynamic_cast<HVServices::IDatabaseService*>(
      ozcore::CRequest::Shared().GetService(HVServices::ServiceID::kDatabase));
  Ovalith::CBasePtr<HVServices::IDatabase> db;
  s.lib.reset();  // the service opens the library itself
  if (!service || service->OpenDatabase(s.path.string().c_str(), 0, db.Out()) != 0) {
    state.SkipWithError("the library does not open");
    return;
  }
  Common::CSetSearchQuery rows;
  (void)rows.add_term(20000, s.groups[0]);
  (void)rows.add_term(20000, s.groups[1]);
  (void)rows.add_term(20002, s.groups[2]);
  std::string text;
  if (!rows.get_query(text)) std::abort();
  std::int64_t found = 0;
  for (auto _ : state) {
    Common::CStorableSetSearchSpec spec(text);
    Ovalith::CBasePtr<HVServices::IRecordList> result;
    if (!spec.evaluate(db.get(), result.Out())) {
      state.SkipWithError("the set search failed");
      break;
    }
    found = result->GetCount();
  }
  (void)db->Close();
  db.reset();
  if (!Store::Library::open(s.path, {}, s.lib)) std::abort();
  state.SetLabel(std::to_string(found) + " found; goal: under 50 ms");
}
BENCHMARK(BM_SetSearch_ThreeGroups)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
