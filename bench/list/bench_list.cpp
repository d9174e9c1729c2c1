// The reference list of a library window over 100,000 generated references: the
// library shown sorted by first author (a header click), scrolling through it a
// screen at a time (every cell text of the screen's rows), and a search over any
// field whose hits replace the list and mark their terms on the first screen.
// Figures are printed with the goals beside them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/OZLibraryView.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "bench/common/RunFolder.h"
#include "bench/common/WindowBench.h"
#include "pf/Runtime.h"
#include "pf/ui/TableView.h"

namespace fs = std::filesystem;
using Ovalith::CBasePtr;

namespace {

constexpr std::size_t kReferences = 100000;

struct Shared {
  pf::Ref<LibraryDocument> document;
  LibraryRecordList* list = nullptr;
};

Shared& shared() {
  static Shared* s = [] {
    auto* out = new Shared();
    const fs::path path = refloom::bench::makeListLibrary("list", "List 100k.ozk", kReferences);
    refloom::bench::startEngineWithAppServices();
    out->document = pf::make<LibraryDocument>();
    if (!out->document->readFromFile_ofType(pf::String::literal(path.string()),
                                            LibraryDocument::kTypeName))
      std::abort();
    out->document->makeWindowControllers();
    out->list = out->document->libraryRecordList();
    if (!out->list || out->list->numberOfRows() != std::int64_t(kReferences)) std::abort();
    out->list->tableView()->setFrame(pf::Rect(0, 0, 1100, 780));
    out->list->reloadData();
    return out;
  }();
  return *s;
}

pf::TableColumn* columnOf(LibraryRecordList& list, const std::string& identifier) {
  for (const auto& c : list.table()->tableColumns())
    if (c->identifier() == identifier) return c.get();
  return nullptr;
}

// Every cell of the rows on screen, as the table asks when it draws.
void drawScreen(LibraryRecordList& list) {
  const auto [first, last] = list.visibleRows();
  for (std::int64_t row = first; row < last; ++row)
    for (const auto& column : list.table()->tableColumns())
      benchmark::DoNotOptimize(list.tableView_objectValueForTableColumn_row(
          *list.table(), *column, static_cast<long>(row)));
}

void BM_ShowSortedByAuthor(benchmark::State& state) {
  LibraryRecordList& list = *shared().list;
  pf::TableColumn* author = columnOf(list, "4");
  if (!author) return state.SkipWithError("no author column");
  for (auto _ : state) {
    list.tableView_didClickTableColumn(*author);
    drawScreen(list);
  }
  state.SetLabel("the sort and the first screen");
}
BENCHMARK(BM_ShowSortedByAuthor)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScrollAScreen(benchmark::State& state) {
  LibraryRecordList& list = *shared().list;
  pf::ClipView* clip = list.scrollView()->contentView();
  const double screen = clip->frame().height();
  double top = 0;
  for (auto _ : state) {
    clip->scrollToPoint(pf::Point{0, top});
    drawScreen(list);
    top += screen;
    if (top > list.table()->frame().height()) top = 0;
  }
  state.SetLabel("goal: under 5 ms a screen");
}
BENCHMARK(BM_ScrollAScreen)->Unit(benchmark::kMillisecond);

void BM_SearchAndShow(benchmark::State& state) {
  Shared& s = shared();
  LibraryRecordList& list = *s.list;
  CBasePtr<HVServices::IDatabase> db = s.document->getUserDatabase();
  const std::string query =
      "<OZQuery><MatchCase>0</MatchCase><MatchWholeWords>0</MatchWholeWords>"
      "<UseIndexes>0</UseIndexes><RecNumOptional>1</RecNumOptional><FlatQuery>('Any Field' "
      "CONTAINS [Kowalski])</FlatQuery></OZQuery>";
  for (auto _ : state) {
    CBasePtr<HVServices::IRecordList> found;
    if (db->Search(query.c_str(), nullptr, found.Out()) != 0 || !found)
      return state.SkipWithError("the search failed");
    list.displayRecordList_recordSelection_selectedRecordList(found.get(), 0, nullptr);
    list.enableSearchHighlight_withTerms_withFieldID(true, {L"Kowalski"}, 0x5003);
    drawScreen(list);
    state.counters["hits"] = static_cast<double>(list.numberOfRows());
  }
  state.SetLabel("goal: under 50 ms end to end");
}
BENCHMARK(BM_SearchAndShow)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const fs::path home = refloom::bench::runFolder("list") / "home";
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("REFLOOM_RESOURCE_DIR", REFLOOM_RESOURCE_DIR, 0);
  pf::Runtime runtime;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
