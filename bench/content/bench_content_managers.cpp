// The style manager over a folder of 1,000 output styles of the user's (copies of the
// shipped ones under names of their own): opening the manager window again (the folder
// listed through the style cache, the list sorted and shown, the toolbar and the find pop-up
// made), with the first opening, which makes the cache from the files, as a counter; and
// filtering the list as a name is typed into its search field, one key at a time. Figures are
// printed with the goals beside them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/content/Window/ContentManagerConntroller.h"
#include "app/content/Window/ContentManagerFactory.h"
#include "bench/common/RunFolder.h"
#include "formats/stylefile/StylePaths.h"
#include "foundation/Common/Preferences.h"
#include "pf/Runtime.h"
#include "pf/ui/SearchField.h"
#include "pf/ui/TableView.h"
#include "pf/ui/Window.h"

namespace fs = std::filesystem;

namespace {

constexpr int kStyles = 1000;

// The user's folder, filled once with copies of the shipped styles named "Survey 0001" on.
const fs::path& styleFolder() {
  static const fs::path folder = [] {
    const fs::path made = refloom::bench::runFolder("content") / "Styles";
    fs::create_directories(made);
    std::vector<fs::path> shipped;
    for (const auto& entry : fs::directory_iterator(
             Ovalith::StylePaths::FromWide(Ovalith::StylePaths::BuiltInFolder())))
      if (entry.path().extension() == ".ozs") shipped.push_back(entry.path());
    if (shipped.empty()) std::abort();
    for (int i = 0; i < kStyles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Survey %04d.ozs", i + 1);
      fs::copy_file(shipped[std::size_t(i) % shipped.size()], made / name,
                    fs::copy_options::overwrite_existing);
    }
    if (!(Common::Preferences::strStylesFolder = made.wstring().c_str())) std::abort();
    return made;
  }();
  return folder;
}

ContentManagerConntroller& openManager() {
  ContentManagerFactory::shared().showStyleManager(nullptr);
  ContentManagerConntroller* manager =
      ContentManagerFactory::shared().manager(ContentDataMode::kStyles);
  if (!manager || manager->dataSource().countContentFiles() < kStyles) std::abort();
  return *manager;
}

void BM_OpenTheStyleManager(benchmark::State& state) {
  (void)styleFolder();
  // The first opening reads every style file once, to make the cache (timed once only:
  // the benchmark runs this function again to settle its iterations).
  static const double first = [] {
    const auto start = std::chrono::steady_clock::now();
    openManager().window()->orderOut();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  }();
  for (auto _ : state) {
    ContentManagerConntroller& m = openManager();
    benchmark::DoNotOptimize(m.dataSource().count());
    state.PauseTiming();
    m.window()->orderOut();
    state.ResumeTiming();
  }
  state.counters["styles"] = kStyles;
  state.counters["first_ms"] = first;
  state.SetLabel("goal: under 300 ms");
}
BENCHMARK(BM_OpenTheStyleManager)->Unit(benchmark::kMillisecond);

void BM_FilterAsAKeyIsTyped(benchmark::State& state) {
  (void)styleFolder();
  ContentManagerConntroller& m = openManager();
  pf::SearchField& field = *m.searchField();
  const std::u16string typed = u"survey 01";
  std::size_t length = 0;
  for (auto _ : state) {
    length = length % typed.size() + 1;
    field.setStringValue(pf::String(typed.substr(0, length)));
    field.performClick(nullptr);
    benchmark::DoNotOptimize(m.dataSource().count());
  }
  state.counters["shown"] = double(m.dataSource().count());
  state.SetLabel("goal: under 16 ms a key");
}
BENCHMARK(BM_FilterAsAKeyIsTyped)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const fs::path home = refloom::bench::runFolder("content") / "home";
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  setenv("REFLOOM_RESOURCE_DIR", REFLOOM_RESOURCE_DIR, 0);
  pf::Runtime runtime;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
