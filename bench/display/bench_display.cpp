// A library window of 100,000 generated references (REFLOOM_BENCH_REFERENCES sets another
// size) on a display (the process's own Xvfb):
// one frame of scrolling the reference list a page at a time (the scroll, the cells of
// the rows in sight and the drawing), one frame of each key typed into the quick-search
// field, and the frames of its Return: the engine's search of the text typed so far over
// any field runs a slice per frame (the first within Return's own frame) until the hits
// are shown in the list with their terms marked; the frames a person meets when typing
// pauses (the field's timer starts the search, a slice a frame, until the hits are shown),
// after a word's first letters and after one letter more once hits are shown; and moving the
// selection down the list with the reference panel's summary and preview following it.
// Each frame paints what changed in it, as the program's own loop does, and the panel's
// preview is formatted in the output style the program's start chose.
// Figures are printed with the goal beside them: a frame under 16 ms, and under 8 ms for the
// scrolling, the typing and the search typing starts in a library larger than 100,000, where
// each frame's work must leave room for more. After an import, the first
// frame and the processor time the loop takes while nothing happens (goal: asleep, about 0%).
#include <benchmark/benchmark.h>

#include <time.h>
#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Refloom/ImportTypes.h"
#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Idle/CIdleTaskManager.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/ImportSpec.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/List/LibraryQuickSearchField.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/references/Window/Panel/AltReferenceViewController.h"
#include "app/references/Window/Panel/OZPreviewView.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "app/search/CSearchController.h"
#include "app/styles/StyleMgrFactory.h"
#include "bench/common/RunFolder.h"
#include "bench/common/WindowBench.h"
#include "pf/Event.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/qt/Display.h"
#include "pf/qt/VirtualDisplay.h"
#include "pf/ui/Application.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/SearchField.h"
#include "pf/ui/TableView.h"
#include "pf/ui/Window.h"

namespace fs = std::filesystem;

namespace {

std::size_t references() {
  const char* text = std::getenv("REFLOOM_BENCH_REFERENCES");
  const long long n = text ? std::atoll(text) : 0;
  return n > 0 ? static_cast<std::size_t>(n) : 100000;
}

// The goal of a frame whose work grows with the library.
const char* largeLibraryGoal() {
  return references() > 100000 ? "goal: a frame under 8 ms" : "goal: a frame under 16 ms";
}

struct Shown {
  std::unique_ptr<pf::qt::Display> display;
  pf::Ref<LibraryDocument> document;
  LibraryRecordList* list = nullptr;
  pf::Window* window = nullptr;
};

Shown& shown() {
  static Shown* s = [] {
    auto* out = new Shown();
    std::string why;
    if (!pf::qt::VirtualDisplay::ensure(&why)) {
      std::fprintf(stderr, "bench_display: %s\n", why.c_str());
      std::exit(1);
    }
    out->display = pf::qt::Display::open(pf::Runtime::current(), &why);
    if (!out->display) std::abort();
    const fs::path path = refloom::bench::makeListLibrary(
        "display", "Display " + std::to_string(references()) + ".ozk", references());
    refloom::bench::startEngineWithAppServices();
    // The defaults and output styles as the program's start loads them: the panel's preview
    // is formatted in the current style.
    if (!Refloom::RegisterApplicationDefaults()) std::abort();
    StyleMgrFactory::shared().initFavorites(true);
    out->document = pf::make<LibraryDocument>();
    if (!out->document->readFromFile_ofType(pf::String::literal(path.string()),
                                            LibraryDocument::kTypeName))
      std::abort();
    out->document->makeWindowControllers();
    out->document->showWindows();
    out->window = out->document->windowForSheet();
    out->list = out->document->libraryRecordList();
    if (!out->window || !out->list || out->list->numberOfRows() != std::int64_t(references()))
      std::abort();
    if (!out->display->runUntil([&] { return out->display->isShown(*out->window); }, 30))
      std::abort();
    // Shown is not yet laid out: the frames are timed once the list has rows in sight.
    pf::ClipView* clip = out->list->scrollView()->contentView();
    if (!out->display->runUntil(
            [&] { return clip->frame().height() > 0 && clip->frame().width() > 0; }, 30))
      std::fprintf(stderr, "bench_display: the list has no room in the window\n");
    return out;
  }();
  return *s;
}

void BM_ScrollAPageFrame(benchmark::State& state) {
  Shown& s = shown();
  pf::ClipView* clip = s.list->scrollView()->contentView();
  const double page = clip->frame().height();
  // Each frame a page further from where the list is, from the top again past its end.
  double top = clip->bounds().origin.y + page;
  if (top > s.list->table()->frame().height()) top = 0;
  long cells = 0, empty = 0, moved = 0;
  for (auto _ : state) {
    const double from = clip->bounds().origin.y;
    clip->scrollToPoint(pf::Point{0, top});
    cells = s.display->drawFrame(*s.window);
    if (clip->bounds().origin.y != from) {
      ++moved;
      if (cells <= 0) ++empty;
    }
    top += page;
    if (top > s.list->table()->frame().height()) top = 0;
  }
  state.counters["cells"] = static_cast<double>(cells);
  state.SetLabel(largeLibraryGoal());
  // A list that did not scroll, or a scroll that drew no rows, times nothing.
  if (moved == 0 || empty > 0) {
    const pf::Rect window = s.window->frame();
    const std::string why = "scrolls " + std::to_string(moved) + ", of which drew no rows " +
                            std::to_string(empty) + "; the list's page " + std::to_string(page) +
                            " high, the window " + std::to_string(window.size.width) + "x" +
                            std::to_string(window.size.height);
    state.SkipWithError(why.c_str());
  }
}
BENCHMARK(BM_ScrollAPageFrame)->Unit(benchmark::kMillisecond);

// The selection moved one row down the list, as the Down key moves it: the reference panel
// binds the next reference, its summary and its preview in the current output style (also
// in the window's preview pane) are made again, and the frame is drawn.
void BM_SelectionDownPanelAndPreviewFrame(benchmark::State& state) {
  Shown& s = shown();
  OZQuickEditController* panel = s.list->quickEditController();
  AltReferenceViewController* fields = panel ? panel->altReferenceViewController() : nullptr;
  if (!fields || !fields->previewView()) std::abort();
  panel->changeTab(AltReferenceViewController::kSummaryTab);
  std::int64_t row = 0;
  for (auto _ : state) {
    row = (row + 1) % std::int64_t(references());
    s.list->selectRows({row});
    benchmark::DoNotOptimize(s.display->drawFrame(*s.window));
  }
  if (fields->previewView()->string().empty()) state.SkipWithError("the preview stayed empty");
  state.SetLabel("goal: a frame under 16 ms");
}
BENCHMARK(BM_SelectionDownPanelAndPreviewFrame)->Unit(benchmark::kMillisecond);

// The quick-search field of the window, found once.
pf::SearchField& quickSearchField(Shown& s) {
  static pf::SearchField* field = [&] {
    pf::SearchField* found = nullptr;
    s.window->contentView()->visit([&](pf::View& v) {
      if (!found && v.identifier() == "quickSearchField")
        found = dynamic_cast<pf::SearchField*>(&v);
    });
    if (!found || !s.window->makeFirstResponder(found)) std::abort();
    return found;
  }();
  return *field;
}

// A key typed into the quick-search field: the field's text grows (or starts again) and
// the frame is drawn. The search waits for Return.
void BM_QuickSearchTypingFrame(benchmark::State& state) {
  Shown& s = shown();
  pf::SearchField& field = quickSearchField(s);
  const std::u16string word = u"Kowalski";
  std::size_t typed = 0;
  for (auto _ : state) {
    if (typed == word.size()) {
      state.PauseTiming();
      field.setStringValue(pf::String());
      typed = 0;
      state.ResumeTiming();
    }
    field.keyDown(pf::Event::keyDown(0, word.substr(typed++, 1)));
    benchmark::DoNotOptimize(s.display->drawFrame(*s.window));
  }
  state.SetLabel(largeLibraryGoal());
}
BENCHMARK(BM_QuickSearchTypingFrame)->Unit(benchmark::kMillisecond);

// Return in the quick-search field after the first letters of a name (1, 2 or all 8), and
// every frame after it until the hits are shown: Return's frame starts the engine's search
// over any field and gives it a first slice; each later frame is one idle turn (a slice of
// the search) and the drawing; the last one shows the hits in the list in its sort, within
// the shown group, with their terms marked. One letter is a piece of too many words for the
// word index to narrow, so the engine reads every reference, a range of them a frame. The
// time is the time until the hits are shown; the counters give Return's frame, the longest
// frame and the frame that shows the hits.
void BM_QuickSearchReturnFrame(benchmark::State& state) {
  Shown& s = shown();
  pf::SearchField& field = quickSearchField(s);
  LibraryRecordList& list = *s.list;
  const std::u16string word = u"Kowalski";
  const std::size_t typed = std::min<std::size_t>(word.size(), std::size_t(state.range(0)));
  using Ms = std::chrono::duration<double, std::milli>;
  double returnFrame = 0, longest = 0, showing = 0, drawing = 0, frames = 0, late = 0;
  double longestSlice = 0, longestDraw = 0, installing = 0;
  std::vector<double> slices;
  // Once before timing: a person types after the library has opened and its word list
  // was read, which the engine does at idle after opening. The first search reads it
  // (a new library keeps none yet), its longest frame without drawing is `first_ms`.
  field.setStringValue(pf::String(word.substr(0, typed)));
  // The window's own idle work since it opened comes first.
  gIdleTasks.ResetIdleTasks();
  for (int runs = 0; runs < 1000 && gIdleTasks.DoIdleTasks(); ++runs) {
  }
  auto begun = std::chrono::steady_clock::now();
  field.keyDown(pf::Event::keyDown(36, u"\r"));
  double first = Ms(std::chrono::steady_clock::now() - begun).count();
  while (list.quickSearchController() && list.quickSearchController()->IsSearching()) {
    begun = std::chrono::steady_clock::now();
    (void)gIdleTasks.DoIdleTasks();
    first = std::max(first, Ms(std::chrono::steady_clock::now() - begun).count());
  }
  state.counters["first_ms"] = first;
  for (auto _ : state) {
    state.PauseTiming();
    field.setStringValue(pf::String(word.substr(0, typed)));
    gIdleTasks.ResetIdleTasks();
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    field.keyDown(pf::Event::keyDown(36, u"\r"));
    auto drawn = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(s.display->drawFrame(*s.window));
    auto end = std::chrono::steady_clock::now();
    drawing += Ms(end - drawn).count();
    double frame = Ms(end - start).count();
    returnFrame += frame;
    double worst = frame, last = frame;
    std::size_t count = 1;
    CSearchController* search = list.quickSearchController();
    while (search && search->IsSearching()) {
      start = std::chrono::steady_clock::now();
      (void)gIdleTasks.DoIdleTasks();
      const auto sliced = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(s.display->drawFrame(*s.window));
      const auto redrawn = std::chrono::steady_clock::now();
      frame = Ms(redrawn - start).count();
      if (search->IsSearching()) {
        longestSlice = std::max(longestSlice, Ms(sliced - start).count());
        slices.push_back(Ms(sliced - start).count());
      } else
        installing = std::max(installing, Ms(sliced - start).count());
      longestDraw = std::max(longestDraw, Ms(redrawn - sliced).count());
      if (frame >= 16) ++late;
      worst = std::max(worst, frame);
      last = frame;
      ++count;
    }
    longest = std::max(longest, worst);
    showing += last;
    frames += static_cast<double>(count);
    state.counters["hits"] = static_cast<double>(list.numberOfRows());
  }
  const double n = state.iterations() ? double(state.iterations()) : 1;
  state.counters["return_ms"] = returnFrame / n;
  state.counters["longest_ms"] = longest;
  state.counters["showing_ms"] = showing / n;
  state.counters["frames"] = frames / n;
  state.counters["late_frames"] = late / n;
  state.counters["slice_ms"] = longestSlice;
  if (!slices.empty()) {
    std::sort(slices.begin(), slices.end());
    state.counters["slice_p50_ms"] = slices[slices.size() / 2];
    state.counters["slice_p95_ms"] = slices[slices.size() * 95 / 100];
  }
  state.counters["install_ms"] = installing;
  state.counters["draw_max_ms"] = longestDraw;
  // The drawing's part of Return's frame.
  state.counters["draw_ms"] = drawing / n;
  state.SetLabel("goal: every frame under 16 ms (time: until the hits are shown)");
}
BENCHMARK(BM_QuickSearchReturnFrame)
    ->Unit(benchmark::kMillisecond)
    ->ArgName("letters")
    ->Arg(1)
    ->Arg(2)
    ->Arg(8);

// What the frames of a quick search cost once it has started: each frame an idle turn (a
// slice of the search, or the showing of its hits) and the drawing.
struct SearchFrames {
  double longest = 0;  // the longest frame, the first one included
  double showing = 0;  // the frame that shows the hits
  double first = 0;    // the frame the search started in
  double frames = 0;
  double slice = 0;    // the longest idle turn of a frame before the hits are shown
  double install = 0;  // the idle turn that shows them
  double draw = 0;     // the longest drawing of a frame after the first
  double hits = 0;
  std::vector<double> all;  // every frame, in milliseconds
};

SearchFrames framesUntilShown(Shown& s, double firstFrame) {
  using Ms = std::chrono::duration<double, std::milli>;
  SearchFrames out;
  out.first = out.longest = out.showing = firstFrame;
  out.frames = 1;
  out.all.push_back(firstFrame);
  CSearchController* search = s.list->quickSearchController();
  while (search && search->IsSearching()) {
    const auto start = std::chrono::steady_clock::now();
    (void)gIdleTasks.DoIdleTasks();
    const auto turned = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(s.display->drawFrame(*s.window));
    const auto drawn = std::chrono::steady_clock::now();
    const double frame = Ms(drawn - start).count();
    if (search->IsSearching())
      out.slice = std::max(out.slice, Ms(turned - start).count());
    else
      out.install = Ms(turned - start).count();
    out.draw = std::max(out.draw, Ms(drawn - turned).count());
    out.longest = std::max(out.longest, frame);
    out.showing = frame;
    out.all.push_back(frame);
    ++out.frames;
  }
  out.hits = static_cast<double>(s.list->numberOfRows());
  return out;
}

// The idle work the library still has after it opened (at a million references the word
// index's merge after the import goes on for a while): done before the first search is
// timed, as a person's library has done it long before. The engine's idle turn, which reads
// the word list after opening, is not run here: one search, untimed, reads it instead.
void settleIdleWork(Shown& s, pf::SearchField& field) {
  static bool settled = false;
  if (settled) return;
  settled = true;
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  gIdleTasks.ResetIdleTasks();
  while (gIdleTasks.DoIdleTasks() && std::chrono::steady_clock::now() < until) {
  }
  field.setStringValue(pf::String(u"Kowalski"));
  field.keyDown(pf::Event::keyDown(36, u"\r"));
  (void)framesUntilShown(s, 0);
}

// Waits out typing's pause, untimed, so that the field's timer is due.
void waitForThePause(benchmark::State& state, pf::SearchField& field) {
  auto* quick = dynamic_cast<LibraryQuickSearchField*>(&field);
  if (!quick || !quick->isSearchPending()) std::abort();
  state.PauseTiming();
  std::this_thread::sleep_for(
      std::chrono::duration<double>(LibraryQuickSearchField::kTypingPause + 0.02));
  state.ResumeTiming();
}

// The frame in which typing's pause ends: the run loop fires the field's timer (the search
// starts and gets its first slice), and the window is drawn.
// The longest work of that frame without its drawing, over a benchmark's runs.
double pauseWorkLongest = 0;

double pauseEndsFrame(Shown& s, pf::SearchField& field) {
  using Ms = std::chrono::duration<double, std::milli>;
  auto* quick = dynamic_cast<LibraryQuickSearchField*>(&field);
  const auto start = std::chrono::steady_clock::now();
  while (quick->isSearchPending())
    (void)pf::RunLoop::main().runOnce(pf::RunLoop::Default, 0, false);
  pauseWorkLongest =
      std::max(pauseWorkLongest, Ms(std::chrono::steady_clock::now() - start).count());
  benchmark::DoNotOptimize(s.display->drawFrame(*s.window));
  return Ms(std::chrono::steady_clock::now() - start).count();
}

void reportSearchFrames(benchmark::State& state, const std::vector<SearchFrames>& runs) {
  SearchFrames most;
  double showing = 0, first = 0, frames = 0;
  std::vector<double> all;
  for (const SearchFrames& r : runs) {
    all.insert(all.end(), r.all.begin(), r.all.end());
    most.longest = std::max(most.longest, r.longest);
    most.slice = std::max(most.slice, r.slice);
    most.install = std::max(most.install, r.install);
    most.draw = std::max(most.draw, r.draw);
    most.first = std::max(most.first, r.first);
    showing += r.showing;
    first += r.first;
    frames += r.frames;
    most.hits = r.hits;
  }
  const double n = runs.empty() ? 1 : double(runs.size());
  state.counters["longest_ms"] = most.longest;
  state.counters["showing_ms"] = showing / n;
  state.counters["pause_ms"] = first / n;
  state.counters["pause_max_ms"] = most.first;
  state.counters["pause_work_max_ms"] = pauseWorkLongest;
  pauseWorkLongest = 0;
  state.counters["slice_max_ms"] = most.slice;
  state.counters["install_max_ms"] = most.install;
  state.counters["draw_max_ms"] = most.draw;
  state.counters["frames"] = frames / n;
  state.counters["hits"] = most.hits;
  if (!all.empty()) {
    double sum = 0;
    for (double f : all)
      sum += f;
    std::sort(all.begin(), all.end());
    state.counters["frame_mean_ms"] = sum / double(all.size());
    state.counters["frame_p50_ms"] = all[all.size() / 2];
    state.counters["frame_p90_ms"] = all[all.size() * 9 / 10];
    state.counters["over_8ms"] =
        double(all.end() - std::upper_bound(all.begin(), all.end(), 8.0)) / n;
  }
  state.SetLabel(std::string(largeLibraryGoal()) +
                 " (every frame; time: the pause's end until the hits are shown)");
}

// A person types the first letters of a name (2 or all 8) into the quick-search field, one
// key a frame, and stops: when the pause ends the search starts, runs a slice a frame and the
// list shows its hits. Timed: the frame the pause ends in and every frame until the hits are
// shown (the keys and the pause are not). The counters give the longest of those frames, the
// pause's own frame and the one that shows the hits.
void BM_QuickSearchAfterTypingPauses(benchmark::State& state) {
  Shown& s = shown();
  pf::SearchField& field = quickSearchField(s);
  const std::u16string word = u"Kowalski";
  const std::size_t typed = std::min<std::size_t>(word.size(), std::size_t(state.range(0)));
  settleIdleWork(s, field);
  std::vector<SearchFrames> runs;
  for (auto _ : state) {
    state.PauseTiming();
    field.setStringValue(pf::String());
    for (std::size_t i = 0; i < typed; ++i) {
      field.keyDown(pf::Event::keyDown(0, word.substr(i, 1)));
      benchmark::DoNotOptimize(s.display->drawFrame(*s.window));
    }
    state.ResumeTiming();
    waitForThePause(state, field);
    runs.push_back(framesUntilShown(s, pauseEndsFrame(s, field)));
  }
  reportSearchFrames(state, runs);
}
BENCHMARK(BM_QuickSearchAfterTypingPauses)
    ->Unit(benchmark::kMillisecond)
    ->ArgName("letters")
    ->Arg(2)
    ->Arg(8)
    ->Iterations(5);

// The hits of the first letters of a name (2 or 5) are shown, and the person types one more
// letter and stops again: the key's frame, then the frames from the pause's end until the
// new hits are shown (all timed but the pause). `key_ms` is the key's own frame.
void BM_QuickSearchOneMoreLetterAfterHits(benchmark::State& state) {
  Shown& s = shown();
  pf::SearchField& field = quickSearchField(s);
  const std::u16string word = u"Kowalski";
  const std::size_t typed = std::min<std::size_t>(word.size() - 1, std::size_t(state.range(0)));
  using Ms = std::chrono::duration<double, std::milli>;
  settleIdleWork(s, field);
  std::vector<SearchFrames> runs;
  double key = 0;
  for (auto _ : state) {
    state.PauseTiming();
    field.setStringValue(pf::String(word.substr(0, typed)));
    field.keyDown(pf::Event::keyDown(36, u"\r"));
    (void)framesUntilShown(s, 0);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    field.keyDown(pf::Event::keyDown(0, word.substr(typed, 1)));
    benchmark::DoNotOptimize(s.display->drawFrame(*s.window));
    const double keyFrame = Ms(std::chrono::steady_clock::now() - start).count();
    key = std::max(key, keyFrame);
    waitForThePause(state, field);
    runs.push_back(framesUntilShown(s, pauseEndsFrame(s, field)));
    runs.back().longest = std::max(runs.back().longest, keyFrame);
    runs.back().all.push_back(keyFrame);
  }
  reportSearchFrames(state, runs);
  state.counters["key_ms"] = key;
}
BENCHMARK(BM_QuickSearchOneMoreLetterAfterHits)
    ->Unit(benchmark::kMillisecond)
    ->ArgName("letters")
    ->Arg(2)
    ->Arg(5)
    ->Iterations(5);

// The same Return after one letter when nothing else asks for a frame: idle turns follow
// each other without drawing, as the run loop gives them, and the hits are drawn once shown.
// The time is Return until the hits are drawn.
void BM_QuickSearchUntilShown(benchmark::State& state) {
  Shown& s = shown();
  pf::SearchField& field = quickSearchField(s);
  LibraryRecordList& list = *s.list;
  double turns = 0;
  for (auto _ : state) {
    state.PauseTiming();
    field.setStringValue(pf::String(u"K"));
    gIdleTasks.ResetIdleTasks();
    state.ResumeTiming();
    field.keyDown(pf::Event::keyDown(36, u"\r"));
    CSearchController* search = list.quickSearchController();
    while (search && search->IsSearching()) {
      (void)gIdleTasks.DoIdleTasks();
      ++turns;
    }
    benchmark::DoNotOptimize(s.display->drawFrame(*s.window));
    state.counters["hits"] = static_cast<double>(list.numberOfRows());
  }
  state.counters["idle_turns"] = state.iterations() ? turns / double(state.iterations()) : 0;
  state.SetLabel("Return after one letter until its hits are drawn");
}
BENCHMARK(BM_QuickSearchUntilShown)->Unit(benchmark::kMillisecond)->Iterations(3);

// A RIS file of 100 references imported into the shown library through the document's import
// handler (what File > Import... reaches), then the frame that shows the import's group
// (timed), then a second with nothing to do served as the application's run serves it: the
// share of one processor the process used meanwhile (idle_cpu_pct) shows whether the loop
// slept.
void BM_ImportThenIdleFrame(benchmark::State& state) {
  Shown& s = shown();
  const fs::path ris = refloom::bench::runFolder("display") / "import-then-idle.ris";
  {
    std::ofstream out(ris);
    for (int i = 0; i < 100; ++i)
      out << "TY  - JOUR\nAU  - Quillfeather, Anouk\nTI  - Barrier spit growth " << i
          << "\nPY  - 2019\nER  - \n";
  }
  auto cpuSeconds = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
  };
  using Clock = std::chrono::steady_clock;
  pf::Application& app = pf::Application::shared();
  double idleShare = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Controller::ImportSpec spec;
    spec.importOption = Refloom::ImportType::kRIS;
    spec.path = ris.wstring();
    spec.findFullTextAfterImport = false;
    (void)s.document->DoImport(&spec);
    state.ResumeTiming();
    benchmark::DoNotOptimize(s.display->drawFrame(*s.window));
    state.PauseTiming();
    const double cpu0 = cpuSeconds();
    const auto wall0 = Clock::now();
    for (auto left = std::chrono::duration<double>(1.0); left.count() > 0;
         left = std::chrono::duration<double>(1.0) - (Clock::now() - wall0)) {
      if (std::optional<pf::Event> e = app.nextEvent(pf::AnyEventMask, left.count()))
        app.sendEvent(*e);
      app.updateWindows();
      s.display->processEvents();
    }
    idleShare =
        std::max(idleShare, (cpuSeconds() - cpu0) /
                                std::chrono::duration<double>(Clock::now() - wall0).count());
    state.ResumeTiming();
  }
  state.counters["idle_cpu_pct"] = idleShare * 100;
  state.SetLabel("goal: a frame under 16 ms, idle_cpu_pct about 0 (the loop asleep)");
}
BENCHMARK(BM_ImportThenIdleFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  const fs::path home = refloom::bench::runFolder("display") / "home";
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("REFLOOM_RESOURCE_DIR", REFLOOM_RESOURCE_DIR, 0);
  pf::Runtime runtime;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
