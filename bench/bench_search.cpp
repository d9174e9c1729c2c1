// Searching and sorting a library of 100,000 generated references: a sort by
// first author, year and title, the first one (keys made) and later ones (keys
// read); the quick search of one word and of a piece of a word, the first one
// after the library opens and later ones; a three-term query over different
// fields; a set search over three groups; the idle turns that read the word
// list; the search panel's three-row search and the quick search of a typed word as a
// tab's search controller runs them, until the list is handed what it shows; an online
// search that retrieves 1,000 records from YAZ's test target on loopback into the online
// group, timed beside yaz-client fetching the same records. Figures are printed with the
// goals beside them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IRecordList.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IConnectionService.h"
#include "Refloom/IFilter.h"
#include "app/core/Common/SetSearch/CSetSearchQuery.h"
#include "app/core/Common/SetSearch/CStorableSetSearchSpec.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Idle/CIdleTaskManager.h"
#include "app/core/Services/EngineServices.h"
#include "app/search/COnlineSearchMgr.h"
#include "app/search/CRemoteSearchController.h"
#include "app/search/CSearchController.h"
#include "app/testsupport/core/QuietWindowSide.h"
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
#include "engine/testsupport/YazTestServer.h"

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
  r.setField(Store::Fields::kSecondaryTitle, Store::StyledText(g.journal));
  r.setField(Store::Fields::kVolume, Store::StyledText(g.volume));
  r.setField(Store::Fields::kNumber, Store::StyledText(g.issue));
  r.setField(Store::Fields::kPages, Store::StyledText(g.pages));
  r.setField(Store::Fields::kAbstract, Store::StyledText(g.abstract));
  r.setField(Store::Fields::kKeywords, Store::StyledText(g.keywords));
  r.setField(Store::Fields::kDoi, Store::StyledText(g.doi));
  r.setField(Store::Fields::kUrl, Store::StyledText(g.url));
  return r;
}

const fs::path& folder() {
  return refloom::bench::runFolder("search");
}

// The library every benchmark shares, made once: imported, word-indexed and
// its word list kept as the idle turns of an open library would, with three
// groups of different sizes.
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
    // As the engine does for every library it opens.
    (void)Query::QueryContext::of(*out->lib);
    while (out->lib->idleTurn(5000)) {
    }
    // The idle turns of an open library also copy the log into the file.
    (void)out->lib->checkpoint(true);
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

void dropSortKeys(Store::Library& lib) {
  if (!lib.db().exec("DELETE FROM sort_key; DELETE FROM sort_key_block;"
                     " DELETE FROM meta WHERE key='sort_key_version'"))
    std::abort();
}

// The first sort by these fields makes the collation keys the library keeps.
void BM_SortAll_FirstTime(benchmark::State& state) {
  Shared& s = shared();
  for (auto _ : state) {
    state.PauseTiming();
    dropSortKeys(*s.lib);
    std::vector<Store::RecNo> recnos = s.all;
    state.ResumeTiming();
    Store::Status status = Query::RecordSorter::sort(kSortXml, *s.lib, nullptr, recnos);
    if (!status) return fail(state, status);
  }
  state.SetLabel("once per field and locale; later sorts read the kept keys; goal: under 1 s");
}
BENCHMARK(BM_SortAll_FirstTime)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The first sort of a library that has no keys yet, just opened: the column
// clicked in a freshly imported library.
void BM_SortAll_FirstAfterOpen(benchmark::State& state) {
  Shared& s = shared();
  for (auto _ : state) {
    state.PauseTiming();
    dropSortKeys(*s.lib);
    (void)s.lib->checkpoint(true);
    s.lib.reset();
    if (!Store::Library::open(s.path, {}, s.lib)) std::abort();
    std::vector<Store::RecNo> recnos = s.all;
    state.ResumeTiming();
    Store::Status status = Query::RecordSorter::sort(kSortXml, *s.lib, nullptr, recnos);
    if (!status) return fail(state, status);
  }
  state.SetLabel("no keys kept; goal: under 1 s");
}
BENCHMARK(BM_SortAll_FirstAfterOpen)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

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
  state.SetLabel("reads the word list the library keeps; goal: under 50 ms");
}
BENCHMARK(BM_QuickSearch_FirstAfterOpen)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void pieceSearchAfterOpen(benchmark::State& state, bool keptList) {
  Shared& s = shared();
  std::size_t found = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // What another program leaves: a word list that no longer fits the index.
    if (!keptList && !s.lib->db().exec("DELETE FROM meta WHERE key='fts_words_stamp'"))
      std::abort();
    s.lib.reset();
    if (!Store::Library::open(s.path, {}, s.lib)) std::abort();
    state.ResumeTiming();
    Query::QueryEvaluator evaluator(*s.lib, nullptr);
    Query::RecSet records;
    Store::Status status = evaluator.run(flat("('Any Field' CONTAINS [walsk])", true),
                                         Store::RecordScope::Library, nullptr, records);
    if (!status) return fail(state, status);
    found = records.size();
  }
  // Idle turns keep the word list again for the benchmarks that follow.
  (void)Query::QueryContext::of(*s.lib);
  while (s.lib->idleTurn()) {
  }
  state.SetLabel(std::to_string(found) + " found; " +
                 (keptList ? "goal: under 50 ms" : "the word list read from the index"));
}

// A piece of a word, the first search after the library opens: the word list
// the library keeps is read.
void BM_PieceSearch_FirstAfterOpen(benchmark::State& state) {
  pieceSearchAfterOpen(state, true);
}
BENCHMARK(BM_PieceSearch_FirstAfterOpen)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The same when the kept list does not fit the index.
void BM_PieceSearch_FirstAfterOpen_NoKeptList(benchmark::State& state) {
  pieceSearchAfterOpen(state, false);
}
BENCHMARK(BM_PieceSearch_FirstAfterOpen_NoKeptList)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The idle turns that read the word list from the index a slice at a time
// and keep it: the longest one is what the idle loop is held up by.
void BM_WordList_IdleTurns(benchmark::State& state) {
  Shared& s = shared();
  double longest = 0;
  int turns = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!s.lib->db().exec("DELETE FROM meta WHERE key='fts_words_stamp'")) std::abort();
    s.lib.reset();
    if (!Store::Library::open(s.path, {}, s.lib)) std::abort();
    (void)Query::QueryContext::of(*s.lib);
    state.ResumeTiming();
    turns = 0;
    bool more = true;
    while (more) {
      const auto start = std::chrono::steady_clock::now();
      more = s.lib->idleTurn();
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - start;
      longest = std::max(longest, took.count());
      ++turns;
    }
  }
  state.counters["turns"] = turns;
  state.counters["longest_ms"] = longest;
  state.SetLabel("the longest turn holds up the idle loop");
}
BENCHMARK(BM_WordList_IdleTurns)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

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
           flat("((('Author' CONTAINS [Kowalski]) OR ('Secondary Title' CONTAINS [harbour])) NOT "
                "('Keywords' CONTAINS [climate]))"),
           "under 100 ms");
}
BENCHMARK(BM_ThreeTermQuery_OrNot)->Unit(benchmark::kMillisecond)->UseRealTime();

// The panel's three rows as the engine gets them: two words joined by OR, then the years
// before 1990 left out, a comparison the word index cannot answer.
void BM_ThreeTermQuery_OrNotYear(benchmark::State& state) {
  runQuery(state,
           flat("((('Author' CONTAINS [Kowalski]) OR ('Secondary Title' CONTAINS [harbour])) NOT "
                "('Year' IS LESS THAN [1990]))"),
           "under 50 ms");
}
BENCHMARK(BM_ThreeTermQuery_OrNotYear)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// The window side of one tab for the search controller: the shown list and the library go
// to it, and the list it shows comes back, as the reference list takes it.
class BenchTab : public apptest::QuietWindowSide<CSearchController> {
 public:
  Ovalith::CBasePtr<HVServices::IRecordList> showing;
  Ovalith::CBasePtr<HVServices::IDatabase> database;
  std::int64_t shownCount = 0;

  std::int64_t Message(std::int64_t code, Controller::ParameterVector* v, bool) override {
    if (code >= Controller::kFirstBroadcastCode) v->push_back(0);  // the sender
    if (code == Controller::GetShowingListMsg::kCode) {
      Controller::GetShowingListMsg::Answer(*v, showing);
      return 1;
    }
    if (code == Controller::GetDatabaseMsg::kCode) {
      Controller::GetDatabaseMsg::Answer(*v, database);
      return 1;
    }
    if (code == Controller::BusDisplayListMsg::kCode) {
      auto shown = Controller::BusDisplayListMsg::Unpack(v);
      showing = shown->list;
      shownCount = showing ? showing->GetCount() : 0;
      return 1;
    }
    return 0;
  }
  bool LoadString(std::int64_t, std::wstring&) override { return false; }
};

Common::SearchTerm row(std::int32_t join, const wchar_t* joinName, const wchar_t* field,
                       std::int32_t comparison, const wchar_t* comparisonName,
                       const wchar_t* value) {
  Common::SearchTerm t;
  t.booleanOp = join;
  t.booleanName = joinName;
  t.fieldName = field;
  t.comparison = comparison;
  t.comparisonName = comparisonName;
  t.value = value;
  return t;
}

// Runs `body` with the shared library opened through the engine's services and a tab
// whose list shows every reference.
template <class Body>
void withTab(benchmark::State& state, Body body) {
  Shared& s = shared();
  gGetRequestPointer = &ozcore::CRequest::Shared();
  ozcore::CRequest::Shared().Init();
  auto* service = dynamic_cast<HVServices::IDatabaseService*>(
      ozcore::CRequest::Shared().GetService(HVServices::ServiceID::kDatabase));
  s.lib.reset();  // the service opens the library itself
  BenchTab tab;
  if (!service || service->OpenDatabase(s.path.string().c_str(), 0, tab.database.Out()) != 0) {
    state.SkipWithError("the library does not open");
    return;
  }
  if (service->CreateRecordList(tab.showing.Out()) != 0) std::abort();
  body(tab);
  (void)tab.database->Close();
  tab.database.reset();
  tab.showing.reset();
  if (!Store::Library::open(s.path, {}, s.lib)) std::abort();
}

// The panel's search of three rows on three fields, each option in turn over the list the
// last one showed, from the search criteria to the list handed to the reference list.
void BM_PanelSearch_ThreeRows(benchmark::State& state) {
  withTab(state, [&](BenchTab& tab) {
    Common::SearchSpec spec;
    spec.terms = {row(20003, L"", L"Author", 20005, L"Contains", L"Kowalski"),
                  row(20001, L"Or", L"Secondary Title", 20005, L"Contains", L"harbour"),
                  row(20002, L"Not", L"Year", 20007, L"Is less than", L"1990")};
    spec.action = static_cast<std::int32_t>(state.range(0));
    // The shown list the options work on: what the first two rows find.
    Common::SearchSpec whole = spec;
    whole.terms.resize(2);
    whole.action = Common::SearchSpec::kSearchWholeLibrary;
    Ovalith::CBasePtr<HVServices::IRecordList> first;
    (void)tab.SearchLocal(whole, false, tab.database.get(), tab.showing.get(), first);
    const Ovalith::CBasePtr<HVServices::IRecordList> base = tab.showing;
    for (auto _ : state) {
      Ovalith::CBasePtr<HVServices::IRecordList> output;
      tab.showing = base;
      if (!tab.SearchLocal(spec, false, tab.database.get(), base.get(), output)) {
        state.SkipWithError("the search showed nothing");
        break;
      }
    }
    state.SetLabel(std::to_string(tab.shownCount) + " shown; goal: under 50 ms");
  });
}
BENCHMARK(BM_PanelSearch_ThreeRows)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ArgName("option")
    ->DenseRange(0, 3);

// A typed word's quick search when the typing pauses: the controller's search, every slice
// of it, until the list is handed its hits.
void BM_QuickSearch_KeystrokeToList(benchmark::State& state) {
  withTab(state, [&](BenchTab& tab) {
    tab.SetFirstSliceMicroseconds(-1);
    const std::wstring text = state.range(0) == 0 ? L"Kowalski" : L"walsk";
    for (auto _ : state) {
      std::vector<std::wstring> words;
      (void)tab.perform_quick_search(text, words, false);
      while (tab.IsSearching())
        (void)gIdleTasks.DoIdleTasks();
    }
    state.SetLabel(std::to_string(tab.shownCount) + " shown; goal: under 50 ms");
  });
}
BENCHMARK(BM_QuickSearch_KeystrokeToList)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ArgName("piece")
    ->DenseRange(0, 1);

// The online group's side of a search: every record offered is retrieved and counted.
class BenchOnlineGroup : public apptest::QuietWindowSide<CRemoteSearchController> {
 public:
  std::int64_t added = 0;
  std::int64_t groupCount = 0;

  std::int64_t Message(std::int64_t code, Controller::ParameterVector* v, bool) override {
    switch (code) {
      case Controller::WindowMsg::kConfirmRemote:
      case Controller::BusMsg::kOnlineSearchFinished:
        return 1;
      case Controller::BusMsg::kOnlineGroupCount:
        v->push_back(0);  // the sender
        if (groupCount != 0) v->push_back(groupCount);
        return groupCount != 0 ? 1 : 0;
      case Controller::BusMsg::kPostGroup: {
        const std::int64_t n = reinterpret_cast<HVServices::IRecordList*>((*v)[3])->GetCount();
        added += n;
        groupCount += n;
        return 1;
      }
      case Controller::BusMsg::kClearOnlineGroup:
        groupCount = 0;
        return 1;
      default:
        return 0;
    }
  }
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// yaz-client fetching the same records from the same target in the same batches of 25,
// whole process included; seconds, or a negative number when it did not run.
double yazClientSeconds(std::uint16_t port, int records, const fs::path& folder) {
  const fs::path commands = folder / "yaz-client.txt";
  {
    std::ofstream out(commands);
    out << "open tcp:127.0.0.1:" << port << "/Default\nformat usmarc\nfind @attr 1=4 " << records
        << "\n";
    for (int at = 1; at <= records; at += 25)
      out << "show " << at << "+" << std::min(25, records - at + 1) << "\n";
    out << "quit\n";
  }
  const std::string command = "yaz-client < '" + commands.string() + "' > /dev/null 2>&1";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return secondsSince(start);
}

// An online search of the panel that finds 1,000 records at YAZ's test target (a number as
// the term finds that many) and retrieves them all into the online group: the connection,
// the search, and every pass of the manager until the group holds them.
void BM_OnlineSearch_Retrieve1000(benchmark::State& state) {
  constexpr int kRecords = 1000;
  engine_test::YazTestServer ztest;
  if (!ztest.running()) {
    state.SkipWithError("yaz-ztest (package yaz) does not run");
    return;
  }
  gGetRequestPointer = &ozcore::CRequest::Shared();
  ozcore::CRequest::Shared().Init();
  auto* service = dynamic_cast<HVServices::IDatabaseService*>(
      ozcore::CRequest::Shared().GetService(HVServices::ServiceID::kDatabase));
  const fs::path folder = refloom::bench::runFolder("search") / "online";
  fs::create_directories(folder);
  Ovalith::CBasePtr<HVServices::IDatabase> library;
  Ovalith::CBasePtr<Refloom::IFilter> connection;
  if (!service || GetConnectionService()->SetFolder(folder.wstring().c_str()) != 0 ||
      GetConnectionService()->CreateNew(L"Ztest", connection.Out()) != 0 ||
      service->CreateDatabase((folder / "Online.ozk").string().c_str(), 0, library.Out()) != 0) {
    state.SkipWithError("the engine does not start");
    return;
  }
  (void)connection->SetParam(56, 0, L"127.0.0.1");
  (void)connection->SetParam(58, 0, std::to_wstring(ztest.port()).c_str());
  (void)connection->SetParam(63, 0, L"USMARC");
  if (GetConnectionService()->SaveFile(connection.get(), (folder / "Ztest.ozz").wstring().c_str(),
                                       true) != 0) {
    state.SkipWithError("the connection file cannot be saved");
    return;
  }
  Common::SearchSpec spec;
  spec.terms.resize(1);
  spec.terms[0].fieldName = L"Title";
  spec.terms[0].value = std::to_wstring(kRecords);
  spec.bSearchRemote = true;
  double ours = 0;
  int runs = 0;
  std::int64_t added = 0;
  for (auto _ : state) {
    BenchOnlineGroup group;
    group.Initialize(L"Ztest", "online-bench", library.get());
    const auto start = std::chrono::steady_clock::now();
    if (!group.Search(spec, nullptr, nullptr)) {
      state.SkipWithError("the online search failed");
      break;
    }
    for (int pass = 0; COnlineSearchMgr::GetInstance().ConnectionCount() > 0 && pass < 1000; ++pass)
      COnlineSearchMgr::GetInstance().ServiceRemoteConnections();
    ours += secondsSince(start);
    ++runs;
    added = group.added;
  }
  if (runs == 0) return;
  ours /= runs;
  double theirs = 0;
  int clientRuns = 0;
  for (int i = 0; i < runs; ++i) {
    const double t = yazClientSeconds(ztest.port(), kRecords, folder);
    if (t < 0) break;
    theirs += t;
    ++clientRuns;
  }
  char label[200];
  if (clientRuns == 0)
    std::snprintf(label, sizeof label,
                  "%lld records in %.0f ms; goal: under 2 s; yaz-client: did not run",
                  static_cast<long long>(added), ours * 1000);
  else
    std::snprintf(label, sizeof label,
                  "%lld records in %.0f ms; goal: under 2 s; yaz-client %.0f ms; ratio %.2f",
                  static_cast<long long>(added), ours * 1000, theirs / clientRuns * 1000,
                  ours / (theirs / clientRuns));
  state.SetLabel(label);
  (void)library->Close();
}
BENCHMARK(BM_OnlineSearch_Retrieve1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
